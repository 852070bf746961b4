#pragma once

#include "support/NoticeCloser.h"

#include "main/frmInfo.h"

#include <QApplication>
#include <QtTest>

/// For tests that link the main window: shows a new main window and closes the notices its
/// first activation shows, returning once no modal window is left.
inline frmInfo *showMainWindow()
{
    NoticeCloser closer;
    auto *window = new frmInfo;
    window->showForm();
    (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }); // the caller checks
    return window;
}
