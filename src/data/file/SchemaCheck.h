#pragma once

// Inside the data layer only: whether an open database holds this program's schema.

#include <QString>

struct sqlite3;

namespace SchemaCheck {

/// Empty when db holds exactly the tables (same columns, types and definitions), indexes and
/// view that Schema creates, plus any of the objects registered in Schema::laterObjectStatements
/// as defined there, and nothing else; otherwise what differs first, as a phrase for a message
/// ("表“员工详细资料”缺少列“姓名”"). Raises the engine's error when the catalogue cannot be read.
QString difference(sqlite3 *db);

/// Whether the account table of db (known to have this program's columns) holds at least one
/// super-user account with a name.
bool hasSuperUser(sqlite3 *db);

} // namespace SchemaCheck
