// The import's checks of each row: its number matched, its cells converted as the form converts
// what is typed, its doubts noted, and an update compared with the stored employee.

#include "EmployeeImport.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/RuntimeError.h"
#include "text/IdCard.h"

#include "EmployeeImportParts.h"
#include "ImportCells.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace EmployeeImportParts;

namespace {

/// 年龄 and 配偶年龄 are typed into boxes of three characters.
constexpr int LargestShortNumber = 999;
// With the minus sign taking one of the three characters, two digits are left for a negative
// number.
constexpr int SmallestShortNumber = -99;

/// The most characters of a value that a reason quotes.
constexpr qsizetype QuotedCharacters = 50;

/// A value as a reason quotes it: whole up to QuotedCharacters characters, else their first
/// ones and the count of all.
QString quoted(const QString &text)
{
    // A value of exactly 50 characters is quoted whole; one of 51 is cut to 50 and followed by its
    // count.
    const qsizetype characters = Value::characterCount(text);
    if (characters <= QuotedCharacters)
        return u"“"_s + text + u"”"_s;
    // arg() binds to the last literal alone, so a %1 inside the quoted text is not taken for a
    // placeholder.
    return u"“"_s + Value::leftWhole(text, QuotedCharacters) + u"…（共%1个字符）”"_s.arg(characters);
}

/// The first character of text that no box of the form lets one type: control characters,
/// except tab, CR and LF in the multi-line boxes. -1 when there is none.
qsizetype controlCharacter(const QString &text, bool multiLine)
{
    // The result is an index into text, which the callers use to name the character in the reason.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (multiLine && (c == u'\t' || c == u'\r' || c == u'\n'))
            continue;
        if (c < 0x20 || c == 0x7F)
            return i;
    }
    return -1;
}

QString controlRefusal(const QString &column, QChar c)
{
    // The code is padded to four hexadecimal digits: a tab, code 9, reads U+0009.
    return u"%1含有控制字符U+%2"_s.arg(column, QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper());
}

/// What the number in a cell read into a text column becomes: its digits, or why it cannot.
QString roundedRefusal(const QString &column, const QString &digits)
{
    return column + quoted(digits) + u"在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写"_s;
}

/// The reason a value is refused, from the error its conversion raised.
QString refusal(const QString &column, const ColumnType &type, const QString &text, long error)
{
    // Length and range are told by the error number and come first; for other errors the column's
    // type decides the wording.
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

void addNote(ImportRow &row, ImportNote kind, const QString &text)
{
    // Texts are joined while the kinds are collected as bits, so two notes of one kind both show
    // but count once in noted(). The outcome is left alone.
    row.note += (row.note.isEmpty() ? u""_s : u"；"_s) + text;
    row.notes |= unsigned(kind);
}

/// A stored date as a date, whichever way the engine hands it out.
QDate storedDate(const QVariant &value)
{
    // Text that is no ISO date gives an invalid QDate, so callers that need a real day have to
    // test isValid().
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return QDate::fromString(value.toString(), Qt::ISODate);
}

/// Whether writing imported over stored would leave the column as it is.
bool sameValue(const QVariant &stored, const QVariant &imported, FieldKind kind)
{
    // Null equals only null: a stored NULL and an imported empty text differ, and the column
    // counts as changed.
    if (stored.isNull() || imported.isNull())
        return stored.isNull() && imported.isNull();
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        return stored.typeId() == QMetaType::QString && stored.toString() == imported.toString();
    case FieldKind::Date:
        // A date held as text is compared as text, so the same day written in another way counts
        // as a change.
        if (stored.typeId() == QMetaType::QString)
            return stored.toString() == imported.toString();
        return storedDate(stored) == storedDate(imported);
    default:
        // Whole and floating numbers are compared by value, so a stored 3 equals an imported 3.0.
        // A stored value of any other type counts as different.
        return (Value::isIntegral(stored.typeId()) || stored.typeId() == QMetaType::Double)
               && stored.toDouble() == imported.toDouble();
    }
}

} // namespace

// Everything the rows are checked against is loaded first, in one pass per table, so that the
// checks of a row need no query of their own.
void EmployeeImport::checkRows(Connection &connection)
{
    {
        Recordset rs;
        rs.open(u"select id, 隶属部门 from 隶属部门 order by 层次,id"_s, connection, CursorType::Dynamic, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext()) {
            // Of several departments with one trimmed name the first is kept: the one with the
            // lowest 层次, then the lowest id.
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
            // The key is trimmed and folded but the value stays as stored, because an update has
            // to find its employee by that exact text.
            m_existing[matchKey(stored.trimmed())].append(stored);
        }
    }
    {
        Recordset rs;
        rs.open(u"select 员工编号, 姓名, 身份证号 from 员工详细资料 where trim(coalesce(身份证号, '')) <> '' order by 员工编号"_s,
                connection, CursorType::Dynamic, LockType::ReadOnly);
        // Upper case lets a card stored with a small x be found. The value is a list because
        // several employees may hold the same number.
        for (; !rs.eof(); rs.moveNext())
            m_cardHolders[rs.field(2).text().trimmed().toUpper()].append({rs.field(0).text(), rs.field(1).text()});
    }

    // The lists of 基础数据 that the employee form offers for the columns imported.
    for (const QString &list : {u"民族"_s, u"政治面貌"_s, u"学历"_s, u"离职类别"_s, u"状态"_s}) {
        // Only lists whose column is imported get into m_lists; newListValues relies on this when
        // it uses the column's index untested.
        if (columnIndex(list) < 0)
            continue;
        Recordset rs;
        // Both places take the same name: each list is a table whose value column is called like
        // the table.
        rs.open(u"select %1 from %1"_s.arg(quoteIdentifier(list)), connection, CursorType::ForwardOnly, LockType::ReadOnly);
        QSet<QString> values;
        for (; !rs.eof(); rs.moveNext())
            values.insert(rs.field(0).text().trimmed());
        m_lists.emplace_back(list, std::move(values));
    }

    m_today = QDate::currentDate();
    QHash<QString, int> seen, seenCards;
    m_rows.reserve(m_sheet->rows.size());
    for (const SheetRow &source : m_sheet->rows) {
        if (source.number <= m_headerRow)
            continue;
        bool onlyReason = true; // a row that holds nothing but an earlier reason is empty
        // A row without cells stays true and is skipped as well. Without a reason column the index
        // is 0, which no workbook column has, so a single cell is enough to keep the row.
        for (const auto &[column, value] : source.cells)
            onlyReason = onlyReason && column == m_reasonSheetColumn;
        if (onlyReason)
            continue;
        ImportRow row;
        row.sheetRow = source.number;
        // The pointer leads into the shared sheet, which the import holds for as long as its rows.
        row.source = &source;
        // checkRow fills the values and the outcome the other two read. checkDoubts must precede
        // checkIdCard because it may rewrite 性别: an M turned into 男 then agrees with a man's card
        // instead of raising a second doubt.
        checkRow(row, seen);
        checkDoubts(row);
        checkIdCard(row, seenCards);
        m_rows.push_back(std::move(row));
    }
}

void EmployeeImport::checkRow(ImportRow &row, QHash<QString, int> &seen)
{
    // Reasons are gathered over the whole row instead of stopping at the first, so that the user
    // sees all of them at once.
    QStringList reasons;
    const SheetRow &cells = *row.source;
    // Every value starts as null, and a column that is refused stays null; the later checks take
    // that as nothing to compare.
    row.values.resize(m_columns.size());
    ImportOutcome outcome = ImportOutcome::Add;

    // The number: trimmed, as the form stores it; matched with ASCII letter case ignored.
    const Column &numberColumn = m_columns[std::size_t(m_numberColumn)];
    const QString number = cells.text(numberColumn.sheetColumn).trimmed();
    // Only a cell held as a number can have lost digits; a number typed as text keeps them all.
    const bool numberRounded = cells.value(numberColumn.sheetColumn).typeId() == QMetaType::Double
                               && cells.digits(numberColumn.sheetColumn).rounded;
    // The number gets at most one reason, and matching is tried only once its text is sound. If it
    // fails, row.number stays empty.
    if (number.isEmpty()) {
        reasons << NumberName + u"为空"_s;
    } else if (numberRounded) {
        reasons << roundedRefusal(NumberName, number);
    } else if (const qsizetype at = controlCharacter(number, false); at >= 0) {
        reasons << controlRefusal(NumberName, number[at]);
    } else if (numberColumn.type.kind == FieldKind::Text
               && Value::characterCount(number) > numberColumn.type.definedSize) {
        reasons << refusal(NumberName, numberColumn.type, number, ErrFieldTooSmall);
    } else {
        bool ambiguous = false;
        const QString stored = matchStored(number, ambiguous);
        // A row is a repeat when it names the same employee, or the same new number.
        const QString key = stored.isEmpty() ? u"+"_s + matchKey(number) : u"="_s + stored;
        // The signs keep known and new numbers apart. With A7 stored, rows a7 and A7 both give =A7
        // and the second is refused; with no such employee, b1 and B1 both give +b1.
        const auto earlier = seen.constFind(key);
        // Tested first because an ambiguous number comes back empty and would otherwise pass as a
        // new employee.
        if (ambiguous) {
            reasons << NumberName + quoted(number) + u"与多名员工相符"_s;
        } else if (earlier != seen.constEnd()) {
            reasons << NumberName + quoted(number) + u"与第%1行重复"_s.arg(*earlier);
        } else {
            // Recorded even if the row is refused below for another reason, so a later row with
            // the same number is still reported as a repeat.
            seen.insert(key, row.sheetRow);
            if (!stored.isEmpty()) {
                outcome = ImportOutcome::Update;
                // The stored spelling replaces the typed one, so an update does not alter the
                // letter case of the number.
                row.number = stored;
            } else {
                row.number = number;
            }
        }
    }
    row.values[std::size_t(m_numberColumn)] = row.number;

    if (cells.text(m_columns[std::size_t(m_nameColumn)].sheetColumn).trimmed().isEmpty())
        reasons << PersonName + u"为空"_s;

    const QString department = cells.text(m_columns[std::size_t(m_departmentColumn)].sheetColumn).trimmed();
    if (department.isEmpty()) {
        reasons << DepartmentName + u"为空"_s;
    } else if (const auto found = m_departments.constFind(department); found == m_departments.constEnd()) {
        reasons << DepartmentName + quoted(department) + u"不存在"_s;
        // Each missing department is listed once, however many rows name it.
        if (!m_unknownDepartments.contains(department))
            m_unknownDepartments << department;
    } else {
        row.departmentId = *found;
        // The value kept is the department's id, not its name, which is what compareStored sets
        // against the table.
        row.values[std::size_t(m_departmentColumn)] = int(*found);
    }

    // Every other column by the form's conversions, in workbook order.
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // These two already have their values; converting them here would overwrite the matched
        // number and the department's id.
        if (int(i) == m_numberColumn || int(i) == m_departmentColumn)
            continue;
        const Column &column = m_columns[i];
        QVariant cell = cells.value(column.sheetColumn);
        // 姓名 is taken without the blanks around it, as the form's checks see it.
        if (int(i) == m_nameColumn && cell.typeId() == QMetaType::QString)
            cell = cell.toString().trimmed();
        const bool textColumn = column.type.kind == FieldKind::Text || column.type.kind == FieldKind::Memo;
        if (textColumn && cell.typeId() == QMetaType::Double) {
            // A number keeps the digits the spreadsheet stored, never an exponent.
            const SheetRow::Digits digits = cells.digits(column.sheetColumn);
            // A number cell keeps about 15 significant digits, so an 18-digit 身份证号 entered as a
            // number has lost its end. It is refused because the digits cannot be recovered.
            if (digits.rounded) {
                reasons << roundedRefusal(column.name, digits.text);
                continue;
            }
            cell = digits.text;
        }
        // Stands after the conversion of numbers, so that digits taken from a number cell and
        // typed text pass the same check. Line breaks and tabs are let through in Memo columns
        // alone.
        if (textColumn && cell.typeId() == QMetaType::QString) {
            const QString text = cell.toString();
            if (const qsizetype at = controlCharacter(text, column.type.kind == FieldKind::Memo); at >= 0) {
                reasons << controlRefusal(column.name, text[at]);
                continue;
            }
        }
        // Blank text skips the date reading and becomes an empty value in the conversion below; a
        // cell that is neither text nor number goes there unchanged.
        if (column.type.kind == FieldKind::Date
            && (cell.typeId() == QMetaType::QString || cell.typeId() == QMetaType::Double)
            && !(cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty())) {
            const ImportCells::DateCell read = cell.typeId() == QMetaType::QString
                ? ImportCells::readDate(cell.toString())
                : ImportCells::readDateNumber(cell.toDouble(), cells.digits(column.sheetColumn).text);
            if (!read.date) {
                reasons << column.name + quoted(cells.heldText(column.sheetColumn)) + read.fault;
                continue;
            }
            // A missing day does not refuse the row, but the assumed first of the month is noted,
            // since the workbook never gave it.
            if (read.monthOnly)
                addNote(row, ImportNote::MonthOnly, column.name + u"只有年月，按1日导入"_s);
            cell = *read.date;
        }
        if (column.type.kind == FieldKind::Integer16 && cell.typeId() == QMetaType::QString)
            cell = ImportCells::withoutAgeUnit(cell.toString());
        QVariant stored;
        try {
            // The error is caught for each column, so one bad value does not keep the remaining
            // columns from being checked.
            stored = Value::fromInput(cell, column.type,
                                      neverNull(column.name) ? Value::BlankAs::EmptyText : Value::BlankAs::Null);
        } catch (const RuntimeError &error) {
            reasons << refusal(column.name, column.type, cells.heldText(column.sheetColumn), error.number());
            continue;
        }
        // The limit is narrower than the type: 1000 fits 16 bits but is refused as out of range,
        // while 999 and -99 pass.
        if (column.type.kind == FieldKind::Integer16 && !stored.isNull()
            && (stored.toInt() > LargestShortNumber || stored.toInt() < SmallestShortNumber)) {
            reasons << refusal(column.name, column.type, cells.heldText(column.sheetColumn), ErrOverflow);
            continue;
        }
        row.values[i] = std::move(stored);
    }

    // A single reason refuses the whole row. Otherwise it is an Add or an Update as the number
    // decided, and compareStored may still turn an Update into Same.
    if (!reasons.isEmpty()) {
        row.outcome = ImportOutcome::Refuse;
        row.reason = reasons.join(u"；"_s);
    } else {
        row.outcome = outcome;
    }
}

void EmployeeImport::checkIdCard(ImportRow &row, QHash<QString, int> &seenCards) const
{
    const auto column = [this](const QString &name) -> const Column * {
        for (const Column &c : m_columns)
            if (c.name == name)
                return &c;
        return nullptr;
    };
    const Column *cardColumn = column(u"身份证号"_s);
    if (!cardColumn)
        return;
    // Read from the cell and not from row.values, where a refused value is null, so a refused row
    // gets its doubts too.
    const QString typed = row.source->text(cardColumn->sheetColumn).trimmed();
    if (typed.isEmpty())
        return;

    QStringList doubts;
    const IdCard card = IdCard::read(typed, m_today);
    switch (card.fault) {
    case IdCard::Fault::None:
        break;
    case IdCard::Fault::Length:
        doubts << u"身份证号不是18位或15位"_s;
        break;
    case IdCard::Fault::Characters:
        doubts << u"身份证号含有数字以外的字符"_s;
        break;
    case IdCard::Fault::CheckDigit:
        doubts << u"身份证号校验位不正确"_s;
        break;
    case IdCard::Fault::NoSuchDate:
    case IdCard::Fault::FutureDate:
        doubts << u"身份证号中的出生日期%1无效"_s.arg(card.dateDigits);
        break;
    }
    // Birth date and sex are compared only for a valid card, as the digits of a faulty one prove
    // nothing about either.
    if (card.isValid()) {
        // A final x is the check character written small: it is stored as the card prints it.
        QVariant &stored = row.values[std::size_t(columnIndex(u"身份证号"_s))];
        // The type test leaves out a value that was refused and is null. The x is searched from
        // the end because the stored text may still have blanks after it, which typed has lost.
        if (QString text = stored.toString(); stored.typeId() == QMetaType::QString && typed.endsWith(u'x')) {
            text[text.lastIndexOf(u'x')] = u'X';
            stored = text;
        }
        if (const int birth = columnIndex(u"出生日期"_s); birth >= 0 && !row.values[std::size_t(birth)].isNull()) {
            const QDate date = storedDate(row.values[std::size_t(birth)]);
            if (date.isValid() && date != card.birthDate)
                doubts << u"身份证号中的出生日期%1与出生日期%2不符"_s.arg(Value::formatDate(card.birthDate),
                                                                          Value::formatDate(date));
        }
        // This sees 性别 after checkDoubts, so a value rewritten to 男 or 女 is compared in its new
        // form.
        if (const int sexColumn = columnIndex(u"性别"_s); sexColumn >= 0) {
            const QString sex = row.values[std::size_t(sexColumn)].toString().trimmed();
            if (!sex.isEmpty() && sex != card.sexText())
                doubts << u"身份证号表明性别为%1，与性别%2不符"_s.arg(card.sexText(), sex);
        }
    }

    // The same person twice: earlier in the file, or another employee in the database.
    const QStringList forms = card.isValid() ? card.storedForms() : QStringList{typed.toUpper()};
    // The first form stands for the card within the file. A faulty number is compared by its upper
    // case text, so the same faulty entry in two rows is still noticed.
    const QString key = forms.front();
    // The first row stays recorded, so a third row with the same card also refers to the first.
    if (const auto earlier = seenCards.constFind(key); earlier != seenCards.constEnd())
        doubts << u"身份证号与第%1行相同"_s.arg(*earlier);
    else
        seenCards.insert(key, row.sheetRow);
    // Each form is looked up, since the database may hold any of them. An update is not compared
    // with its own employee; for a new or refused row every holder is named.
    for (const QString &form : forms)
        for (const auto &[number, name] : m_cardHolders.value(form))
            if (row.outcome != ImportOutcome::Update || number != row.number)
                doubts << u"身份证号与员工编号为%1的员工%2相同"_s.arg(number, name);
    if (!doubts.isEmpty())
        addNote(row, ImportNote::IdCard, doubts.join(u"；"_s));
}

void EmployeeImport::checkDoubts(ImportRow &row)
{
    // Null means the column is not imported. The pointer allows the value to be changed in place
    // and holds while row.values is not resized.
    const auto value = [&](const QString &name) -> QVariant * {
        const int at = columnIndex(name);
        return at < 0 ? nullptr : &row.values[std::size_t(at)];
    };
    if (QVariant *sex = value(u"性别"_s); sex && !sex->isNull()) {
        const QString typed = sex->toString().trimmed();
        if (!typed.isEmpty() && typed != u"男" && typed != u"女") {
            const QString lower = typed.toLower();
            // Letter case is ignored for the single letters, so M and m both mean 男. Anything
            // unknown gives an empty text and is only noted.
            const QString meant = lower == u"m" || typed == u"男性" ? u"男"_s
                                  : lower == u"f" || typed == u"女性" ? u"女"_s
                                                                      : QString();
            if (meant.isEmpty()) {
                // Each branch leaves a note, even when the value is rewritten, so the user can see
                // what was changed; without the option the value is kept as typed.
                addNote(row, ImportNote::Sex, u"性别%1不是男或女"_s.arg(quoted(typed)));
            } else if (m_options.sexAsMaleFemale) {
                *sex = meant;
                addNote(row, ImportNote::Sex, u"性别%1按“%2”导入"_s.arg(quoted(typed), meant));
            } else {
                addNote(row, ImportNote::Sex, u"性别%1不是男或女（可按“%2”导入）"_s.arg(quoted(typed), meant));
            }
        }
    }
    for (const auto &[list, values] : m_lists) {
        // A value that is blank or was refused gives an empty text and raises no doubt about the
        // list.
        const QVariant *held = value(list);
        const QString text = held ? held->toString().trimmed() : QString();
        if (!text.isEmpty() && !values.contains(text))
            addNote(row, ImportNote::NotInList, u"%1%2不在基础数据的“%1”列表中"_s.arg(list, quoted(text)));
    }
    // An invalid date stands for a column not imported, left empty or refused, which is why each
    // comparison below tests isValid() first.
    const auto date = [&](const QString &name) {
        const QVariant *held = value(name);
        return held && !held->isNull() ? storedDate(*held) : QDate();
    };
    const QDate birth = date(u"出生日期"_s), leave = date(u"离职日期"_s);
    if (birth.isValid() && birth > m_today)
        addNote(row, ImportNote::Dates, u"出生日期%1晚于今天"_s.arg(Value::formatDate(birth)));
    // A leave in the future is noted for that alone. Otherwise, for a birth on 2000-05-10, a leave
    // on 2016-05-09 is noted and one on 2016-05-10 is not.
    if (leave.isValid() && leave > m_today)
        addNote(row, ImportNote::Dates, u"离职日期%1晚于今天"_s.arg(Value::formatDate(leave)));
    else if (leave.isValid() && birth.isValid() && leave < birth.addYears(16))
        addNote(row, ImportNote::Dates,
                u"离职日期%1早于16周岁生日%2"_s.arg(Value::formatDate(leave), Value::formatDate(birth.addYears(16))));
}

EmployeeImport::ListValues EmployeeImport::newListValues() const
{
    ListValues out;
    for (const auto &[list, values] : m_lists) {
        const std::size_t at = std::size_t(columnIndex(list));
        QStringList fresh;
        QSet<QString> taken;
        for (const ImportRow &row : m_rows) {
            // Refused rows are not written and rows that stay the same bring nothing new, so
            // neither adds to a list.
            if (row.outcome != ImportOutcome::Add && row.outcome != ImportOutcome::Update)
                continue;
            const QString text = row.values[at].toString().trimmed();
            // The set keeps a value from being offered twice, while the string list keeps the
            // order in which the rows bring the values.
            if (!text.isEmpty() && !values.contains(text) && !taken.contains(text)) {
                taken.insert(text);
                fresh << text;
            }
        }
        if (!fresh.isEmpty())
            out.emplace_back(list, fresh);
    }
    return out;
}

void EmployeeImport::compareStored(Connection &connection)
{
    // The pointers lead into m_rows, which must not grow while they are in use. No key comes
    // twice, because checkRow refuses a second row for the same employee.
    QHash<QString, ImportRow *> updates;
    for (ImportRow &row : m_rows)
        if (row.outcome == ImportOutcome::Update)
            updates.insert(row.number, &row);
    if (updates.isEmpty())
        return;
    // The number goes in front to find the row, so field i + 1 belongs to m_columns[i]; the number
    // column itself is then selected a second time.
    QStringList names{u"员工编号"_s};
    for (const Column &column : m_columns)
        names << quoteIdentifier(column.name);
    QHash<qint64, QString> departmentNames;
    for (auto it = m_departments.cbegin(); it != m_departments.cend(); ++it)
        departmentNames.insert(it.value(), it.key());
    const auto shown = [&](std::size_t column, const QVariant &value) {
        // m_departments keeps one id per name, so a department whose name repeats an earlier one
        // is not found here and shows its id instead.
        if (int(column) == m_departmentColumn && !value.isNull())
            return departmentNames.value(value.toLongLong(), value.toString());
        if (m_columns[column].type.kind == FieldKind::Date && !value.isNull())
            return Value::formatDate(storedDate(value));
        return Value::toText(value);
    };
    Recordset rs;
    // Read from the table and not the view, so that the department arrives as an id like the one
    // in row.values. One pass over all employees replaces a query per update.
    rs.open(u"select %1 from 员工详细资料"_s.arg(names.join(u", "_s)), connection, CursorType::ForwardOnly,
            LockType::ReadOnly);
    for (; !rs.eof(); rs.moveNext()) {
        // Matches the number exactly as stored, blanks included, which is how matchStored returned
        // it.
        const auto found = updates.constFind(rs.field(0).text());
        if (found == updates.cend())
            continue;
        ImportRow &row = **found;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (int(i) == m_numberColumn)
                continue;
            const QVariant before = rs.field(int(i) + 1).value();
            // The comparison uses the raw values; only the texts for the preview go through shown.
            if (!sameValue(before, row.values[i], m_columns[i].type.kind))
                row.changes.push_back({m_columns[i].name, shown(i, before), shown(i, row.values[i])});
        }
        // An update without a changed column becomes Same, which also takes it out of the rows to
        // be written.
        if (row.changes.empty())
            row.outcome = ImportOutcome::Same;
    }
}
