#pragma once

#include "core/RuntimeError.h"

#include <QString>
#include <QStringList>

#include <functional>

/// Checks and copies of whole database files, made while no connection holds them open.
namespace DatabaseFile {

// The numbers verify and copyOver raise, under the names callers know them by.
using ::ErrDamaged;
using ::ErrFileAccess;
using ::ErrForeign;

enum class Depth {
    Quick, ///< the engine's quick check: page structure, no index contents
    Full,  ///< the full integrity check, indexes included
};

enum class Contents {
    Tables, ///< this program's tables and view are there, whatever else the file holds
    Exact,  ///< this program's schema and nothing else, and at least one super-user account
};

/// Raises, with a description that names shownName (path when empty), unless path opens as a
/// database, passes the check of the given depth and holds the contents asked for.
/// Opened read-only unless readWrite is set, and then as a file that nothing else changes, so
/// that the check leaves no file beside it (nor plays a journal or log found there into it); a
/// read-write open lets the engine roll back the file's own interrupted transaction first, as
/// any connection would.
void verify(const QString &path, Depth depth, const QString &shownName = {}, bool readWrite = false,
            Contents contents = Contents::Exact);

/// The employee and department counts of a database file, read as verify reads it; raises
/// when the file cannot be read.
struct Counts {
    int employees = 0;
    int departments = 0;
};
Counts countsOf(const QString &path);

/// Whether an error raised by verify means damage: a database that fails its check (not a
/// missing file, a file in use, a file that is no database at all, or another program's).
bool isDamage(const RuntimeError &error);
/// Whether an error raised by verify means that the file is no database at all (its header is
/// not one; a file overwritten from its start looks the same).
bool isUnrecognised(const RuntimeError &error);

/// The bytes of the database file at path that its pages fill: the page count its header states
/// times its page size, when the header vouches for the count (as the engine itself reads it),
/// else the file's size; never more than the file's size.
qint64 pagesLength(const QString &path);

/// Writes the bytes of source's pages (pagesLength) to target, replacing it; no check. Raises
/// when either file fails.
void copyPages(const QString &source, const QString &target);

/// The files the engine keeps beside a database for an unfinished transaction.
QStringList companionFiles(const QString &path);

struct CopyOptions {
    Contents contents = Contents::Exact; ///< what the copy must hold
    bool ownerOnly = false;              ///< the new file readable by its owner only (else as the file it replaces)
    QString keepOldAs;                   ///< where the replaced file goes (removed when empty)
    /// Runs on the copy (its path given) once its bytes are written, before its check and its
    /// rename: what it writes into the copy lands with it, or not at all when it raises.
    std::function<void(const QString &copy)> beforeCheck;
    /// The copy's kept counts are compared with its rows (which reads every employee) and
    /// rebuilt where they disagree: a copy that comes back to be the live data.
    bool checkKeptCounts = false;
};

/// Replaces target with a copy of source, in steps that never leave target half written: the
/// bytes go to a temporary file beside target (named target.XXXXXX), which must match source
/// in size (its pages only, when the file runs on past them) and pass the full check, and then
/// take target's place in one rename. A copy of a file in write-ahead-log mode is switched to a
/// rollback journal on the way (its log is never copied), so that no log or shared-memory file
/// appears beside target. Any rollback journal
/// left beside target goes with the old file (kept under options.keepOldAs when given, else
/// removed), so that it is never played into the new one. On failure target and its companions
/// are as they were.
void copyOver(const QString &source, const QString &target, const CopyOptions &options = {});

/// Removes from folder the temporary files that an interrupted copyOver left beside a target
/// whose file name matches targetPattern (a regular expression for the whole name).
void removeStaleCopies(const QString &folder, const QString &targetPattern);

} // namespace DatabaseFile
