#include "FixedDialog.h"

#include <QEvent>
#include <QPushButton>

FixedDialog::FixedDialog(int widthTwips, int heightTwips, QWidget *parent)
    : Form(parent), m_width(widthTwips), m_height(heightTwips)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    fixOuterSize();
}

void FixedDialog::fixOuterSize()
{
    setFixedOuterSizeTwips(m_width, m_height);
}

void FixedDialog::setCloseButton(QPushButton *button)
{
    setDefaultButton(button);
    setCancelButton(button);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fixOuterSize();
        centre();
    }
}

bool FixedDialog::event(QEvent *event)
{
    // The outer size counts the frame, which is known once the window manager has framed the
    // window: by its first activation.
    if (event->type() == QEvent::WindowActivate && !m_framed && frameGeometry().size() != geometry().size()) {
        m_framed = true;
        fixOuterSize();
        centre();
    }
    return Form::event(event);
}
