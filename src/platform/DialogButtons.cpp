#include "DialogButtons.h"

#include <QApplication>
#include <QLayout>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>

namespace {

/// The application's style, but for the order of a button row, which is the same everywhere
/// (the desktop's own order would put 取消 before 确定 on some).
class ProgramOrder : public QProxyStyle {
public:
    ProgramOrder() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

DialogButtons::DialogButtons(QWidget *parent, Sizing sizing) : QDialogButtonBox(Qt::Horizontal, parent), m_sizing(sizing)
{
    // Only the box itself takes the style: its buttons are drawn as every other button.
    auto *order = new ProgramOrder;
    order->setParent(this);
    setStyle(order);
    setSpacingTwips(120);
}

QPushButton *DialogButtons::add(const QString &caption, ButtonRole role, int widthTwips)
{
    // Made a child of the box first, so the tab order is the order of creation, as elsewhere.
    auto *button = new QPushButton(caption, this);
    const QSize size(Twips::toPx(widthTwips), Twips::toPx(Twips::ButtonHeight));
    if (m_sizing == Sizing::Exactly)
        button->setFixedSize(size);
    else
        button->setMinimumSize(size);
    addButton(button, role);
    return button;
}

void DialogButtons::setSpacingTwips(int twips)
{
    layout()->setSpacing(Twips::toPx(twips));
}
