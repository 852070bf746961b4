#include "ChangeLogTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {
constexpr int RowPadding = 6;       ///< the data grid's row: the font's height and this
constexpr int MaxColumnWidth = 360; ///< the widest a column sizes itself, as in the data grid
} // namespace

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
    for (LogColumn column : columns)
        captions << logColumnCaption(column);
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    // Rows as high as the data grid's, whatever line height the fallback face brings.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = table->fontMetrics().height() + RowPadding;
    table->verticalHeader()->setMinimumSectionSize(qMin(rowHeight, table->verticalHeader()->minimumSectionSize()));
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

void fillLogTable(QTableWidget *table, const QList<LogColumn> &columns, const QList<ChangeLog::Entry> &entries)
{
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r)
        for (int c = 0; c < columns.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(logColumnText(entries[r], columns[c])));
    table->setUpdatesEnabled(true);
    if (!entries.isEmpty()) {
        // A long old value (a résumé) must not push the columns after it out of sight.
        table->resizeColumnsToContents();
        for (int c = 0; c < table->columnCount(); ++c)
            table->setColumnWidth(c, qMin(table->columnWidth(c), MaxColumnWidth));
    }
    table->scrollToTop();
    table->horizontalScrollBar()->setValue(0);
}
