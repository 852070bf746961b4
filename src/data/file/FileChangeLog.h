#pragma once

// Inside the file engine only: the change log's triggers and functions on a file connection.

#include <QString>

struct sqlite3;

namespace ChangeLog {

/// For the file's open: creates the log in a file that lacks it (in a transaction) and sets up
/// the triggers and functions of this connection. Raises when the file cannot take the log.
void attach(sqlite3 *db);
/// Makes the log's table and indexes when the file lacks the table, inside the caller's transaction.
void createTable(sqlite3 *db);
/// Sets the note the entries written on db carry; returns the one it replaces.
QString swapNote(sqlite3 *db, const QString &note);

} // namespace ChangeLog
