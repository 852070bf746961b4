#include "EmployeeSave.h"

#include "data/Connection.h"
#include "data/Schema.h"
#include "text/IdCard.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/RuntimeError.h"
#include "core/Value.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString DepartmentColumn = u"隶属部门"_s;
const QString NumberColumn = u"员工编号"_s;
const QString NameColumn = u"姓名"_s;
const QString IdCardColumn = u"身份证号"_s;
const QString BirthDateColumn = u"出生日期"_s;
const QString SexColumn = u"性别"_s;

const QString ByNumber = u"select * from 员工详细资料 where 员工编号 = ?"_s;

/// The current row of rs (opened by ByNumber) holds exactly the values of row.
bool sameRow(Recordset &rs, const QVariantList &row)
{
    if (rs.fieldCount() != row.size())
        return false;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const QVariant now = rs.field(i).value();
        if (now.isNull() != row[i].isNull() || (!now.isNull() && now != row[i]))
            return false;
    }
    return true;
}

/// "Empty or blank": nothing but blanks.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

/// An empty text that is a value, never NULL.
QString nonNull(const QString &text)
{
    return text.isNull() ? u""_s : text;
}

/// NULL when blank, else the text as typed, cut to the column's defined size.
QVariant textForColumn(const QString &text, const Field &field)
{
    if (isBlank(text))
        return {};
    return field.fitted(text);
}

/// Why the number cannot be a 身份证号, in the user's words.
QString faultText(const IdCard &card)
{
    switch (card.fault) {
    case IdCard::Fault::None:
        break;
    case IdCard::Fault::Length:
        return u"身份证号应为18位(旧号码为15位),现在是%1位。"_s.arg(card.length);
    case IdCard::Fault::Characters:
        return u"身份证号只能由数字组成,18位号码的最后一位可以是X。"_s;
    case IdCard::Fault::CheckDigit:
        return u"身份证号校验位不正确,号码中可能有输错的数字。"_s;
    case IdCard::Fault::NoSuchDate:
        return u"身份证号中的出生日期%1不存在。"_s.arg(card.dateDigits);
    case IdCard::Fault::FutureDate:
        return u"身份证号中的出生日期%1晚于今天。"_s.arg(card.dateDigits);
    }
    return {};
}

} // namespace

EmployeeSave::EmployeeSave(Connection &connection, EmployeeFields fields, ShownFields shown, bool adding,
                           QString currentNumber)
    : m_connection(connection), m_fields(std::move(fields)), m_shown(std::move(shown)), m_adding(adding),
      m_currentNumber(std::move(currentNumber))
{
}

ShownFields EmployeeSave::shownOf(const EmployeeFields &fields)
{
    ShownFields shown;
    for (const EmployeeField &field : fields)
        shown.insert(field.column, field.text);
    return shown;
}

const EmployeeField *EmployeeSave::find(const QString &column) const
{
    for (const EmployeeField &field : m_fields)
        if (field.column == column)
            return &field;
    return nullptr;
}

QString EmployeeSave::textOf(const QString &column) const
{
    const EmployeeField *field = find(column);
    return field ? field->text : QString();
}

bool EmployeeSave::unchanged(const EmployeeField &field) const
{
    if (m_adding)
        return false; // a new row gets every column
    const auto it = m_shown.constFind(field.column);
    return it != m_shown.constEnd() && *it == field.text;
}

std::optional<EmployeeSave::Refusal> EmployeeSave::check() const
{
    if (textOf(DepartmentColumn).isEmpty())
        return Refusal{u"隶属部门不能为空,请重新输入!"_s, DepartmentColumn};
    if (isBlank(textOf(NumberColumn)))
        return Refusal{u"员工编号不能为空,请重新输入!"_s, NumberColumn};
    if (isBlank(textOf(NameColumn)))
        return Refusal{u"员工姓名不能为空,请重新输入!"_s, NameColumn};
    return std::nullopt;
}

QString EmployeeSave::number()
{
    if (m_number)
        return *m_number;
    // The number is the key every lookup goes by (trimmed, here and in the main window): it is
    // stored trimmed and cut to its column, and checked and remembered in that stored form, so
    // that the record can be found again by what it was stored under. An untouched number stays
    // the key the record was loaded by.
    const EmployeeField *key = find(NumberColumn);
    if (key && unchanged(*key)) {
        m_number = m_currentNumber;
    } else {
        const QString typed = textOf(NumberColumn).trimmed();
        Recordset rs;
        rs.open(ByNumber, m_connection, CursorType::Dynamic, LockType::Pessimistic, {typed});
        m_number = textForColumn(typed, rs.field(NumberColumn)).toString();
    }
    return *m_number;
}

bool EmployeeSave::numberTaken()
{
    // ASCII letter case aside: A001 and a001 are one number, as the database engine always
    // compared text.
    const QString key = number();
    if (!m_adding && key == m_currentNumber)
        return false;
    Recordset same;
    same.open(u"select 员工编号 from 员工详细资料 where 员工编号 = ? collate nocase"_s, m_connection, CursorType::Dynamic,
              LockType::Pessimistic, {key});
    for (; !same.eof(); same.moveNext())
        if (m_adding || same.field(0).text() != m_currentNumber)
            return true;
    return false;
}

QStringList EmployeeSave::idCardDoubts() const
{
    const QString typed = textOf(IdCardColumn);
    if (isBlank(typed))
        return {};
    // A date the date box would not take is left to the write, which refuses it.
    const IdCard card = IdCard::read(typed);
    if (!card.isValid())
        return {faultText(card)};
    QStringList doubts;
    const QString birth = textOf(BirthDateColumn).trimmed();
    if (const auto date = Value::parseDate(birth); date && *date != card.birthDate)
        doubts << u"身份证号中的出生日期是%1,与出生日期%2不符。"_s.arg(Value::formatDate(card.birthDate), birth);
    const QString sex = textOf(SexColumn).trimmed();
    if (!sex.isEmpty() && sex != card.sexText())
        doubts << u"身份证号表明性别为%1,与性别%2不符。"_s.arg(card.sexText(), sex);
    return doubts;
}

QString EmployeeSave::idCardHolder() const
{
    const QString typed = textOf(IdCardColumn);
    if (isBlank(typed))
        return {};
    // A valid number is looked for under each form it may be stored in (the old 15-digit one
    // and the 18-character one, X in either case); any other text as it stands.
    const IdCard card = IdCard::read(typed);
    const QStringList forms = card.isValid() ? card.storedForms() : QStringList{typed.trimmed().toUpper()};
    QString sql = u"select 员工编号, 姓名 from 员工详细资料 where upper(trim(身份证号)) in (?"_s;
    QVariantList params{forms.first()};
    for (qsizetype i = 1; i < forms.size(); ++i) {
        sql += u", ?"_s;
        params << forms[i];
    }
    sql += u')';
    // When changing, the record being written is the one loaded, whatever its number becomes.
    if (!m_adding) {
        sql += u" and 员工编号 <> ?"_s;
        params << m_currentNumber;
    }
    sql += u" order by 员工编号"_s;

    Recordset rs;
    rs.open(sql, m_connection, CursorType::ForwardOnly, LockType::ReadOnly, params);
    if (rs.eof())
        return {};
    return u"员工编号为%1的员工%2"_s.arg(rs.field(u"员工编号"_s).text(), rs.field(u"姓名"_s).text());
}

QStringList EmployeeSave::changedColumns() const
{
    QStringList changed;
    for (const EmployeeField &field : m_fields)
        if (!unchanged(field))
            changed << field.column;
    return changed;
}

QString EmployeeSave::write()
{
    const QString key = number();
    Transaction transaction(m_connection);
    Recordset rs;
    if (m_adding) {
        rs.open(ByNumber, m_connection, CursorType::Dynamic, LockType::Pessimistic, {key});
        rs.addNew();
    } else {
        // The record as it was loaded, so that a changed number renames it.
        rs.open(ByNumber, m_connection, CursorType::Dynamic, LockType::Pessimistic, {m_currentNumber});
        if (rs.eof())
            throw RuntimeError(ErrRecordDeleted, describeError(ErrRecordDeleted));
        if (m_expected && !sameRow(rs, *m_expected))
            throw RuntimeError(ErrRowChanged, describeError(ErrRowChanged));
    }

    // Only the columns whose text changed, so that an unchanged record stays byte for byte as it
    // was stored; the record-set layer converts dates and numbers and refuses what does not
    // convert, so nothing is stored then.
    try {
        for (const EmployeeField &shown : m_fields) {
            if (unchanged(shown))
                continue;
            Field field = rs.field(shown.column);
            const QString &text = shown.text;
            switch (shown.rule) {
            case WriteRule::Department:
                field = QVariant(text.toInt());
                break;
            case WriteRule::Text:
                if (shown.column == NumberColumn)
                    field = QVariant(key);
                else if (shown.column == IdCardColumn)
                    field = textForColumn(text.trimmed(), field); // the number as it was checked
                else
                    field = textForColumn(text, field);
                break;
            case WriteRule::Date:
                field = isBlank(text) ? QVariant() : QVariant(text);
                break;
            case WriteRule::Number:
                field = isBlank(text) ? QVariant() : QVariant(text.trimmed());
                break;
            case WriteRule::Photo:
            case WriteRule::AsTyped:
                field = QVariant(nonNull(text));
                break;
            }
        }
        rs.update();
    } catch (...) {
        dropPendingChange(rs);
        throw;
    }
    // A new number takes the employee's certifications and death along.
    if (!m_adding && key != m_currentNumber)
        for (const QString &table : Schema::laterTables())
            m_connection.execute(u"update %1 set 员工编号 = ? where 员工编号 = ?"_s.arg(quoteIdentifier(table)),
                                 {key, m_currentNumber});
    writePhoto(key);
    transaction.commit();
    return key;
}

void EmployeeSave::writePhoto(const QString &key)
{
    const QString table = Schema::photoTable().name;
    // A new record starts without a picture, whatever a record of the same number once left.
    if (m_adding)
        m_connection.execute(u"delete from %1 where 员工编号 = ?"_s.arg(table), {key});
    else if (key != m_currentNumber)
        m_connection.execute(u"update %1 set 员工编号 = ? where 员工编号 = ?"_s.arg(table), {key, m_currentNumber});
    if (!m_photo)
        return;
    if (m_photo->isNull()) {
        m_connection.execute(u"delete from %1 where 员工编号 = ?"_s.arg(table), {key});
        return;
    }
    const QVariantList values{m_photo->bytes, m_photo->format, m_photo->width, m_photo->height, key};
    if (m_connection.execute(u"update %1 set 照片 = ?, 格式 = ?, 宽度 = ?, 高度 = ? where 员工编号 = ?"_s.arg(table), values) == 0)
        m_connection.execute(u"insert into %1 (照片, 格式, 宽度, 高度, 员工编号) values (?, ?, ?, ?, ?)"_s.arg(table), values);
}

StoredPhoto EmployeeSave::storedPhoto(Connection &connection, const QString &number)
{
    Recordset rs;
    rs.open(u"select 照片, 格式, 宽度, 高度 from %1 where 员工编号 = ?"_s.arg(Schema::photoTable().name), connection,
            CursorType::ForwardOnly, LockType::ReadOnly, {number});
    if (rs.eof())
        return {};
    return {rs.field(0).value().toByteArray(), rs.field(1).text(), rs.field(2).value().toInt(), rs.field(3).value().toInt()};
}

std::optional<qint16> EmployeeSave::remove(Connection &connection, const QString &number,
                                          const std::optional<QVariantList> &expected)
{
    Transaction transaction(connection);
    Recordset rs;
    rs.open(expected ? ByNumber : u"select 员工编号, 隶属部门 from 员工详细资料 where 员工编号 = ?"_s, connection,
            CursorType::Dynamic, LockType::Pessimistic, {number});
    if (rs.eof())
        return std::nullopt;
    if (expected && !sameRow(rs, *expected))
        throw RuntimeError(ErrRowChanged, describeError(ErrRowChanged));
    const qint16 departmentId = rs.field(DepartmentColumn).toInt16();
    rs.deleteCurrent();
    connection.execute(u"delete from %1 where 员工编号 = ?"_s.arg(Schema::photoTable().name), {number});
    transaction.commit();
    return departmentId;
}

QVariantList EmployeeSave::storedRow(Connection &connection, const QString &number)
{
    Recordset rs;
    rs.open(ByNumber, connection, CursorType::ForwardOnly, LockType::ReadOnly, {number});
    QVariantList row;
    if (!rs.eof())
        for (int i = 0; i < rs.fieldCount(); ++i)
            row.append(rs.field(i).value());
    return row;
}

int EmployeeSave::headCount(Connection &connection, const QString &department)
{
    Recordset rs;
    rs.open(u"select 员工编号 from v员工详细资料 where 隶属部门 = ?"_s, connection, CursorType::Dynamic,
            LockType::Pessimistic, {department});
    return rs.recordCount();
}

std::optional<QString> EmployeeSave::departmentName(Connection &connection, qint16 id)
{
    Recordset rs;
    rs.open(u"select 隶属部门 from 隶属部门 where id = ?"_s, connection, CursorType::ForwardOnly, LockType::ReadOnly, {id});
    if (rs.eof())
        return std::nullopt;
    return rs.field(0).text();
}
