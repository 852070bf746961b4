#pragma once

// Inside the data layer only: the pieces of the server's schema.

#include <QString>

typedef struct pg_conn PGconn;

namespace ServerSchema {

/// Fills the readings table.
void loadPinyinReadings(PGconn *conn);

/// The server's name of a column or table: unquoted, so the server folds it.
QString serverName(const QString &name);

} // namespace ServerSchema
