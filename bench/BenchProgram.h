#pragma once

// The program's side of a benchmark: its state over a generated company as a login leaves it.

#include "BenchSupport.h"

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

#include <QDir>
#include <QString>

/// Generates the company into home/Data.mdb (in a child process), installs fake as the desktop
/// and opens the shared connection on it. Returns the database's path, empty when the company
/// could not be generated.
inline QString openGeneratedCompany(const QString &home, int employees, int departments, FakeDesktop &fake)
{
    const QString dbPath = QDir(home).filePath(QStringLiteral("Data.mdb"));
    if (!generateInChild(dbPath, employees, departments))
        return {};
    fake.programDir = home;
    setDesktop(&fake);
    gConnString = connectionStringFor(home);
    gConnection->setCursorLocation(CursorLocation::Client);
    gConnection->open(gConnString);
    return dbPath;
}
