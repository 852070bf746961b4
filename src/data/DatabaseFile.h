#pragma once

#include "RuntimeError.h"

#include <QString>
#include <QStringList>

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

/// Raises, with a description that names shownName (path when empty), unless path opens as a
/// database, passes the check of the given depth and holds this program's tables and view.
/// Opened read-only unless readWrite is set; a read-write open lets the engine roll back the
/// file's own interrupted transaction first, as any connection would.
void verify(const QString &path, Depth depth, const QString &shownName = {}, bool readWrite = false);

/// Whether an error raised by verify means damage: a database that fails its check (not a
/// missing file, a file in use, a file that is no database at all, or another program's).
bool isDamage(const RuntimeError &error);
/// Whether an error raised by verify means that the file is no database at all (its header is
/// not one; a file overwritten from its start looks the same).
bool isUnrecognised(const RuntimeError &error);

/// The files the engine keeps beside a database for an unfinished transaction.
QStringList companionFiles(const QString &path);

/// Replaces target with a copy of source, in steps that never leave target half written: the
/// bytes go to a temporary file beside target, which must match source in size and pass the
/// full check, and then take target's place in one rename. Any rollback journal left beside
/// target goes with the old file (kept under keepOldAs when given, else removed), so that it is
/// never played into the new one. On failure target and its companions are as they were.
void copyOver(const QString &source, const QString &target, const QString &keepOldAs = {});

} // namespace DatabaseFile
