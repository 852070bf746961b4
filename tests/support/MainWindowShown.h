#pragma once

#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/Form.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

/// For tests that link the main window: shows a new main window and closes the notices its
/// first activation shows, returning once no modal window is left.
inline frmInfo *showMainWindow()
{
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (Form *form : Form::forms())
            if (auto *view = qobject_cast<frmView *>(form); view && view->isVisible())
                view->unload();
    });
    closer.start();
    auto *window = new frmInfo;
    window->showForm();
    (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }); // the caller checks
    return window;
}
