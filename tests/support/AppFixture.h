#pragma once

#include "FakeDesktop.h"
#include "TestProgramDir.h"

#include "platform/Form.h"
#include "shell/modManage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

/// One test case's world: a fresh program directory with Data.mdb, the fake desktop installed,
/// the application state at its process-start values. On destruction every open window is
/// unloaded and the real desktop restored.
struct AppFixture {
    explicit AppFixture(bool withDatabase = true) : dir(withDatabase)
    {
        resetApplicationState();
        desktop.programDir = dir.path();
        setDesktop(&desktop);
        gConnString = connectionStringFor(dir.path());
    }
    ~AppFixture()
    {
        desktop.answers.clear();
        // A window left holding unsaved input closes without saving it.
        desktop.onMessage = [this](const MessageRecord &message) {
            if (message.text == QStringLiteral("数据已修改,是否保存?"))
                desktop.answers.prepend(MsgResult::No);
        };
        gAskOnExit = false;
        const auto open = Form::forms();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            (*it)->unload();
        resetApplicationState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desktop.onMessage = {};
        setDesktop(nullptr);
    }
    /// Opens the shared connection as the login window would.
    void connect()
    {
        gConnection->setCursorLocation(CursorLocation::Client);
        gConnection->open(gConnString);
    }
    /// Lets queued events and timers run for ms milliseconds.
    static void pump(int ms = 0)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    TestProgramDir dir;
    FakeDesktop desktop;
};
