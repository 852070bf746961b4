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

    /// The section of the settings that keeps the last size of each window that grows.
    static const QString SizeSection;

protected:
    /// For a window whose content grows (lists, grids, previews): resizable and maximisable,
    /// never smaller than its described size, opened at the size it was last closed with (kept in
    /// the user's settings under key), else at the first size given in twips (0: the described).
    void letGrow(const QString &key, int firstWidthTwips = 0, int firstHeightTwips = 0);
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
    void rememberSize();
    int m_width;
    int m_height;
    QString m_growKey; ///< empty for a window of fixed size
    int m_firstWidth = 0;
    int m_firstHeight = 0;
    bool m_shown = false;
    bool m_framed = false; ///< sized with the frame the window manager gave it
};
