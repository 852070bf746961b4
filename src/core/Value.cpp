/*
 * Turns loosely typed QVariants and typed-in text into the forms the database columns store, and
 * turns values back into the text that is shown. A column's declared type is first mapped by
 * columnType to a kind and width, which convertForColumn and fromInput then switch on. fromInput
 * applies the stricter rules for input and hands what passes to convertForColumn, which checks
 * range and width. Both rest on parseDate and parseNumber, so a text reads alike on either path. A
 * value that does not fit its column raises an engine error, and the functions keep no state
 * between calls.
 */
#include "core/Value.h"

#include "core/RuntimeError.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Value::isIntegral;

bool isDigit(QChar c)
{
    // QChar::isDigit would also take the digits of other scripts, for which subtracting u'0' in
    // readNumber gives a wrong number.
    return c >= u'0' && c <= u'9';
}

/// Reads 1..maxDigits ASCII digits at text[pos]; advances pos.
bool readNumber(const QString &text, qsizetype &pos, int minDigits, int maxDigits, int &out)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && isDigit(text[pos]) && digits < maxDigits) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    // A digit left over after maxDigits refuses the whole number instead of splitting it: with a
    // limit of 4, "20081" stops after 2008 and the 1 behind it fails. On failure out keeps its old
    // value, but pos may already have moved.
    if (digits < minDigits || (pos < text.size() && isDigit(text[pos])))
        return false;
    out = value;
    return true;
}

[[noreturn]] void mismatch()
{
    Engine::raise(ErrTypeMismatch);
}

[[noreturn]] void overflow()
{
    Engine::raise(ErrOverflow);
}

/// A value as a whole number in [low, high]: numbers round half to even as the engine's
/// conversion does, numeric text converts, other kinds are a type mismatch.
qint64 toWhole(const QVariant &value, qint64 low, qint64 high)
{
    if (value.isNull())
        mismatch();
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Compared as unsigned before the cast, since a value above the qint64 maximum would turn
    // negative. Only the upper end is tested, so low must not be above zero, as holds for the
    // 16-bit and 32-bit ranges passed here.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const quint64 v = value.toULongLong();
        if (v > quint64(high))
            overflow();
        return qint64(v);
    }
    if (isIntegral(type)) {
        const qint64 v = value.toLongLong();
        if (v < low || v > high)
            overflow();
        return v;
    }
    double d = 0;
    if (type == QMetaType::Double || type == QMetaType::Float) {
        d = value.toDouble();
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const auto parsed = Value::parseNumber(value.toString());
        if (!parsed)
            mismatch();
        d = *parsed;
    } else {
        mismatch();
    }
    // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4. The range is tested after rounding, so for 16 bits 32767.4 passes as 32767,
    // while 32767.5 becomes 32768 and overflows.
    const double rounded = std::nearbyint(d);
    // Written as a negated range test so that NaN, which fails both comparisons, raises overflow
    // too and never reaches the cast.
    if (!(rounded >= double(low) && rounded <= double(high)))
        overflow();
    return qint64(rounded);
}

} // namespace

namespace Value {

// Bool is not in the list, so a caller that accepts a truth value has to test for it separately.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Splits the upper-cased declaration at the first parenthesis: "varchar(16)" gives the base
// VARCHAR and the width 16. A width that is missing, not positive or not a single number, as in
// (10,2), leaves width at -1. A null, empty or unlisted declaration gives the default, kind Other.
ColumnType columnType(const char *declaredType)
{
    if (!declaredType || !*declaredType)
        return {};
    const QByteArray decl = QByteArray(declaredType).trimmed().toUpper();
    QByteArray base = decl;
    int width = -1;
    const qsizetype open = decl.indexOf('(');
    if (open >= 0) {
        base = decl.left(open).trimmed();
        const qsizetype close = decl.indexOf(')', open);
        bool ok = false;
        // Without a closing parenthesis the length -1 makes mid take everything up to the end.
        const int n = decl.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toInt(&ok);
        if (ok && n > 0)
            width = n;
    }
    // A character type with no usable width counts as 255 characters wide.
    if (base == "VARCHAR" || base == "CHAR" || base == "NVARCHAR" || base == "NCHAR" || base == "CHARACTER"
        || base == "VARYING CHARACTER" || base == "NATIONAL CHARACTER" || base == "NATIVE CHARACTER")
        return {FieldKind::Text, width > 0 ? width : 255};
    // TEXT alone is long text, but TEXT(50) is a limited column of 50 characters.
    if (base == "TEXT")
        return width > 0 ? ColumnType{FieldKind::Text, width} : ColumnType{FieldKind::Memo, MemoDefinedSize};
    if (base == "LONGTEXT" || base == "MEMO" || base == "CLOB" || base == "MEDIUMTEXT" || base == "NTEXT")
        return {FieldKind::Memo, MemoDefinedSize};
    if (base == "SMALLINT" || base == "SHORT" || base == "INT2")
        return {FieldKind::Integer16, 2};
    if (base == "INTEGER" || base == "INT" || base == "LONG" || base == "COUNTER" || base == "AUTOINCREMENT")
        return {FieldKind::Integer32, 4};
    if (base == "DOUBLE" || base == "REAL" || base == "FLOAT" || base == "DOUBLE PRECISION")
        return {FieldKind::Real, 8};
    if (base == "DATE" || base == "DATETIME")
        return {FieldKind::Date, 8};
    if (base == "BIT" || base == "BOOLEAN" || base == "YESNO")
        return {FieldKind::YesNo, 2};
    return {};
}

// Walks the text once with pos: "2008-5-1" reads 2008, takes "-" as the separator, reads 5,
// requires the same "-" again, reads 1 and must then be at the end. Mixed separators such as
// "2008-5/1" are refused, and the form with 年 needs 月 and 日 in their places.
std::optional<QDate> parseDate(const QString &input)
{
    const QString text = input.trimmed();
    qsizetype pos = 0;
    int y = 0, m = 0, d = 0;
    if (!readNumber(text, pos, 4, 4, y) || pos >= text.size())
        return std::nullopt;
    const QChar sep = text[pos];
    const bool chinese = sep == u'年';
    if (!chinese && sep != u'-' && sep != u'/' && sep != u'.')
        return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 1, 2, m) || pos >= text.size())
        return std::nullopt;
    if (text[pos] != (chinese ? QChar(u'月') : sep))
        return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 1, 2, d))
        return std::nullopt;
    if (chinese) {
        if (pos >= text.size() || text[pos] != u'日')
            return std::nullopt;
        ++pos;
    }
    if (pos != text.size())
        return std::nullopt;
    // The scan checks only the number of digits; QDate does the calendar check, so 2023-2-30 is
    // refused here.
    const QDate date(y, m, d);
    if (!date.isValid() || y < MinYear || y > MaxYear)
        return std::nullopt;
    return date;
}

QDate minDate()
{
    return QDate(MinYear, 1, 1);
}

QDate maxDate()
{
    return QDate(MaxYear, 12, 31);
}

QString formatDate(const QDate &date)
{
    if (!date.isValid() || date.year() < MinYear || date.year() > MaxYear)
        return {};
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month()).arg(date.day());
}

// For a stored 2008-05-01 the expression joins '2008', 5 and 1 to 2008-5-1, the same text
// formatDate gives. A NULL column makes the whole expression NULL, because the SQL concatenation
// passes NULL on.
QString shownDateSql(const QString &quotedColumn)
{
    // Stored as yyyy-MM-dd: the year keeps its four digits, month and day cast to a number drop
    // their leading zero.
    const auto part = [&quotedColumn](const char *format) {
        return QStringLiteral("cast(strftime('") + QLatin1String(format) + QStringLiteral("', ") + quotedColumn
            + QStringLiteral(") as integer)");
    };
    return QStringLiteral("(strftime('%Y', ") + quotedColumn + QStringLiteral(") || '-' || ") + part("%m")
        + QStringLiteral(" || '-' || ") + part("%d") + u')';
}

std::optional<double> parseNumber(const QString &input)
{
    const QString text = input.trimmed();
    qsizetype pos = 0;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        ++pos;
    int digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0 || pos != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isNumeric(const QString &text)
{
    return parseNumber(text).has_value();
}

namespace {

/// A date of the years MinYear to MaxYear as the file stores it: yyyy-MM-dd, as
/// QDate::toString(Qt::ISODate) writes it, without its formatting machinery (an import stores
/// tens of thousands of them).
QString storedDateText(const QDate &date)
{
    // Each digit is cut out by division, so the year must have at most four: 198 gives 0, 1, 9, 8.
    // The array has no terminating zero, hence the explicit length 10 below.
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    const char16_t text[10] = {char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10),
                               u'-', char16_t(u'0' + month / 10), char16_t(u'0' + month % 10),
                               u'-', char16_t(u'0' + day / 10), char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

/// The UTF-16 units the character at pos takes: two for a whole surrogate pair, else one.
qsizetype unitsAt(const QString &text, qsizetype pos)
{
    // pos must lie inside the text. The bound check on pos + 1 makes a high surrogate at the very
    // end count as one unit.
    return text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

QString asciiLower(const QString &text)
{
    QString lower = text;
    // Only A to Z change; QString::toLower would also fold letters such as É.
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return lower;
}

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype pos = 0; pos < text.size(); pos += unitsAt(text, pos))
        ++count;
    return count;
}

QString leftWhole(const QString &text, qsizetype length)
{
    // At most two units a character: a text of no more units than length is never too long.
    if (length < 0 || text.size() <= length)
        return text;
    // For "𠮷ab", four units long, and length 2, the first step adds 2 units and the second adds 1,
    // so the cut falls at 3 and leaves "𠮷a".
    qsizetype pos = 0;
    for (qsizetype taken = 0; pos < text.size() && taken < length; ++taken)
        pos += unitsAt(text, pos);
    return pos >= text.size() ? text : text.left(pos);
}

QString toText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return formatDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return formatDate(dt.date()) + u' ' + dt.time().toString(QStringLiteral("H:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 shows as
        // 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

qint16 toInt16(const QVariant &value)
{
    // toWhole has already kept the number within 16 bits, so the cast loses nothing.
    return qint16(toWhole(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

// Raises no mismatch of its own: NULL, text that is neither "True" nor a number, and kinds not
// tested here read as false. "Yes" is therefore false here, although convertForColumn stores it as
// 1 in a yes/no column.
bool toBool(const QVariant &value)
{
    if (value.isNull())
        return false;
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool();
    if (isIntegral(type))
        return value.toLongLong() != 0;
    if (type == QMetaType::Double || type == QMetaType::Float)
        return value.toDouble() != 0;
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"True", Qt::CaseInsensitive) == 0)
            return true;
        const auto number = parseNumber(text);
        return number && *number != 0;
    }
    return false;
}

// Where no branch of a kind fits, the case ends in mismatch(), which does not return, so control
// cannot fall into the next case. Whole numbers are rounded by toWhole, so 2.5 is stored as 2;
// fromInput refuses such a value before it gets here. Kind Other passes the value on unchanged.
QVariant convertForColumn(const QVariant &value, const ColumnType &type)
{
    if (value.isNull() || (value.typeId() == QMetaType::QDate && !value.toDate().isValid()))
        return {};
    const int typeId = value.typeId();
    switch (type.kind) {
    case FieldKind::Text: {
        const QString text = toText(value);
        // The limit counts characters, not UTF-16 units, so 16 emoji fit a VARCHAR(16) although
        // they take 32 units.
        if (characterCount(text) > type.definedSize)
            Engine::raise(ErrFieldTooSmall);
        return text;
    }
    case FieldKind::Memo:
        return toText(value);
    case FieldKind::Integer16:
        return int(toWhole(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    case FieldKind::Integer32:
        return qlonglong(toWhole(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case FieldKind::Real: {
        if (typeId == QMetaType::Bool)
            return value.toBool() ? 1.0 : 0.0;
        if (isIntegral(typeId) || typeId == QMetaType::Double || typeId == QMetaType::Float)
            return value.toDouble();
        if (typeId == QMetaType::QString || typeId == QMetaType::QByteArray) {
            const auto parsed = parseNumber(value.toString());
            if (!parsed)
                mismatch();
            return *parsed;
        }
        mismatch();
    }
    case FieldKind::Date: {
        if (typeId == QMetaType::QDate || typeId == QMetaType::QDateTime) {
            // The time of a QDateTime is dropped. The year range is checked here because these
            // dates have not been through parseDate, which does it for text; storedDateText relies
            // on it.
            const QDate date = typeId == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            if (!date.isValid() || date < minDate() || date > maxDate())
                mismatch();
            return storedDateText(date);
        }
        if (typeId == QMetaType::QString || typeId == QMetaType::QByteArray) {
            const auto parsed = parseDate(value.toString());
            if (!parsed)
                mismatch();
            return parsed->toString(Qt::ISODate);
        }
        mismatch();
    }
    case FieldKind::YesNo: {
        // Any non-zero number is stored as 1, so -1 and 0.5 both become 1. Text is handled apart
        // because toBool would quietly read an unknown word as false, where the column has to
        // refuse it.
        if (typeId == QMetaType::Bool || isIntegral(typeId) || typeId == QMetaType::Double
            || typeId == QMetaType::Float)
            return toBool(value) ? 1 : 0;
        if (typeId == QMetaType::QString || typeId == QMetaType::QByteArray) {
            const QString text = value.toString().trimmed();
            if (text.compare(u"True", Qt::CaseInsensitive) == 0 || text.compare(u"Yes", Qt::CaseInsensitive) == 0)
                return 1;
            if (text.compare(u"False", Qt::CaseInsensitive) == 0 || text.compare(u"No", Qt::CaseInsensitive) == 0)
                return 0;
            const auto parsed = parseNumber(text);
            if (!parsed)
                mismatch();
            return *parsed != 0 ? 1 : 0;
        }
        mismatch();
    }
    case FieldKind::Other:
        break;
    }
    return value;
}

// Stricter than convertForColumn, to which it hands what passes. Blank input is settled first, for
// every kind, so a blank never reaches the number or date parser. A number column refuses a bool,
// which convertForColumn would store as 1 or 0.
QVariant fromInput(const QVariant &input, const ColumnType &type, BlankAs blank)
{
    const int typeId = input.typeId();
    const bool isText = typeId == QMetaType::QString;
    if (input.isNull() || !input.isValid() || (isText && input.toString().trimmed().isEmpty())
        || (typeId == QMetaType::QDate && !input.toDate().isValid()))
        return blank == BlankAs::EmptyText ? QVariant(QStringLiteral("")) : QVariant();

    switch (type.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        // The text is not trimmed, so blanks at its ends are stored and count towards the width.
        return convertForColumn(isText ? input : QVariant(toText(input)), type);
    case FieldKind::Date:
        if (typeId == QMetaType::QDate || typeId == QMetaType::QDateTime || isText)
            return convertForColumn(input, type);
        mismatch();
    case FieldKind::Integer16:
    case FieldKind::Integer32:
    case FieldKind::Real: {
        // A double holds every 32-bit integer exactly, so the fraction test is exact for each
        // number that fits. 2.5 is a mismatch here, while 40000 for a 16-bit column passes this
        // test and then overflows in convertForColumn.
        double number = 0;
        if (isText) {
            const auto parsed = parseNumber(input.toString());
            if (!parsed)
                mismatch();
            number = *parsed;
        } else if (typeId == QMetaType::Double || typeId == QMetaType::Float || isIntegral(typeId)) {
            number = input.toDouble();
        } else {
            mismatch();
        }
        if (type.kind != FieldKind::Real && number != std::floor(number))
            mismatch(); // a whole-number column is not rounded into
        return convertForColumn(number, type);
    }
    case FieldKind::YesNo:
        if (typeId == QMetaType::QDate || typeId == QMetaType::QDateTime)
            mismatch();
        return convertForColumn(input, type);
    case FieldKind::Other:
        break;
    }
    return input;
}

} // namespace Value
