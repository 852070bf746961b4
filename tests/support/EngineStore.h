#pragma once

// The contract tests run on both engines: a global data column "engine" (file, server), a fresh
// data set on the engine of the running row, and the skip of the server row without a server.

#include "support/TestProgramDir.h"
#include "support/TestServer.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/server/ServerSchema.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QtTest>

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

/// The rows of initTestCase_data(): every case runs on the file and on the server.
inline void engineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("file") << u"file"_s;
    QTest::newRow("server") << u"server"_s;
}

/// The engine of the running case.
inline bool onServer()
{
    QFETCH_GLOBAL(QString, engine);
    return engine == u"server";
}

/// In init(): the server row skips, with the reason, when there is no server to run it on.
#define SKIP_WITHOUT_SERVER()                                                                                 \
    if (onServer() && !TestServer::conninfo().has_value())                                                    \
    QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()))

/// For a case about the file alone: the server row skips with why.
#define FILE_ONLY(why)                                                                                         \
    if (onServer())                                                                                            \
    QSKIP(why)

/// A fresh data set on the engine of the running case: a new Data.mdb, or a new database on the
/// test server holding the program's schema and initial rows.
struct EngineStore {
    std::unique_ptr<TestProgramDir> dir; ///< the file's program directory; null on the server
    QString connectionString;

    EngineStore()
    {
        if (!onServer()) {
            dir = std::make_unique<TestProgramDir>();
            connectionString = dir->connectionString();
            return;
        }
        // The schema is made once per test program and copied for each case; the names are the
        // program's own, so that test programs running side by side share no database.
        const QString name = u"hv_"_s + QCoreApplication::applicationName().toLower();
        static const bool schemaMade = [&] {
            const QString conninfo = TestServer::freshDatabase(name + u"_schema"_s);
            PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
            const auto finish = qScopeGuard([conn] { PQfinish(conn); });
            ServerSchema::create(conn, Password::hash(u"pelko"_s));
            return true;
        }();
        Q_UNUSED(schemaMade);
        const QString conninfo = TestServer::freshDatabase(name, name + u"_schema"_s);
        connectionString = u"Server="_s + Connection::quoteValue(conninfo) + u';';
    }
};

/// An EngineStore with two departments (总部 id 1, 财务部 id 2) and employees added at will.
struct TwoDepartments : EngineStore {
    TwoDepartments()
    {
        Connection c;
        c.open(connectionString);
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('总部', '', '管理', 1)"_s);
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('财务部', '总部', '记帐', 2)"_s);
    }
    static void addEmployee(Connection &c, const QString &number, const QString &name, int department = 2)
    {
        c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期) values (?, ?, ?, ?)"_s,
                  {number, department, name, QDate(1980, 5, 1)});
    }
};
