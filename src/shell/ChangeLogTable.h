#pragma once

#include "data/ChangeLog.h"

#include <QList>

class QTableWidget;
class QWidget;

/// The columns a list of change-log entries can show.
enum class LogColumn { Time, Account, Kind, Table, Key, Field, Old, New, Note };

/// A read-only table of entries, one row each, with the given columns; rows cannot be edited.
QTableWidget *makeLogTable(QWidget *parent, const QList<LogColumn> &columns);
/// Fills the table with the entries, in their order.
void fillLogTable(QTableWidget *table, const QList<LogColumn> &columns, const QList<ChangeLog::Entry> &entries);
/// The heading of a column ("时间", "帐号", ...).
QString logColumnCaption(LogColumn column);
/// The text an entry shows in a column.
QString logColumnText(const ChangeLog::Entry &entry, LogColumn column);
