#pragma once

// Inside the data layer only: the pieces of the server's schema.

typedef struct pg_conn PGconn;

namespace ServerSchema {

/// Fills the readings table.
void loadPinyinReadings(PGconn *conn);

} // namespace ServerSchema
