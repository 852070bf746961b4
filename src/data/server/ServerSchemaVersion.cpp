#include "data/server/ServerSchemaVersion.h"

#include "core/RuntimeError.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerSchemaParts.h"
#include "data/Schema.h"
#include "data/server/ServerSchema.h"

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace ServerSchemaVersion {

namespace {

QString table()
{
    return QString::fromUtf16(SchemaVersion::ServerTable);
}

/// What each version's step does on a server database.
std::function<void(PGconn *)> serverStep(int version)
{
    switch (version) {
    case 1: // the change log: a server database has had it from its start
    case 2: // the file's search index: the server's come with step 3
        return [](PGconn *) {};
    case 3:
        // The trigram indexes and the pinyin keys, then the keys of the rows already there.
        return [](PGconn *conn) {
            for (const QString &statement : ServerSchema::searchStatements())
                ServerConnect::exec(conn, statement.toUtf8());
            ServerConnect::exec(conn, "SELECT hv_pinyin_keys_rebuild()");
        };
    case 4: // the kept counts: the server counts its rows
        return [](PGconn *) {};
    case 5: // the yearly certifications and the deaths, with their change log
        return [](PGconn *conn) {
            // A database made with them and its version record lost has them already.
            const ServerConnect::Result found = ServerConnect::exec(
                conn, "SELECT to_regclass($1) IS NOT NULL", {QString::fromUtf16(Schema::CertificationTable).toUtf8()});
            if (PQntuples(found.get()) == 1 && PQgetvalue(found.get(), 0, 0)[0] == 't')
                return;
            for (const QString &statement : ServerSchema::laterTableStatements())
                ServerConnect::exec(conn, statement.toUtf8());
        };
    case 6: // the employees' pictures
        return [](PGconn *conn) {
            // A database that recorded no version may have been made with the table already.
            const ServerConnect::Result found = ServerConnect::exec(
                conn, "SELECT to_regclass($1) IS NOT NULL", {Schema::photoTable().name.toUtf8()});
            if (PQntuples(found.get()) == 1 && PQgetvalue(found.get(), 0, 0)[0] == 't')
                return;
            for (const QString &statement : ServerSchema::photoStepStatements())
                ServerConnect::exec(conn, statement.toUtf8());
        };
    case 7: // the readings of now, then every employee's pinyin keys read with them
        return [](PGconn *conn) {
            ServerSchema::refillPinyinReadings(conn);
            ServerConnect::exec(conn, "SELECT hv_pinyin_keys_rebuild()");
        };
    case 8: // the kept head counts and the short-search indexes, then the counts of the rows there
        return [](PGconn *conn) {
            for (const QString &statement : ServerSchema::keptStatements())
                ServerConnect::exec(conn, statement.toUtf8());
            ServerConnect::exec(conn, "SELECT hv_dept_heads_rebuild()");
        };
    case 9: // the pieces of the pinyin keys, then those of the rows already there
        return [](PGconn *conn) {
            for (const QString &statement : ServerSchema::pieceStatements())
                ServerConnect::exec(conn, statement.toUtf8());
            ServerConnect::exec(conn, "SELECT hv_pinyin_pieces_rebuild()");
        };
    }
    // A step the server engine does not know would leave a database claiming a schema it lacks.
    qFatal("The server engine has no part for schema step %d", version);
}

} // namespace

const QList<Step> &steps()
{
    static const QList<Step> all = SchemaVersion::withEngineParts<PGconn>(serverStep);
    return all;
}

int serverVersion(PGconn *conn)
{
    const ServerConnect::Result found =
        ServerConnect::exec(conn, "SELECT to_regclass($1) IS NOT NULL", {table().toUtf8()});
    if (PQntuples(found.get()) != 1 || PQgetvalue(found.get(), 0, 0)[0] != 't')
        return 0;
    const ServerConnect::Result row = ServerConnect::exec(conn, "SELECT max(版本) FROM " + table().toUtf8());
    return PQntuples(row.get()) == 1 && !PQgetisnull(row.get(), 0, 0) ? QByteArray(PQgetvalue(row.get(), 0, 0)).toInt()
                                                                      : 0;
}

void refuseNewer(PGconn *conn, const QString &name)
{
    const int version = serverVersion(conn);
    if (version > SchemaVersion::Current)
        SchemaVersion::raiseNewer(name, version);
}

void upgradeServer(PGconn *conn, const QString &name)
{
    upgradeServer(conn, name, steps());
}

void upgradeServer(PGconn *conn, const QString &name, const QList<Step> &through)
{
    const int seen = serverVersion(conn);
    if (seen > SchemaVersion::Current)
        SchemaVersion::raiseNewer(name, seen);
    if (seen == SchemaVersion::Current)
        return;

    const Step *running = nullptr;
    int from = seen;
    try {
        ServerConnect::exec(conn, "BEGIN");
        // One upgrade at a time on this database: a second program waits here, then finds it done.
        ServerConnect::exec(conn, "SELECT pg_advisory_xact_lock(hashtext('halvenor schema version'))");
        from = serverVersion(conn);
        if (from > SchemaVersion::Current) {
            ServerConnect::exec(conn, "ROLLBACK");
            SchemaVersion::raiseNewer(name, from);
        }
        if (from < SchemaVersion::Current) {
            for (const Step &step : through) {
                if (step.version <= from)
                    continue;
                running = &step;
                step.apply(conn);
            }
            running = nullptr;
            const QByteArray quoted = table().toUtf8();
            ServerConnect::exec(conn, "CREATE TABLE IF NOT EXISTS " + quoted + " (版本 integer NOT NULL)");
            ServerConnect::exec(conn, "DELETE FROM " + quoted);
            ServerConnect::exec(conn, "INSERT INTO " + quoted + " (版本) VALUES ($1)",
                                {QByteArray::number(SchemaVersion::Current)});
        }
        ServerConnect::exec(conn, "COMMIT");
    } catch (const RuntimeError &error) {
        if (error.number() == ErrForeign)
            throw;
        PQclear(PQexec(conn, "ROLLBACK"));
        SchemaVersion::raiseFailed(name, from, running ? running->what : QString(), error.description());
    }
}

QStringList statements()
{
    return {
        u"CREATE TABLE %1 (版本 integer NOT NULL)"_s.arg(table()),
        u"INSERT INTO %1 (版本) VALUES (%2)"_s.arg(table()).arg(SchemaVersion::Current),
    };
}

} // namespace ServerSchemaVersion
