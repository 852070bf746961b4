// The import's writing: the rows taken into 员工详细资料 in one transaction, new values into the
// lists of 基础数据, and the refused rows into a workbook of their own.

#include "EmployeeImport.h"

#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/Schema.h"
#include "formats/Workbook.h"

#include "EmployeeImportParts.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;
using namespace EmployeeImportParts;

void EmployeeImport::addToLists(Connection &connection, const ListValues &values)
{
    Transaction transaction(connection);
    for (const auto &[list, fresh] : values) {
        int width = 0;
        for (const Schema::ReferenceList &known : Schema::referenceLists())
            width = known.table == list ? known.width : width;
        PreparedStatement adding(connection, u"insert into %1 (%1) values (?)"_s.arg(quoteIdentifier(list)));
        for (const QString &value : fresh)
            adding.execute({width > 0 ? Value::leftWhole(value, width) : value});
    }
    transaction.commit();
}

bool EmployeeImport::write(Connection &connection, const Progress &progress)
{
    // A new employee gets every column: those of the workbook, the rest as a blank box writes.
    QStringList insertNames, marks;
    QVariantList blankRow;
    std::vector<int> insertSlot(m_columns.size(), -1);
    for (const auto &[name, type] : m_tableColumns) {
        insertNames << quoteIdentifier(name);
        marks << u"?"_s;
        blankRow.push_back(neverNull(name) ? QVariant(u""_s) : QVariant());
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                insertSlot[i] = int(blankRow.size()) - 1;
    }
    const QString insert = u"insert into 员工详细资料 (%1) values (%2)"_s.arg(insertNames.join(u", "_s), marks.join(u", "_s));
    // An existing employee gets only the columns that change; its number stays as stored. One
    // statement per set of changed columns, prepared once.
    std::map<QString, std::unique_ptr<PreparedStatement>> updates;

    const int total = count(ImportOutcome::Add) + count(ImportOutcome::Update);
    int done = 0;
    Transaction transaction(connection);
    // The new rows are indexed for the search all at once before the commit.
    if (count(ImportOutcome::Add) > 0)
        connection.beginBulkAdd();
    PreparedStatement adding(connection, insert);
    for (const ImportRow &row : m_rows) {
        if (row.outcome == ImportOutcome::Refuse || row.outcome == ImportOutcome::Same)
            continue;
        QVariantList params;
        if (row.outcome == ImportOutcome::Add) {
            params = blankRow;
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (insertSlot[i] >= 0)
                    params[insertSlot[i]] = row.values[i];
            adding.execute(params);
        } else {
            QStringList sets;
            for (const ImportChange &change : row.changes) {
                sets << quoteIdentifier(change.column) + u" = ?"_s;
                params << row.values[std::size_t(columnIndex(change.column))];
            }
            params << row.number;
            const QString sql = u"update 员工详细资料 set %1 where 员工编号 = ?"_s.arg(sets.join(u", "_s));
            auto &statement = updates[sql];
            if (!statement)
                statement = std::make_unique<PreparedStatement>(connection, sql);
            statement->execute(params);
        }
        ++done;
        if (progress && (done % 200 == 0 || done == total) && !progress(done, total))
            return false; // leaving the scope rolls the transaction back
    }
    connection.endBulkAdd();
    transaction.commit();
    return true;
}

QString EmployeeImport::refusedPath(const QString &source)
{
    const QFileInfo info(source);
    return info.dir().filePath(info.completeBaseName() + u"-未导入.xlsx"_s);
}

void EmployeeImport::writeRefused(const QString &path) const
{
    constexpr int MaxColumn = 16384;
    QStringList names{reasonHeader()};
    std::vector<int> sheetColumns;
    const int width = int(m_headers.size());
    for (int c = 1; c <= width; ++c) {
        if (c == m_reasonSheetColumn)
            continue;
        names << m_headers[c - 1];
        sheetColumns.push_back(c);
    }
    // Rows in order, so that a large file of refusals is written as it goes. What a cell cannot
    // hold is cut or left out, and the row's reason says so.
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &sheet = book.worksheet(1);
    for (int c = 0; c < names.size() && c < MaxColumn; ++c)
        sheet.setText(1, c + 1, Worksheet::fitted(names[c]));
    int next = 2;
    for (const ImportRow &row : m_rows) {
        if (row.outcome != ImportOutcome::Refuse)
            continue;
        QStringList notes;
        for (std::size_t i = 0; i < sheetColumns.size(); ++i) {
            const int from = sheetColumns[i];
            const QVariant value = row.source->value(from);
            if (!value.isValid())
                continue;
            const QString header = m_headers[from - 1].isEmpty() ? u"第%1列"_s.arg(from) : m_headers[from - 1];
            if (int(i) + 2 > MaxColumn) {
                notes << u"%1超出工作表的最后一列，未写入"_s.arg(header);
                continue;
            }
            if (value.typeId() == QMetaType::QString && !Worksheet::fits(value.toString())) {
                sheet.setCutText(next, int(i) + 2, value.toString());
                notes << u"%1超过%2个字符，已截断"_s.arg(header).arg(Worksheet::MaxText);
            } else if (value.typeId() == QMetaType::Double && std::fabs(value.toDouble()) >= 1e15) {
                sheet.setText(next, int(i) + 2, row.source->digits(from).text); // every stored digit
            } else {
                sheet.setValue(next, int(i) + 2, value);
            }
        }
        QString reason = row.reason;
        if (!row.note.isEmpty())
            reason += u"；"_s + row.note;
        if (!notes.isEmpty())
            reason += u"（"_s + notes.join(u"；"_s) + u"）"_s;
        sheet.setText(next, 1, Worksheet::fitted(reason));
        ++next;
    }
    book.saveAs(path);
}
