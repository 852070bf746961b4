#pragma once

#include <QByteArray>
#include <QString>

/// The SQL the windows write (SQLite's dialect) as the PostgreSQL server takes it.
namespace SqlDialect {

struct ServerSql {
    QByteArray text;     ///< UTF-8, placeholders as $1, $2, ...
    int parameters = 0;  ///< the highest placeholder number
};

/// Rewrites one or more statements: ? and ?NNN become $n; quoted, [bracketed] and `backticked`
/// names become "quoted" names with ASCII letters in lower case (the server's names are created
/// unquoted); rowid, _rowid_ and oid become hv_rowid; LIKE becomes ILIKE without an escape
/// character unless the statement names one; GLOB becomes the server's glob operator; COLLATE
/// NOCASE and PINYIN name the server's collations; a comparison IS ? becomes IS NOT DISTINCT
/// FROM; == becomes =; WHERE 0 and WHERE 1 become false and true, as does a 0 or 1 that stands
/// for a missing match in coalesce(). Literals and comments pass unchanged.
ServerSql toServer(const QString &sqliteSql);

} // namespace SqlDialect
