#pragma once

#include <QString>
#include <QStringList>

typedef struct pg_conn PGconn;

/// The schema of a PostgreSQL server database, made from the file's table definitions
/// (Schema::tables()): names unquoted (the server folds their ASCII letters to lower case), each
/// table keyed by hv_rowid (隶属部门 and Note by their id), the view with hv_rowid at its end,
/// the collations nocase and pinyin, the functions of SQLite that the program's SQL calls, and
/// the change log written by triggers with the same entries as the file's.
namespace ServerSchema {

/// Every statement that makes the schema, in order; without the initial rows.
QStringList statements();

/// Makes the schema and the initial rows in one transaction, as Schema::createDatabase makes a
/// file: the account admin with storedAdminHash (the stored form of its password), the list of
/// reference tables and each reference table's starter list. Raises RuntimeError with the
/// server's message and leaves nothing when the server refuses.
void create(PGconn *conn, const QString &storedAdminHash);

/// What brings a database of an earlier version the tables of Schema::laterTables(): the
/// tables, their indexes and their change log's triggers, in order.
QStringList laterTableStatements();

/// Whether schema public holds no table.
bool isEmpty(PGconn *conn);

} // namespace ServerSchema
