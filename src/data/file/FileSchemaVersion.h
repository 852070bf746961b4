#pragma once

// Inside the file engine only: the schema's version in a file's header (PRAGMA user_version) and
// the file's part of each step that brings an older file up to date.

#include "data/SchemaVersion.h"

#include <QList>
#include <QString>


struct sqlite3;

namespace FileSchemaVersion {

/// One step of SchemaVersion::steps() with what it does on a file.
using Step = SchemaVersion::EngineStep<sqlite3>;

/// SchemaVersion::steps() in their order, each with the file's part.
const QList<Step> &steps();

/// The version a file records.
int fileVersion(sqlite3 *db);

/// Raises, writing nothing, when the file's version is newer than SchemaVersion::Current; name is shown.
void refuseNewer(sqlite3 *db, const QString &name);

/// For the open of a file at path: refuses a newer version, and brings an older one up to date
/// through the given steps (the program's by default), after a dated copy of the file in the
/// folder bak/ beside it, all under one write lock. On failure the file is as it was and the
/// copy is removed. Returns the path of the copy, or empty when the file was up to date.
/// The copy is named after copyAs when given (a file about to take copyAs's place), else after path.
QString upgradeFile(sqlite3 *db, const QString &path, const QString &copyAs = {});
QString upgradeFile(sqlite3 *db, const QString &path, const QList<Step> &through, const QString &copyAs = {});

/// Records SchemaVersion::Current in a file being made (inside its creating transaction).
void markNewFile(sqlite3 *db);

} // namespace FileSchemaVersion
