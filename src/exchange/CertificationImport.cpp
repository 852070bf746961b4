/*
 * Sorts the rows of a certification sheet into those to add, those already certified and those
 * refused, then stores, exports or logs the result. The constructor finds the header row, maps its
 * columns and runs check(), which gives each later row its outcome and reason in m_rows. The other
 * methods only read m_rows, so write() relies on what the database held at construction. Each row
 * also points into m_sheet, whose rows must therefore stay in place as long as m_rows is used.
 */
#include "CertificationImport.h"

#include "EmployeeImport.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RowReader.h"
#include "formats/Workbook.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

/// The people a row may name: by number (folded for matching) and by ID card (upper case).
struct Employees {
    // Each key holds a list because different stored numbers can fold to one key: "a01" and "A01"
    // both land under "A01". match() can then report the ambiguity instead of picking one.
    QHash<QString, QStringList> byNumber;
    QHash<QString, QStringList> byCard;
    // This and the two collections below are keyed by the number exactly as stored, which is what
    // match() returns, not by the folded form.
    QHash<QString, QString> names;
    QSet<QString> dead;
    /// number -> the years certified
    QHash<QString, QSet<int>> certified;
};

// Reads all that check() needs in three queries up front, so that checking a long sheet takes no
// query per row. A death counts whether it stands in the employee's 状态 or in 去世登记.
Employees readEmployees(Connection &connection)
{
    Employees e;
    {
        RowReader rows(connection, u"select 员工编号, 身份证号, 姓名, 状态 from 员工详细资料"_s);
        while (rows.next()) {
            const QString number = rows.text(0);
            e.byNumber[number.trimmed().toUpper()] << number;
            if (const QString card = rows.text(1).trimmed().toUpper(); !card.isEmpty())
                e.byCard[card] << number;
            e.names.insert(number, rows.text(2));
            if (rows.text(3) == u"去世")
                e.dead.insert(number);
        }
    }
    {
        RowReader rows(connection, u"select 员工编号 from 去世登记"_s);
        while (rows.next())
            e.dead.insert(rows.text(0));
    }
    RowReader rows(connection, u"select 员工编号, 认证年度 from 资格认证"_s);
    while (rows.next())
        e.certified[rows.text(0)].insert(rows.value(1).toInt());
    return e;
}

/// The one employee stored under key, or a reason.
QString match(const QHash<QString, QStringList> &index, const QString &key, const QString &what, QString &reason)
{
    // The key must already be trimmed and in upper case like the index keys. On success reason is
    // left untouched; with no match or several, it is filled and an empty string is returned.
    const QStringList found = index.value(key);
    if (found.isEmpty())
        reason = u"找不到%1的员工"_s.arg(what);
    else if (found.size() > 1)
        reason = u"%1的员工有%2人，不能确定是谁"_s.arg(what).arg(found.size());
    else
        return found.first();
    return {};
}

} // namespace

QStringList certificationWays()
{
    return {u"本人到场"_s, u"视频认证"_s, u"上门认证"_s, u"其他"_s};
}

// The sheet is moved into the member before the search, so the header pointer and the later row
// pointers refer to m_sheet and not to the parameter.
CertificationImport::CertificationImport(SheetData sheet, Connection &connection, const QDate &today)
    : m_sheet(std::move(sheet))
{
    // The header row: the first of the top rows that names 认证日期.
    const SheetRow *header = nullptr;
    // Stopping at the first row number past the limit relies on the rows being in ascending order.
    for (const SheetRow &row : m_sheet.rows) {
        if (row.number > WorkbookReader::HeaderRows)
            break;
        for (const auto &[column, value] : row.cells)
            if (value.toString().trimmed() == u"认证日期")
                header = &row;
        if (header)
            break;
    }
    if (!header)
        throw RuntimeError(ErrInvalidArgument, u"工作簿的前%1行中没有“认证日期”列。"_s.arg(WorkbookReader::HeaderRows));
    m_headerRow = header->number;
    // Workbook columns count from 1, which leaves 0 free to mean that a column is absent. Each
    // heading is kept in m_headers, known or not, so that the text of column c is at index c - 1
    // and writeRefused() can repeat the layout.
    for (int c = 1; c <= header->lastColumn(); ++c) {
        const QString text = header->text(c).trimmed();
        m_headers << text;
        int *slot = text == u"员工编号" ? &m_numberColumn
            : text == u"身份证号"       ? &m_cardColumn
            : text == u"认证日期"       ? &m_dateColumn
            : text == u"认证方式"       ? &m_wayColumn
            : text == u"备注"           ? &m_noteColumn
                                        : nullptr;
        if (!slot)
            continue;
        // A repeated heading is an error because otherwise the later column would silently replace
        // the earlier one.
        if (*slot)
            throw RuntimeError(ErrInvalidArgument, u"标题行中“%1”列出现了两次。"_s.arg(text));
        *slot = c;
    }
    // One of the two identifying columns is enough. 认证日期 needs no test here, as the header row was
    // chosen for having it.
    if (!m_numberColumn && !m_cardColumn)
        throw RuntimeError(ErrInvalidArgument, u"标题行中没有“身份证号”或“员工编号”列。"_s);
    if (!m_wayColumn)
        throw RuntimeError(ErrInvalidArgument, u"标题行中没有“认证方式”列。"_s);
    check(connection, today);
}

// Gives each row below the header one outcome. The person is settled first, then the tests run in
// a fixed order and the first that applies supplies the reason, so a row with several mistakes
// reports just one.
void CertificationImport::check(Connection &connection, const QDate &today)
{
    const Employees employees = readEmployees(connection);
    const QStringList ways = certificationWays();
    // number -> year -> the earlier row that certifies it
    QHash<QString, QHash<int, int>> earlier;
    for (const SheetRow &source : m_sheet.rows) {
        if (source.number <= m_headerRow)
            continue;
        CertificationRow row;
        row.sheetRow = source.number;
        row.source = &source;
        const QString number = m_numberColumn ? source.text(m_numberColumn).trimmed() : QString();
        const QString card = m_cardColumn ? source.text(m_cardColumn).trimmed() : QString();
        const QVariant dateCell = source.value(m_dateColumn);
        row.way = source.text(m_wayColumn).trimmed();
        row.note = m_noteColumn ? source.text(m_noteColumn) : QString();
        const auto refuse = [&](const QString &reason) {
            row.reason = reason;
            row.outcome = CertificationRow::Outcome::Refuse;
        };
        if (!number.isEmpty()) {
            row.number = match(employees.byNumber, number.toUpper(), u"员工编号为“%1”"_s.arg(number), row.reason);
            if (!row.number.isEmpty() && !card.isEmpty()) {
                QString unused;
                // An unknown card, or one shared by several employees, gives an empty result,
                // which also differs from row.number and so refuses the row. The text from match()
                // is dropped in favour of the message below.
                if (match(employees.byCard, card.toUpper(), QString(), unused) != row.number)
                    row.reason = u"身份证号“%1”与员工编号“%2”不是同一人"_s.arg(card, number);
            }
        } else if (!card.isEmpty()) {
            row.number = match(employees.byCard, card.toUpper(), u"身份证号为“%1”"_s.arg(card), row.reason);
        } else {
            row.reason = u"没有身份证号或员工编号"_s;
        }
        // Without a definite person the later tests have nothing to look up. The number is cleared
        // because a card that contradicts it leaves row.number filled, and a refused row should
        // not name someone it may not mean.
        if (!row.reason.isEmpty()) {
            refuse(row.reason);
            row.number.clear();
            m_rows.push_back(std::move(row));
            continue;
        }
        row.name = employees.names.value(row.number);
        // The cell may hold a real date, a date with a time, whose time is dropped, or text to be
        // parsed. Text that is no date leaves row.date invalid, which is told apart below from an
        // empty cell by dateCell itself.
        if (dateCell.typeId() == QMetaType::QDate)
            row.date = dateCell.toDate();
        else if (dateCell.typeId() == QMetaType::QDateTime)
            row.date = dateCell.toDateTime().date();
        else if (dateCell.isValid())
            row.date = Value::parseDate(source.text(m_dateColumn).trimmed()).value_or(QDate());
        // Validity has to be settled before the comparison with today and before year() is used
        // further down.
        if (!dateCell.isValid())
            refuse(u"没有认证日期"_s);
        else if (!row.date.isValid())
            refuse(u"认证日期“%1”不是日期"_s.arg(source.text(m_dateColumn)));
        else if (row.date > today)
            refuse(u"认证日期%1晚于今天"_s.arg(Value::formatDate(row.date)));
        else if (row.way.isEmpty())
            refuse(u"没有认证方式"_s);
        else if (!ways.contains(row.way))
            refuse(u"认证方式“%1”不是%2之一"_s.arg(row.way, ways.join(u'、')));
        else if (employees.dead.contains(row.number))
            refuse(u"%1已登记去世"_s.arg(row.name));
        else if (employees.certified.value(row.number).contains(row.date.year())) {
            // One certification counts for the whole calendar year: a row dated 2024-11-02 is a
            // repeat if 2024 is stored, whatever the day.
            row.outcome = CertificationRow::Outcome::Already;
            row.reason = u"%1年度已认证"_s.arg(row.date.year());
        } else if (const int first = earlier.value(row.number).value(row.date.year()); first > 0) {
            row.outcome = CertificationRow::Outcome::Already;
            row.reason = u"第%1行已有%2年度的认证"_s.arg(first).arg(row.date.year());
        } else {
            row.outcome = CertificationRow::Outcome::Add;
            // Only rows to be added are remembered. If rows 5 and 9 both certify one employee in
            // 2024, row 5 is added and row 9 refers back to it; had row 5 been refused, row 9
            // could still be added. A missing entry reads as 0, which is no data row's number.
            earlier[row.number].insert(row.date.year(), row.sheetRow);
        }
        m_rows.push_back(std::move(row));
    }
}

int CertificationImport::count(CertificationRow::Outcome outcome) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [outcome](const CertificationRow &r) { return r.outcome == outcome; }));
}

QString CertificationImport::outcomeText(CertificationRow::Outcome outcome)
{
    switch (outcome) {
    case CertificationRow::Outcome::Add: return u"新增"_s;
    case CertificationRow::Outcome::Already: return u"已认证"_s;
    case CertificationRow::Outcome::Refuse: return u"拒绝"_s;
    }
    return {};
}

// Inserts the rows marked Add and leaves their outcomes as they are, so a second call would try to
// insert the same rows again. An insert that throws leaves before commit() is reached.
void CertificationImport::write(Connection &connection) const
{
    const QString account = ChangeLog::currentAccount();
    Transaction transaction(connection);
    for (const CertificationRow &row : m_rows) {
        if (row.outcome != CertificationRow::Outcome::Add)
            continue;
        // The year is taken from the date, matching the test in check(). A blank note is stored as
        // null, any other note with its spaces as written.
        connection.execute(u"insert into 资格认证 (员工编号, 认证年度, 认证日期, 认证方式, 备注, 登记人) values (?, ?, ?, ?, ?, ?)"_s,
                           {row.number, row.date.year(), row.date, row.way,
                            row.note.trimmed().isEmpty() ? QVariant() : QVariant(row.note), account});
    }
    transaction.commit();
}

void CertificationImport::writeRefused(const QString &path) const
{
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &sheet = book.worksheet(1);
    sheet.setText(1, 1, EmployeeImport::reasonHeader());
    // Column 1 holds the reason, so index 0, the workbook's column A, goes to column 2.
    for (int c = 0; c < m_headers.size(); ++c)
        sheet.setText(1, c + 2, Worksheet::fitted(m_headers.at(c)));
    int next = 2;
    for (const CertificationRow &row : m_rows) {
        if (row.outcome != CertificationRow::Outcome::Refuse)
            continue;
        sheet.setText(next, 1, row.reason);
        // Cells move one column right as the headings do, and keep their values as read instead of
        // becoming text. Those beyond the last heading are left out.
        for (const auto &[column, value] : row.source->cells)
            if (column <= m_headers.size())
                sheet.setValue(next, column + 1, value);
        ++next;
    }
    book.saveAs(path);
}

// Lists the rows already certified as well as the refused ones; added rows appear only in the
// count. The closing line break lets a further entry start on its own line.
QString CertificationImport::logText(const QString &source, const QDateTime &at, const QString &account) const
{
    QStringList lines;
    lines << u"%1 资格认证 %2：新增%3条，已认证%4条，拒绝%5条"_s.arg(at.toString(u"yyyy-MM-dd HH:mm:ss"_s), source)
                 .arg(count(CertificationRow::Outcome::Add))
                 .arg(count(CertificationRow::Outcome::Already))
                 .arg(count(CertificationRow::Outcome::Refuse));
    lines << u"帐号：%1"_s.arg(account) << u"文件：%1"_s.arg(source) << u"工作表：%1"_s.arg(m_sheet.name);
    for (const CertificationRow &row : m_rows)
        if (row.outcome != CertificationRow::Outcome::Add)
            lines << u"第%1行 %2：%3"_s.arg(row.sheetRow).arg(outcomeText(row.outcome), row.reason);
    return lines.join(u'\n') + u'\n';
}
