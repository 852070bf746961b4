#include "FixedDialog.h"

#include <QKeyEvent>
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
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setOuterSizeTwips(m_width, m_height);
    setFixedSize(size());
}

void FixedDialog::setCloseButton(QPushButton *button)
{
    m_closeButton = button;
    if (button)
        button->setDefault(true);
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

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_closeButton && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_closeButton->isEnabled())
            m_closeButton->click();
        return;
    }
    Form::keyPressEvent(event);
}
