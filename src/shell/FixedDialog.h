#pragma once

#include "platform/Form.h"

class QPushButton;

/// A window with a fixed dialog border: a close box but no minimise or maximise box, out of
/// the task bar, its outer size fixed in twips (the frame counted once the window manager has
/// framed it), centred on the screen when first shown. One button can be the default and the
/// cancel button at once: Enter and Esc press it.
class FixedDialog : public Form {
    Q_OBJECT
public:
    FixedDialog(int widthTwips, int heightTwips, QWidget *parent = nullptr);

protected:
    /// The button that is both the default and the cancel button: Enter (outside a multi-line
    /// box) and Esc press it.
    void setCloseButton(QPushButton *button);
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fixOuterSize();
    int m_width;
    int m_height;
    bool m_shown = false;
    bool m_framed = false; ///< sized with the frame the window manager gave it
};
