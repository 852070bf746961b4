#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

/// main() of a test executable: the offscreen platform, a private settings and runtime folder
/// (so no test reads or writes the user's own settings or lock), then the QtTest run.
#define HV_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir hvHome;                                                                      \
        qputenv("XDG_CONFIG_HOME", QDir(hvHome.path()).filePath(QStringLiteral("config")).toUtf8()); \
        qputenv("XDG_RUNTIME_DIR", hvHome.path().toUtf8());                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        app.setQuitOnLastWindowClosed(false);                                                      \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
