#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class EmployeeImport;

/// The record an import leaves: one small text file per import in a folder of its own, named
/// by the date and time of the import.
namespace ImportLog {

/// What was imported: the first line sums it up (the time, the file and the counts), then the
/// account, the file, the sheet, the mapping of each header and the headers not imported, the
/// counts, and per row the reason of each refusal, the changes of each update and the notes.
QString text(const EmployeeImport &import, const QString &source, const QString &sheet, const QDateTime &at,
             const QString &account);
/// Writes text as "导入-yyyyMMdd-HHmmss.txt" in folder (made when missing; "-2", "-3", ... when
/// that name is taken) and returns its path. Raises when it cannot be written.
QString write(const QString &folder, const QString &text, const QDateTime &at);

/// The newest logs in folder, newest first, at most count of them.
QStringList recent(const QString &folder, int count = 5);
/// The first line of the log at path: what the list of logs shows of it.
QString summary(const QString &path);

} // namespace ImportLog
