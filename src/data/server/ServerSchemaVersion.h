#pragma once

// Inside the server engine only: the schema's version in the one row of the table 数据库版本 and
// the server's part of each step that brings an older database up to date.

#include "data/SchemaVersion.h"

#include <QList>
#include <QString>
#include <QStringList>


typedef struct pg_conn PGconn;

namespace ServerSchemaVersion {

/// One step of SchemaVersion::steps() with what it does on a server database.
using Step = SchemaVersion::EngineStep<PGconn>;

/// SchemaVersion::steps() in their order, each with the server's part.
const QList<Step> &steps();

/// The version a server database records (0 when it has no table of versions).
int serverVersion(PGconn *conn);

/// Raises, writing nothing, when the server database's version is newer than SchemaVersion::Current.
void refuseNewer(PGconn *conn, const QString &name);

/// For the open of a server database: refuses a newer version, and brings an older one up to date
/// in one transaction (two clerks opening at once upgrade it once). Raises with the server's
/// reason; the database is then as it was.
void upgradeServer(PGconn *conn, const QString &name);
void upgradeServer(PGconn *conn, const QString &name, const QList<Step> &through);

/// The statements that make the table of versions in a new server database and record Current.
QStringList statements();

} // namespace ServerSchemaVersion
