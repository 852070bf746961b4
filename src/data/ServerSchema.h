#pragma once

#include <QString>

#include <libpq-fe.h>

/// The program's schema on a PostgreSQL server.
namespace ServerSchema {

/// Creates the schema and its starter content (the account admin with the stored password
/// form storedHash, the reference lists) in the database of conn.
void create(PGconn *conn, const QString &storedHash);

/// Whether the database of conn holds no table in schema public.
bool isEmpty(PGconn *conn);

} // namespace ServerSchema
