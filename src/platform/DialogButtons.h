#pragma once

#include "Twips.h"

#include <QDialogButtonBox>

class QPushButton;

/// The row of buttons at the foot of a dialog, in the program's order on every desktop: the
/// button that accepts, further actions, then the one that cancels or closes; pushed to the
/// right, 120 twips apart, each ButtonWidth x ButtonHeight twips.
class DialogButtons : public QDialogButtonBox {
    Q_OBJECT
public:
    /// AtLeast lets a button grow to the style's least width or a longer caption; Exactly keeps
    /// it at its size (the import's windows).
    enum class Sizing { AtLeast, Exactly };

    explicit DialogButtons(QWidget *parent, Sizing sizing = Sizing::AtLeast);

    /// A new button with this caption at the end of its role's place in the row.
    QPushButton *add(const QString &caption, ButtonRole role, int widthTwips = Twips::ButtonWidth);
    /// The space between two buttons, in twips.
    void setSpacingTwips(int twips);

private:
    Sizing m_sizing;
};
