#include "DialogKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool pressDefaultAndCancel(QKeyEvent *event, QAbstractButton *button)
{
    // The keypad's Enter comes with the keypad modifier and counts the same.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (button && button->isEnabled())
            button->click();
        event->accept();
        return true;
    default:
        return false;
    }
}
