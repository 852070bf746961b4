#pragma once

#include <QString>
#include <QStringList>

typedef struct pg_conn PGconn;

/// The program's schema on a PostgreSQL server.
namespace ServerSchema {

/// Every statement that makes the schema, in order; without the initial rows.
QStringList statements();

/// Makes the schema and the initial rows in one transaction, as Schema::createDatabase makes a
/// file: the account admin with storedAdminHash (the stored form of its password), the list of
/// reference tables and each reference table's starter list. Raises RuntimeError with the
/// server's message and leaves nothing when the server refuses.
void create(PGconn *conn, const QString &storedAdminHash);

/// Whether schema public holds no table.
bool isEmpty(PGconn *conn);

} // namespace ServerSchema
