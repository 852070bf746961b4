#pragma once

#include "platform/Form.h"

class QPushButton;

/// A window with a fixed dialog border: a close box but no minimise or maximise box, a dialog
/// of the main window for the window manager (its transient child; it never minimises, and a
/// minimise the manager does anyway is undone for both), out of the task bar, its outer size fixed in twips (the frame counted once the window manager has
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
    /// Undoes a minimise of the dialog or of its owner: both shown, the dialog in front.
    void restoreWithOwner();
    void restoreOwner();
    int m_width;
    int m_height;
    bool m_shown = false;
    bool m_framed = false; ///< sized with the frame the window manager gave it
};
