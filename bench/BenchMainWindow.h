#pragma once

// The main window over a generated company as a login leaves it, for the benchmarks that
// measure what it does.

#include "BenchProgram.h"

#include "main/frmInfo.h"

#include <QCoreApplication>

/// Opens the generated company (openGeneratedCompany) as admin and shows the main window,
/// without its notices; null when the company could not be generated.
inline frmInfo *showMainWindowOver(const QString &home, int employees, int departments, FakeDesktop &fake)
{
    if (openGeneratedCompany(home, employees, departments, fake).isEmpty())
        return nullptr;
    gUserName = QStringLiteral("admin");
    auto *window = new frmInfo;
    window->load();
    window->tag = QStringLiteral("11"); // the notices are not part of what is measured
    window->showForm();
    QCoreApplication::processEvents();
    return window;
}
