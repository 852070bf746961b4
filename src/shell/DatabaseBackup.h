#pragma once

#include <QString>

/// Data.mdb, the database file that gConnString names.
QString databaseFile();
/// The one backup: bak/人力资源.bak in the program directory.
QString backupFile();

/// Copies the database file over the backup (the bak folder is made when missing). Raises
/// when it fails; the previous backup is then as it was. The shared connection must be closed.
void backupDatabase();
/// Checks the backup and copies it over the database file. Raises when the backup is missing
/// or unsound or the copy fails; the database file is then as it was. The shared connection
/// must be closed.
void restoreDatabase();

/// Run before the login window opens the shared connection: a database file that fails the
/// quick check is reported, and when a sound backup exists the user is asked whether to restore
/// it, the damaged file kept beside it under a new name. Raises when the file stays damaged (or
/// the restore fails), so that the connection step reports the failure and the program ends.
/// Does nothing for a sound file, and for one that is missing or not readable as a whole (the
/// connection reports those itself).
void checkDatabaseAtStart();
