#pragma once

// Inside the data layer and its tools: a libpq connection to the PostgreSQL server with the
// program's session settings, and the few calls the schema and copy tools make on it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include <libpq-fe.h>

namespace ServerConnect {

struct Finish {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using Handle = std::unique_ptr<PGconn, Finish>;

struct Clear {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

/// Connects with conninfo (libpq finds the password in ~/.pgpass or PGPASSFILE) and sets the
/// session up: client_encoding UTF8, DateStyle ISO, application_name Halvenor. Raises
/// RuntimeError ErrCannotOpenDatabase with "不能连接数据库服务器：" and the server's reason.
Handle open(const QString &conninfo);

/// Runs sql with text parameters (a null QByteArray is NULL); raises RuntimeError with the
/// server's message when it fails. Returns the result (rows or none).
Result exec(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params = {});

/// A name as the server keeps it: the schema creates names unquoted, so the server folds
/// their ASCII letters to lower case (Note is note, TableName tablename).
QString foldedName(const QString &name);
/// A name the server keeps quoted for a statement.
QByteArray quoted(const QString &foldedName);

/// Raises the server's last error on conn, as text what failed.
[[noreturn]] void raise(PGconn *conn, const QString &what);

} // namespace ServerConnect
