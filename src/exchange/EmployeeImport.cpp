// The import's header row, how its headers are matched to the employees' columns, and the
// counts of the rows checked. The rows' checks are in EmployeeImportRows.cpp, the writing in
// EmployeeImportWrite.cpp.

#include "EmployeeImport.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"

#include "ColumnMatch.h"
#include "EmployeeImportParts.h"

using namespace Qt::StringLiterals;
using namespace EmployeeImportParts;

namespace {

/// Opens sql and returns the record set's column names and types.
std::vector<std::pair<QString, ColumnType>> columnsOf(Connection &connection, const QString &sql)
{
    // Works on a query without rows too: the field names and types come from the record set
    // itself, and no row is read.
    Recordset rs;
    rs.open(sql, connection, CursorType::Dynamic, LockType::ReadOnly);
    std::vector<std::pair<QString, ColumnType>> out;
    for (int i = 0; i < rs.fieldCount(); ++i)
        out.emplace_back(rs.fieldName(i), rs.columnType(i));
    return out;
}

} // namespace

// The sheet is taken by value and moved into a shared pointer, so its cells are not copied again
// on the way to the other constructor.
EmployeeImport::EmployeeImport(SheetData sheet, Connection &connection, const Choices &chosen, const Options &options)
    : EmployeeImport(std::make_shared<const SheetData>(std::move(sheet)), connection, chosen, options)
{
}

EmployeeImport::EmployeeImport(std::shared_ptr<const SheetData> sheet, Connection &connection, const Choices &chosen,
                               const Options &options)
    : m_sheet(std::move(sheet)), m_chosen(chosen), m_options(options)
{
    // The order matters: checkRows needs the columns and indexes that readHeader sets, and
    // compareStored needs the outcomes and numbers that checkRows gives the rows. When readHeader
    // raises, no row has been looked at.
    readHeader(connection);
    checkRows(connection);
    compareStored(connection);
}

QStringList EmployeeImport::notImported() const
{
    QStringList out;
    // An empty column covers all three cases, because readHeader also clears the column of a
    // header that repeats an earlier one.
    for (const HeaderMatch &match : m_matches)
        if (match.column.isEmpty())
            out << match.header;
    return out;
}

int EmployeeImport::columnIndex(const QString &name) const
{
    // Compares exactly, so name must be in the view's spelling; -1 means the workbook does not
    // import that column.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return int(i);
    return -1;
}

QString EmployeeImport::reasonHeader()
{
    return u"未导入原因"_s;
}

int EmployeeImport::count(ImportOutcome outcome) const
{
    int n = 0;
    for (const ImportRow &row : m_rows)
        n += row.outcome == outcome ? 1 : 0;
    return n;
}

void EmployeeImport::readHeader(Connection &connection)
{
    // The condition 1 = 0 fetches no employee, only the description of the columns. Types are
    // taken from the table, while the names a header may match are taken from the view.
    m_tableColumns = columnsOf(connection, u"select * from 员工详细资料 where 1 = 0"_s);
    QStringList viewNames;
    for (const auto &[name, type] : columnsOf(connection, u"select * from v员工详细资料 where 1 = 0"_s))
        viewNames << name;
    m_viewColumns = viewNames;
    // A view column that the table lacks gets a default ColumnType. Letter case is ignored because
    // the name comes from the view and the type from the table.
    auto tableType = [this](const QString &name) {
        for (const auto &[column, type] : m_tableColumns)
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                return type;
        return ColumnType{};
    };

    // The header row: the first of the top rows that names 员工编号 and 姓名, else row 1 (whose
    // missing names are then reported).
    m_headerRow = ColumnMatch::headerRow(*m_sheet, viewNames);
    if (m_headerRow == 0)
        m_headerRow = 1;
    for (const SheetRow &row : m_sheet->rows) {
        // Stopping here relies on the rows standing in ascending order of their numbers.
        if (row.number > m_headerRow)
            break;
        if (row.number == m_headerRow) {
            // Empty cells are kept as empty texts, so that index i is always workbook column i +
            // 1.
            for (int c = 1; c <= row.lastColumn(); ++c)
                m_headers << Value::toText(row.value(c)).trimmed();
        } else {
            QStringList texts;
            for (const auto &[column, value] : row.cells)
                texts << Value::toText(value).trimmed();
            m_aboveHeader << u"第%1行“%2”"_s.arg(row.number).arg(texts.join(u' ').left(40));
        }
    }

    QStringList twice;
    for (int i = 0; i < m_headers.size(); ++i) {
        const QString &header = m_headers[i];
        if (header.isEmpty())
            continue;
        // Tested before choices and synonyms, so this column is neither matched nor listed as
        // unknown. Its position lets checkRows pass over rows that hold nothing else.
        if (header == reasonHeader()) {
            m_reasonSheetColumn = i + 1;
            continue;
        }
        // A choice made for this header text comes first, then the name and its synonyms.
        const auto chosen = m_chosen.constFind(ColumnMatch::normalised(header));
        // A choice counts only when it is empty or names a column the view has; otherwise the
        // header is matched by name as if no choice had been made.
        const bool byChoice = chosen != m_chosen.constEnd() && (chosen->isEmpty() || viewNames.contains(*chosen));
        const QString known = byChoice ? *chosen : ColumnMatch::column(header, viewNames);
        m_matches.push_back({i + 1, header, known, byChoice});
        if (known.isEmpty()) {
            if (!byChoice)
                m_unknownHeaders << header;
            continue;
        }
        const Column *earlier = nullptr;
        for (const Column &column : m_columns)
            earlier = column.name == known ? &column : earlier;
        if (earlier) {
            // The same name twice is a fault of the file; two names that mean one column (电话
            // and 手机) keep the first and leave the later one out.
            if (m_headers[earlier->sheetColumn - 1] == header) {
                if (!twice.contains(known))
                    twice << known;
            } else {
                // With 电话 in column B and 手机 in column C, both meaning 联系电话, B keeps the column
                // and C's match is emptied, so notImported() lists it.
                m_matches.back().column.clear();
                m_repeatedHeaders << u"%1（与%2同为%3）"_s.arg(header, m_headers[earlier->sheetColumn - 1], known);
            }
            continue;
        }
        m_columns.push_back({i + 1, known, tableType(known)});
        const int index = int(m_columns.size()) - 1;
        if (known == NumberName)
            m_numberColumn = index;
        else if (known == DepartmentName)
            m_departmentColumn = index;
        else if (known == PersonName)
            m_nameColumn = index;
    }

    // The checks of the rows use these three indexes without testing them, so an index still at -1
    // has to end the import here.
    QStringList missing;
    if (m_numberColumn < 0)
        missing << NumberName;
    if (m_departmentColumn < 0)
        missing << DepartmentName;
    if (m_nameColumn < 0)
        missing << PersonName;
    if (!missing.isEmpty())
        throw RuntimeError(ErrWorkbookFormat, u"工作簿第%1行缺少列名：%2。未导入任何数据。"_s.arg(m_headerRow)
                                                  .arg(missing.join(u"、"_s)));
    if (!twice.isEmpty())
        throw RuntimeError(ErrWorkbookFormat, u"工作簿第%1行的列名重复：%2。未导入任何数据。"_s.arg(m_headerRow)
                                                  .arg(twice.join(u"、"_s)));
}

int EmployeeImport::doubtful() const
{
    int n = 0;
    for (const ImportRow &row : m_rows)
        n += row.note.isEmpty() ? 0 : 1;
    return n;
}

QString EmployeeImport::matchStored(const QString &number, bool &ambiguous) const
{
    // For a stored Ab1 alone, ab1 gives Ab1. With Ab1 and aB1 both stored, ab1 is ambiguous, but
    // Ab1 still finds its own. The result is the stored text untrimmed, which compareStored needs
    // to find the record again.
    ambiguous = false;
    const QStringList matches = m_existing.value(matchKey(number));
    for (const QString &stored : matches)
        if (stored.trimmed() == number)
            return stored;
    if (matches.size() == 1)
        return matches.front();
    ambiguous = matches.size() > 1;
    return {};
}

int EmployeeImport::noted(ImportNote kind) const
{
    int n = 0;
    // A row with several kinds of doubt counts once under each kind, so the sums over the kinds
    // can exceed doubtful().
    for (const ImportRow &row : m_rows)
        n += (row.notes & unsigned(kind)) ? 1 : 0;
    return n;
}
