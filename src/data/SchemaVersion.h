#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;
typedef struct pg_conn PGconn;

/// The version of a database's schema and the ordered steps that bring an older one up to date.
///
/// A file keeps its version in its header (PRAGMA user_version), a server database in the one row
/// of the table 数据库版本. Files and server databases made before versions were kept hold 0.
/// Opening an older database runs every step after its version, in order and in one
/// transaction, and then records the program's version; a file is first copied to a dated
/// backup beside it (bak/). A newer database than the program knows is refused, nothing written.
/// A new step goes at the end of steps(), and Current becomes its number.
namespace SchemaVersion {

/// The version this program makes and upgrades to.
inline constexpr int Current = 2;

/// The server's table of the version.
inline constexpr auto ServerTable = u"数据库版本";

/// One step: what it brings, and what it does on a file and on a server, each inside the
/// upgrade's transaction (raising rolls the whole upgrade back).
struct Step {
    int version;   ///< the version a database holds after this step
    QString what;  ///< in the words of a report ("变更记录表")
    std::function<void(sqlite3 *)> onFile;
    std::function<void(PGconn *)> onServer;
};

/// Every step in order; step i brings a database from version i to version i + 1.
const QList<Step> &steps();

/// The version a file records.
int fileVersion(sqlite3 *db);

/// Raises, writing nothing, when the file's version is newer than Current; name is shown.
void refuseNewer(sqlite3 *db, const QString &name);

/// For the open of a file at path: refuses a newer version, and brings an older one up to date
/// through the given steps (the program's by default), after a dated copy of the file in the
/// folder bak/ beside it. On failure the file is as it was and the copy is removed. Returns the
/// path of the copy, or empty when the file was up to date.
QString upgradeFile(sqlite3 *db, const QString &path);
QString upgradeFile(sqlite3 *db, const QString &path, const QList<Step> &through);

/// Records Current in a file being made (inside its creating transaction).
void markNewFile(sqlite3 *db);

/// The version a server database records (0 when it has no table of versions).
int serverVersion(PGconn *conn);

/// Raises, writing nothing, when the server database's version is newer than Current.
void refuseNewer(PGconn *conn, const QString &name);

/// For the open of a server database: refuses a newer version, and brings an older one up to date
/// in one transaction (two clerks opening at once upgrade it once). Raises with the server's
/// reason; the database is then as it was.
void upgradeServer(PGconn *conn, const QString &name);
void upgradeServer(PGconn *conn, const QString &name, const QList<Step> &through);

/// The statements that make the table of versions in a new server database and record Current.
QStringList serverStatements();

} // namespace SchemaVersion
