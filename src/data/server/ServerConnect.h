#pragma once

// Inside the data layer and its tools: a libpq connection to the PostgreSQL server with the
// program's session settings, and the few calls the schema and copy tools make on it.

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/RuntimeError.h"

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

/// Connects with conninfo (the password typed at login for this server, else libpq finds it in
/// ~/.pgpass or PGPASSFILE) and sets the session up: client_encoding UTF8, DateStyle ISO,
/// application_name Halvenor. Raises failure(conn) when it cannot.
Handle open(const QString &conninfo);

/// Runs sql with text parameters (a null QByteArray is NULL); raises RuntimeError with the
/// server's message when it fails. Returns the result (rows or none).
Result exec(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params = {});

/// A name as the server keeps it: the schema creates names unquoted, so the server folds
/// their ASCII letters to lower case (Note is note, TableName tablename).
QString foldedName(const QString &name);
/// A name the server keeps quoted for a statement.
QByteArray quoted(const QString &foldedName);

/// Why a connection failed, in Chinese, with libpq's own text after "服务器的回答：":
/// ErrServerPassword when the server wants a password none was found for,
/// ErrServerPasswordRefused when it refused the one given, else ErrServerConnection.
RuntimeError failure(PGconn *conn);

/// Raises the server's last error on conn, as text what failed.
[[noreturn]] void raise(PGconn *conn, const QString &what);

} // namespace ServerConnect
