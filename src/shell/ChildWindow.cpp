#include "ChildWindow.h"

#include "MainServices.h"

#include <QWidget>
#include <QWindow>

void keepAboveMainWindow(QWidget *window)
{
    MainServices *main = mainWindow();
    if (!main || !window)
        return;
    QWidget *owner = main->window();
    if (!owner || !owner->windowHandle())
        return;
    window->winId(); // creates the native window, so that it has a handle to attach
    window->windowHandle()->setTransientParent(owner->windowHandle());
}
