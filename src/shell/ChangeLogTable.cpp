/*
 * Builds and fills tables of change-log entries from a list of LogColumn values. The position in
 * that list is the table's column index, so makeLogTable and fillLogTable must get the same list
 * for one table. Heading and cell text come from two parallel switches, and a new enumerator needs
 * a case in both.
 */
#include "ChangeLogTable.h"

#include <QHeaderView>
#include <QTableWidget>

using namespace Qt::StringLiterals;

QString logColumnCaption(LogColumn column)
{
    switch (column) {
    case LogColumn::Time:
        return u"时间"_s;
    case LogColumn::Account:
        return u"帐号"_s;
    case LogColumn::Kind:
        return u"类别"_s;
    case LogColumn::Table:
        return u"表名"_s;
    case LogColumn::Key:
        return u"记录"_s;
    case LogColumn::Field:
        return u"字段"_s;
    case LogColumn::Old:
        return u"旧值"_s;
    case LogColumn::New:
        return u"新值"_s;
    case LogColumn::Note:
        return u"说明"_s;
    }
    // With no default case, a compiler can warn of an enumerator left out; a value outside the
    // enum gets an empty heading.
    return {};
}

QString logColumnText(const ChangeLog::Entry &entry, LogColumn column)
{
    switch (column) {
    case LogColumn::Time:
        return entry.time;
    case LogColumn::Account:
        return entry.account;
    case LogColumn::Kind:
        return entry.kind;
    case LogColumn::Table:
        return entry.table;
    case LogColumn::Key:
        return entry.key;
    case LogColumn::Field:
        return entry.field;
    case LogColumn::Old:
        return ChangeLog::shown(entry.oldValue);
    case LogColumn::New:
        return ChangeLog::shown(entry.newValue);
    case LogColumn::Note:
        return entry.note;
    }
    return {};
}

QTableWidget *makeLogTable(QWidget *parent, const QList<LogColumn> &columns)
{
    auto *table = new QTableWidget(0, int(columns.size()), parent);
    QStringList captions;
    // Captions follow the list's order: {Time, Note} puts 时间 over column 0 and 说明 over column 1.
    for (LogColumn column : columns)
        captions << logColumnCaption(column);
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

void fillLogTable(QTableWidget *table, const QList<LogColumn> &columns, const QList<ChangeLog::Entry> &entries)
{
    table->setUpdatesEnabled(false);
    // Drops the cells but keeps the headings, which clear() would remove too.
    table->clearContents();
    // Must precede setItem, which needs existing rows; going from five entries to three drops the
    // last two rows.
    table->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r)
        for (int c = 0; c < columns.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(logColumnText(entries[r], columns[c])));
    table->setUpdatesEnabled(true);
    // An empty list leaves the column widths as they were.
    if (!entries.isEmpty())
        table->resizeColumnsToContents();
}
