#pragma once

// The main window as the benchmarks measure it: opened over a generated company the way the
// login opens it, the notices of its first activation left out.

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "main/frmInfo.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

#include <QCoreApplication>
#include <QString>

/// Connects to Data.mdb in home as admin, with desktop answering the windows, and shows the
/// main window with its tree and the whole company listed.
inline frmInfo *openBenchWindow(FakeDesktop &desktop, const QString &home)
{
    using namespace Qt::StringLiterals;
    desktop.programDir = home;
    setDesktop(&desktop);
    gConnString = connectionStringFor(home);
    gConnection->setCursorLocation(CursorLocation::Client);
    gConnection->open(gConnString);
    gUserName = u"admin"_s;

    auto *window = new frmInfo;
    window->load();
    window->tag = u"11"_s; // the notices are not part of what is measured
    window->showForm();
    QCoreApplication::processEvents();
    return window;
}

/// Closes the window without the exit question and lets the desktop go.
inline void closeBenchWindow(frmInfo *window)
{
    gAskOnExit = false;
    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
}
