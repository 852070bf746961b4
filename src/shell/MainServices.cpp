#include "MainServices.h"

#include "core/RuntimeError.h"
#include "platform/ImageList.h"

#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QWidget>

namespace {
MainServices *s_mainWindow = nullptr;
/// The windows that keep the main window disabled while they are open.
QSet<QObject *> s_holders;

void applyHolders()
{
    if (!s_mainWindow)
        return;
    if (QWidget *widget = s_mainWindow->window())
        widget->setEnabled(s_holders.isEmpty());
}
} // namespace

MainServices *mainWindow()
{
    return s_mainWindow;
}

void setMainWindow(MainServices *window)
{
    s_mainWindow = window;
    s_holders.clear(); // a new main window starts enabled; the old one's windows are gone
}

void enableMainWindow(bool enabled, QObject *holder)
{
    if (!holder)
        return;
    if (enabled) {
        s_holders.remove(holder);
    } else if (!s_holders.contains(holder)) {
        s_holders.insert(holder);
        // A window that goes without its unload step must not leave the main window disabled.
        QObject::connect(holder, &QObject::destroyed, [holder] {
            if (s_holders.remove(holder))
                applyHolders();
        });
    }
    applyHolders();
}

void setTabPicture(QTabWidget *tab, int picture)
{
    skipOnError([tab, picture] {
        if (MainServices *main = mainWindow())
            tab->setTabIcon(0, main->iltPic().icon(picture));
    });
}
