#include "EmployeeImport.h"

#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/Recordset.h"
#include "data/RuntimeError.h"
#include "formats/Workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString NumberName = u"员工编号"_s;
const QString DepartmentName = u"隶属部门"_s;
const QString PersonName = u"姓名"_s;

/// Columns the employee form writes as "" when empty, never NULL.
bool neverNull(const QString &column)
{
    return column == u"离职类别" || column == u"状态" || column == u"照片路径";
}

/// 年龄 and 配偶年龄 are typed into boxes of three characters.
constexpr int LargestShortNumber = 999;
constexpr int SmallestShortNumber = -99;

/// An employee number as matching compares it: ASCII letters in one case, nothing else changed.
QString matchKey(const QString &number)
{
    QString key = number;
    for (QChar &c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

QString quoted(const QString &text)
{
    return u"“"_s + text + u"”"_s;
}

/// The reason a value is refused, from the error its conversion raised.
QString refusal(const QString &column, const ColumnType &type, const QString &text, long error)
{
    if (error == ErrFieldTooSmall)
        return u"%1超过%2个字符"_s.arg(column).arg(type.definedSize);
    if (error == ErrOverflow)
        return column + quoted(text) + u"超出范围"_s;
    switch (type.kind) {
    case FieldKind::Date:
        return column + quoted(text) + u"不是有效日期"_s;
    case FieldKind::Integer16:
    case FieldKind::Integer32:
        return column + quoted(text) + u"不是整数"_s;
    case FieldKind::Real:
        return column + quoted(text) + u"不是数字"_s;
    case FieldKind::YesNo:
        return column + quoted(text) + u"不是是否值"_s;
    default:
        return column + quoted(text) + u"无法保存"_s;
    }
}

/// Opens sql and returns the record set's column names and types.
std::vector<std::pair<QString, ColumnType>> columnsOf(Connection &connection, const QString &sql)
{
    Recordset rs;
    rs.open(sql, connection, CursorType::Dynamic, LockType::ReadOnly);
    std::vector<std::pair<QString, ColumnType>> out;
    for (int i = 0; i < rs.fieldCount(); ++i)
        out.emplace_back(rs.fieldName(i), rs.columnType(i));
    return out;
}

} // namespace

EmployeeImport::EmployeeImport(SheetData sheet, Connection &connection) : m_sheet(std::move(sheet))
{
    readHeader(connection);
    checkRows(connection);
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
    m_tableColumns = columnsOf(connection, u"select * from 员工详细资料 where 1 = 0"_s);
    const auto viewColumns = columnsOf(connection, u"select * from v员工详细资料 where 1 = 0"_s);
    QHash<QString, QString> viewNames; // lower-case name -> the view's own name
    for (const auto &[name, type] : viewColumns)
        viewNames.insert(name.toLower(), name);
    auto tableType = [this](const QString &name) {
        for (const auto &[column, type] : m_tableColumns)
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                return type;
        return ColumnType{};
    };

    if (!m_sheet.rows.empty() && m_sheet.rows.front().number == 1) {
        const SheetRow &first = m_sheet.rows.front();
        for (int c = 1; c <= first.lastColumn(); ++c)
            m_headers << Value::toText(first.value(c)).trimmed();
    }
    QStringList twice;
    for (int i = 0; i < m_headers.size(); ++i) {
        const QString &header = m_headers[i];
        if (header.isEmpty())
            continue;
        if (header == reasonHeader()) {
            m_reasonSheetColumn = i + 1;
            continue;
        }
        const auto known = viewNames.constFind(header.toLower());
        if (known == viewNames.constEnd()) {
            m_unknownHeaders << header;
            continue;
        }
        bool repeated = false;
        for (const Column &column : m_columns)
            repeated = repeated || column.name == *known;
        if (repeated) {
            if (!twice.contains(*known))
                twice << *known;
            continue;
        }
        m_columns.push_back({i + 1, *known, tableType(*known)});
        const int index = int(m_columns.size()) - 1;
        if (*known == NumberName)
            m_numberColumn = index;
        else if (*known == DepartmentName)
            m_departmentColumn = index;
        else if (*known == PersonName)
            m_nameColumn = index;
    }

    QStringList missing;
    if (m_numberColumn < 0)
        missing << NumberName;
    if (m_departmentColumn < 0)
        missing << DepartmentName;
    if (m_nameColumn < 0)
        missing << PersonName;
    if (!missing.isEmpty())
        throw RuntimeError(ErrWorkbookFormat,
                           u"工作簿第1行缺少列名：%1。未导入任何数据。"_s.arg(missing.join(u"、"_s)));
    if (!twice.isEmpty())
        throw RuntimeError(ErrWorkbookFormat,
                           u"工作簿第1行的列名重复：%1。未导入任何数据。"_s.arg(twice.join(u"、"_s)));
}

void EmployeeImport::checkRows(Connection &connection)
{
    {
        Recordset rs;
        rs.open(u"select id, 隶属部门 from 隶属部门 order by 层次,id"_s, connection, CursorType::Dynamic, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const QString name = rs.field(1).text().trimmed();
            if (!m_departments.contains(name))
                m_departments.insert(name, rs.field(0).toInt16());
        }
    }
    {
        Recordset rs;
        rs.open(u"select 员工编号 from 员工详细资料"_s, connection, CursorType::Dynamic, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const QString stored = rs.field(0).text();
            m_existing[matchKey(stored.trimmed())].append(stored);
        }
    }

    QHash<QString, int> seen;
    m_rows.reserve(m_sheet.rows.size());
    for (const SheetRow &source : m_sheet.rows) {
        if (source.number == 1)
            continue;
        bool onlyReason = true; // a row that holds nothing but an earlier reason is empty
        for (const auto &[column, value] : source.cells)
            onlyReason = onlyReason && column == m_reasonSheetColumn;
        if (onlyReason)
            continue;
        ImportRow row;
        row.sheetRow = source.number;
        row.source = &source;
        checkRow(row, seen);
        m_rows.push_back(std::move(row));
    }
}

void EmployeeImport::checkRow(ImportRow &row, QHash<QString, int> &seen)
{
    QStringList reasons;
    const SheetRow &cells = *row.source;
    row.values.resize(m_columns.size());
    ImportOutcome outcome = ImportOutcome::Add;

    // The number: trimmed, as the form stores it; matched with ASCII letter case ignored.
    const Column &numberColumn = m_columns[std::size_t(m_numberColumn)];
    const QString number = Value::toText(cells.value(numberColumn.sheetColumn)).trimmed();
    if (number.isEmpty()) {
        reasons << NumberName + u"为空"_s;
    } else if (numberColumn.type.kind == FieldKind::Text && number.size() > numberColumn.type.definedSize) {
        reasons << refusal(NumberName, numberColumn.type, number, ErrFieldTooSmall);
    } else {
        const QString key = matchKey(number);
        const auto earlier = seen.constFind(key);
        if (earlier != seen.constEnd()) {
            reasons << NumberName + quoted(number) + u"与第%1行重复"_s.arg(*earlier);
        } else {
            seen.insert(key, row.sheetRow);
            const QStringList matches = m_existing.value(key);
            if (matches.size() > 1) {
                reasons << NumberName + quoted(number) + u"与多名员工相符"_s;
            } else if (matches.size() == 1) {
                outcome = ImportOutcome::Update;
                row.number = matches.front();
            } else {
                row.number = number;
            }
        }
    }
    row.values[std::size_t(m_numberColumn)] = row.number;

    if (Value::toText(cells.value(m_columns[std::size_t(m_nameColumn)].sheetColumn)).trimmed().isEmpty())
        reasons << PersonName + u"为空"_s;

    const QString department =
        Value::toText(cells.value(m_columns[std::size_t(m_departmentColumn)].sheetColumn)).trimmed();
    if (department.isEmpty()) {
        reasons << DepartmentName + u"为空"_s;
    } else if (const auto found = m_departments.constFind(department); found == m_departments.constEnd()) {
        reasons << DepartmentName + quoted(department) + u"不存在"_s;
        if (!m_unknownDepartments.contains(department))
            m_unknownDepartments << department;
    } else {
        row.departmentId = *found;
        row.values[std::size_t(m_departmentColumn)] = int(*found);
    }

    // Every other column by the form's conversions, in workbook order.
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (int(i) == m_numberColumn || int(i) == m_departmentColumn)
            continue;
        const Column &column = m_columns[i];
        const QVariant cell = cells.value(column.sheetColumn);
        try {
            QVariant stored = Value::fromInput(cell, column.type,
                                               neverNull(column.name) ? Value::BlankAs::EmptyText : Value::BlankAs::Null);
            if (column.type.kind == FieldKind::Integer16 && !stored.isNull()
                && (stored.toInt() > LargestShortNumber || stored.toInt() < SmallestShortNumber))
                throw RuntimeError(ErrOverflow, QString());
            row.values[i] = std::move(stored);
        } catch (const RuntimeError &error) {
            reasons << refusal(column.name, column.type, Value::toText(cell), error.number());
        }
    }

    if (!reasons.isEmpty()) {
        row.outcome = ImportOutcome::Refuse;
        row.reason = reasons.join(u"；"_s);
    } else {
        row.outcome = outcome;
    }
}

bool EmployeeImport::write(Connection &connection, const Progress &progress)
{
    // A new employee gets every column: those of the workbook, the rest as a blank box writes.
    QStringList insertNames, marks;
    std::vector<QVariant> blankRow;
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
    // An existing employee gets only the columns of the workbook; its number stays as stored.
    QStringList sets;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (int(i) != m_numberColumn)
            sets << quoteIdentifier(m_columns[i].name) + u" = ?"_s;
    const QString update = u"update 员工详细资料 set %1 where 员工编号 = ?"_s.arg(sets.join(u", "_s));

    const int total = count(ImportOutcome::Add) + count(ImportOutcome::Update);
    int done = 0;
    Transaction transaction(connection);
    PreparedStatement adding(connection, insert);
    PreparedStatement updating(connection, update);
    for (const ImportRow &row : m_rows) {
        if (row.outcome == ImportOutcome::Refuse)
            continue;
        QVariantList params;
        if (row.outcome == ImportOutcome::Add) {
            std::vector<QVariant> values = blankRow;
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (insertSlot[i] >= 0)
                    values[std::size_t(insertSlot[i])] = row.values[i];
            params = QVariantList(values.begin(), values.end());
            adding.execute(params);
        } else {
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (int(i) != m_numberColumn)
                    params << row.values[i];
            params << row.number;
            updating.execute(params);
        }
        ++done;
        if (progress && (done % 200 == 0 || done == total) && !progress(done, total))
            return false; // the transaction rolls back as it goes
    }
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
    QStringList names{reasonHeader()};
    std::vector<int> sheetColumns;
    const int width = int(m_headers.size());
    for (int c = 1; c <= width; ++c) {
        if (c == m_reasonSheetColumn)
            continue;
        names << m_headers[c - 1];
        sheetColumns.push_back(c);
    }
    // Rows in order, so that a large file of refusals is written as it goes.
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &sheet = book.worksheet(1);
    for (int c = 0; c < names.size(); ++c)
        sheet.setText(1, c + 1, names[c]);
    int next = 2;
    for (const ImportRow &row : m_rows) {
        if (row.outcome != ImportOutcome::Refuse)
            continue;
        sheet.setText(next, 1, row.reason);
        for (std::size_t i = 0; i < sheetColumns.size(); ++i)
            sheet.setValue(next, int(i) + 2, row.source->value(sheetColumns[i]));
        ++next;
    }
    book.saveAs(path);
}
