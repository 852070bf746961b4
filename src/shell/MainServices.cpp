#include "MainServices.h"

#include "data/RuntimeError.h"
#include "platform/ImageList.h"

#include <QTabWidget>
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

void setTabPicture(QTabWidget *tab, int picture)
{
    skipOnError([tab, picture] {
        if (MainServices *main = mainWindow())
            tab->setTabIcon(0, main->iltPic().icon(picture));
    });
}
