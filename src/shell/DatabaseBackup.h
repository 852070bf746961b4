#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Connection;

/// Data.mdb, the database file that gConnString names; empty when it names a server.
QString databaseFile();
/// The newest backup under its one fixed name: bak/人力资源.bak in the program directory.
QString backupFile();

/// One backup copy in the bak folder, as the restore list shows it.
struct BackupCopy {
    QString path;
    QDateTime taken;     ///< from a dated copy's name; the file's time for 人力资源.bak alone
    qint64 size = 0;
    int employees = -1;  ///< -1 when the copy cannot be read
    int departments = -1;
};

/// The dated copies bak/人力资源-yyyyMMdd-HHmmss.bak, newest first, with 人力资源.bak first when
/// it is not the same file as the newest dated copy (a backup of an earlier version, or one
/// put there by hand).
QList<BackupCopy> backupCopies();

/// How many dated copies a backup keeps (the setting "BackupsKept", 10 when not set).
int backupsKept();

/// Whether the logged-in user may restore: a restored file brings back its account list, so
/// only a super user may.
bool mayRestore();

/// Raises when a transaction is open on connection (an import writing): its file must not be
/// copied or replaced under it. action names what was asked ("备份", "恢复").
void refuseWhileWriting(const Connection &connection, const QString &action);

/// Copies the database file to a new dated copy (the bak folder is made when missing) and to
/// bak/人力资源.bak, both readable by their owner only; then, when prune is set, removes the
/// dated copies beyond the newest backupsKept(). Returns the dated copy. Raises when it fails;
/// the earlier backups are then as they were. The shared connection must be closed.
/// When gConnString names a server, the dated copy is a file of the database file's format
/// holding one snapshot of the server's data, and must pass every check of a restore.
QString backupDatabase(bool prune = true);

/// Replaces the database file with copy after checking that copy is a sound file of this
/// program's schema with a super user who can log in and that the database file may be
/// written; the current data first goes to a dated copy (returned), so that the restore can be
/// undone. The file that takes the database file's place already holds the restore's log entry. Raises when
/// any step fails; the database file is then as it was. The shared connection must be closed.
/// When gConnString names a server, the server's rows are replaced with the copy's in one
/// transaction (the copy's change log with them, and the restore's entry); on failure the
/// server's data is as it was.
QString restoreDatabase(const QString &copy);

/// Run before the login window opens the shared connection; when gConnString names a server,
/// only raises for a server setting the connection window would refuse (one with a password).
/// Removes the temporary copies that
/// an interrupted restore or backup left. A database file that fails the quick check is
/// reported, and when a backup passes every check of a restore (the newest such copy) the user
/// is asked whether to restore it, the damaged file kept beside it under a new name. Raises
/// when the file stays damaged (or the restore fails), so that the connection step reports the
/// failure and the program ends. Does nothing more for a sound file, and for one that is missing
/// or not readable as a whole (the connection reports those itself).
void checkDatabaseAtStart();

/// The parts of checkDatabaseAtStart, for a start that shows the login window before the file's
/// check (which reads the whole file) has ended. prepareDatabaseAtStart removes the stale copies
/// and refuses a server setting; it returns whether there is a database file to check.
bool prepareDatabaseAtStart();
enum class FileCheck { Sound, Damaged, Unrecognised };
/// The quick check of the database file at path, on its own engine connection: it may run on any
/// thread. A file that is missing or cannot be read counts as sound here (the connection reports it).
FileCheck checkDatabaseFile(const QString &path);
/// For a damaged file, what checkDatabaseAtStart does after its check: the offer of the newest
/// usable backup, the restore, or the raise. Nothing for a sound file. The shared connection
/// must be closed.
void offerRestoreOfDamaged(FileCheck found);
