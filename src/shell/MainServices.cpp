#include "MainServices.h"

#include <QWidget>

namespace {
MainServices *s_mainWindow = nullptr;
}

MainServices *mainWindow()
{
    return s_mainWindow;
}

void setMainWindow(MainServices *window)
{
    s_mainWindow = window;
}

void enableMainWindow(bool enabled)
{
    if (!s_mainWindow)
        return;
    if (QWidget *widget = s_mainWindow->window())
        widget->setEnabled(enabled);
}
