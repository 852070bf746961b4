#include "SchemaVersion.h"

#include "ChangeLog.h"
#include "DatabaseHandle.h"
#include "SearchIndex.h"
#include "ServerConnect.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SchemaVersion {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void newer(const QString &name, int version)
{
    throw RuntimeError(ErrForeign, u"数据库“%1”的版本为 %2，由较新版本的程序建立；本程序只能打开版本 %3 及以前的数据库。"
                                   "请使用较新版本的 Halvenor。数据库未作任何改动。"_s
                                       .arg(name)
                                       .arg(version)
                                       .arg(Current));
}

[[noreturn]] void failed(const QString &name, int from, const Step *step, const QString &reason)
{
    throw RuntimeError(ErrCannotOpenDatabase,
                       u"不能把数据库“%1”从版本 %2 升级到版本 %3（%4）：%5\r\n数据库未作任何改动。"_s.arg(name)
                           .arg(from)
                           .arg(Current)
                           .arg(step ? step->what : u"记录版本"_s, reason));
}

/// Copies path to bak/<name>.版本<from>-yyyyMMdd-HHmmss beside it (-2, -3, ... when taken),
/// readable by its owner only; the copy is whole on disk before the upgrade writes.
QString copyBeforeUpgrade(const QString &path, int from)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().filePath(u"bak"_s);
    if (!QDir().mkpath(folder))
        throw RuntimeError(ErrFileAccess, u"不能创建文件夹“%1”。"_s.arg(shown(folder)));
    const QString base = QDir(folder).filePath(u"%1.版本%2-%3"_s.arg(info.fileName()).arg(from).arg(
        QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s)));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);

    QFile in(path);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(path)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw RuntimeError(ErrFileAccess, u"不能写入文件“%1”。"_s.arg(shown(target)));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool whole = true;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            whole = false;
            break;
        }
    }
    whole = whole && out.flush() && ::fsync(out.handle()) == 0 && out.size() == in.size();
    out.close();
    if (!whole) {
        QFile::remove(target);
        throw RuntimeError(ErrFileAccess, u"不能写入文件“%1”，磁盘可能已满。"_s.arg(shown(target)));
    }
    return target;
}

QString serverTable()
{
    return QString::fromUtf16(ServerTable);
}

} // namespace

const QList<Step> &steps()
{
    static const QList<Step> all = {
        // 1: the change log. A server database has had it from its start.
        {1, u"变更记录表"_s, [](sqlite3 *db) { ChangeLog::createTable(db); }, [](PGconn *) {}},
        // 2: the trigram search index (in place of the earlier one over every text column, with
        // positions). The server has none: its searches scan.
        {2, u"全文索引"_s, [](sqlite3 *db) { SearchIndex::build(db); }, [](PGconn *) {}},
    };
    return all;
}

int fileVersion(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, "PRAGMA main.user_version");
    return Engine::step(db, stmt.get()) ? sqlite3_column_int(stmt.get(), 0) : 0;
}

void refuseNewer(sqlite3 *db, const QString &name)
{
    const int version = fileVersion(db);
    if (version > Current)
        newer(shown(name), version);
}

QString upgradeFile(sqlite3 *db, const QString &path)
{
    return upgradeFile(db, path, steps());
}

QString upgradeFile(sqlite3 *db, const QString &path, const QList<Step> &through)
{
    refuseNewer(db, path);
    if (fileVersion(db) == Current)
        return {};

    int from = fileVersion(db);
    QString copy;
    const Step *running = nullptr;
    try {
        // The write lock first: no other writer can change the file between its copy and the
        // upgrade, and a second copy of the program opening it at the same time waits, then
        // finds it done.
        Engine::run(db, "BEGIN IMMEDIATE");
        from = fileVersion(db);
        if (from >= Current) {
            Engine::run(db, "COMMIT");
            refuseNewer(db, path);
            return {};
        }
        copy = copyBeforeUpgrade(path, from);
        for (const Step &step : through) {
            if (step.version <= from)
                continue;
            running = &step;
            step.onFile(db);
        }
        running = nullptr;
        Engine::run(db, QByteArray("PRAGMA main.user_version = " + QByteArray::number(Current)).constData());
        Engine::run(db, "COMMIT");
    } catch (const RuntimeError &error) {
        if (error.number() == ErrForeign)
            throw;
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!copy.isEmpty())
            QFile::remove(copy);
        failed(shown(path), from, running, error.description());
    }
    return copy;
}

void markNewFile(sqlite3 *db)
{
    Engine::run(db, QByteArray("PRAGMA main.user_version = " + QByteArray::number(Current)).constData());
}

int serverVersion(PGconn *conn)
{
    const ServerConnect::Result found =
        ServerConnect::exec(conn, "SELECT to_regclass($1) IS NOT NULL", {serverTable().toUtf8()});
    if (PQntuples(found.get()) != 1 || PQgetvalue(found.get(), 0, 0)[0] != 't')
        return 0;
    const ServerConnect::Result row = ServerConnect::exec(conn, "SELECT max(版本) FROM " + serverTable().toUtf8());
    return PQntuples(row.get()) == 1 && !PQgetisnull(row.get(), 0, 0) ? QByteArray(PQgetvalue(row.get(), 0, 0)).toInt()
                                                                      : 0;
}

void refuseNewer(PGconn *conn, const QString &name)
{
    const int version = serverVersion(conn);
    if (version > Current)
        newer(name, version);
}

void upgradeServer(PGconn *conn, const QString &name)
{
    upgradeServer(conn, name, steps());
}

void upgradeServer(PGconn *conn, const QString &name, const QList<Step> &through)
{
    const int seen = serverVersion(conn);
    if (seen > Current)
        newer(name, seen);
    if (seen == Current)
        return;

    const Step *running = nullptr;
    int from = seen;
    try {
        ServerConnect::exec(conn, "BEGIN");
        // One upgrade at a time on this database: a second program waits here, then finds it done.
        ServerConnect::exec(conn, "SELECT pg_advisory_xact_lock(hashtext('halvenor schema version'))");
        from = serverVersion(conn);
        if (from > Current) {
            ServerConnect::exec(conn, "ROLLBACK");
            newer(name, from);
        }
        if (from < Current) {
            for (const Step &step : through) {
                if (step.version <= from)
                    continue;
                running = &step;
                step.onServer(conn);
            }
            running = nullptr;
            const QByteArray table = serverTable().toUtf8();
            ServerConnect::exec(conn, "CREATE TABLE IF NOT EXISTS " + table + " (版本 integer NOT NULL)");
            ServerConnect::exec(conn, "DELETE FROM " + table);
            ServerConnect::exec(conn, "INSERT INTO " + table + " (版本) VALUES ($1)", {QByteArray::number(Current)});
        }
        ServerConnect::exec(conn, "COMMIT");
    } catch (const RuntimeError &error) {
        if (error.number() == ErrForeign)
            throw;
        PQclear(PQexec(conn, "ROLLBACK"));
        failed(name, from, running, error.description());
    }
}

QStringList serverStatements()
{
    return {
        u"CREATE TABLE %1 (版本 integer NOT NULL)"_s.arg(serverTable()),
        u"INSERT INTO %1 (版本) VALUES (%2)"_s.arg(serverTable()).arg(Current),
    };
}

} // namespace SchemaVersion
