#include "DialogKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>
#include <initializer_list>

namespace {

/// The key is one of keys, pressed alone. The keypad's Enter comes with the keypad modifier and
/// counts the same.
bool pressedAlone(const QKeyEvent *event, std::initializer_list<int> keys)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return std::find(keys.begin(), keys.end(), event->key()) != keys.end();
}

bool press(QKeyEvent *event, QAbstractButton *button)
{
    if (button && button->isEnabled())
        button->click();
    event->accept();
    return true;
}

} // namespace

bool pressDefault(QKeyEvent *event, QAbstractButton *button)
{
    return pressedAlone(event, {Qt::Key_Return, Qt::Key_Enter}) && press(event, button);
}

bool pressDefaultAndCancel(QKeyEvent *event, QAbstractButton *button)
{
    return pressedAlone(event, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) && press(event, button);
}
