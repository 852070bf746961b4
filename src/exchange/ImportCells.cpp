#include "ImportCells.h"

#include "core/Value.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ImportCells {

namespace {

/// The spreadsheet's day 0, in the way it counts days after February 1900.
const QDate SerialBase(1899, 12, 30);
/// A serial is taken from five digits: 1927-05-18 to 2173-10-14, the dates of working lives.
constexpr int SerialDigits = 5;

DateCell refused(const QString &fault)
{
    return {std::nullopt, false, fault};
}

DateCell fromParts(int year, int month, int day, bool monthOnly)
{
    const QDate date(year, month, day);
    if (!date.isValid() || year < Value::MinYear || year > Value::MaxYear)
        return refused(u"不是有效日期"_s);
    return {date, monthOnly, {}};
}

DateCell fromSerial(qint64 serial)
{
    return {SerialBase.addDays(serial), false, {}};
}

const QString TwoDigitYear = u"的年份只有两位，请写成四位年份"_s;

} // namespace

DateCell readDate(const QString &cell)
{
    // Full-width digits and signs as plain ones, no blanks anywhere.
    QString text;
    for (const QChar c : cell.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace())
            text.append(c);
    if (const auto date = Value::parseDate(text))
        return {*date, false, {}};

    static const QRegularExpression yearMonth(uR"(^([0-9]{4})([-/.])([0-9]{1,2})$|^([0-9]{4})年([0-9]{1,2})月$)"_s);
    static const QRegularExpression digitsOnly(uR"(^[0-9]+$)"_s);
    static const QRegularExpression shortYear(uR"(^[0-9]{2}([-/.][0-9]{1,2}([-/.][0-9]{1,2})?|年[0-9]{1,2}月([0-9]{1,2}日)?)$)"_s);
    if (const auto m = yearMonth.match(text); m.hasMatch()) {
        const bool chinese = m.capturedLength(4) > 0;
        return fromParts(m.captured(chinese ? 4 : 1).toInt(), m.captured(chinese ? 5 : 3).toInt(), 1, true);
    }
    if (digitsOnly.match(text).hasMatch()) {
        if (text.size() == 8)
            return fromParts(text.left(4).toInt(), text.mid(4, 2).toInt(), text.right(2).toInt(), false);
        if (text.size() == SerialDigits)
            return fromSerial(text.toLongLong());
        if (text.size() == 4)
            return refused(u"只有年份，没有月份"_s);
        if (text.size() == 6)
            return refused(TwoDigitYear);
        return refused(u"不是有效日期"_s);
    }
    if (shortYear.match(text).hasMatch())
        return refused(TwoDigitYear);
    return refused(u"不是有效日期"_s);
}

DateCell readDateNumber(double value, const QString &digits)
{
    if (!std::isfinite(value) || value <= 0)
        return refused(u"不是有效日期"_s);
    // A whole number is a date only as eight digits: a serial is shown as a date by the
    // spreadsheet unless the clerk chose otherwise, and then what is seen is no date.
    if (value == std::floor(value))
        return digits.size() == 8 ? readDate(digits) : refused(u"不是有效日期"_s);
    // A year and a month typed as a number: 1950.3 or 1950.12.
    static const QRegularExpression yearMonth(uR"(^([0-9]{4})\.([0-9]{1,2})$)"_s);
    const auto m = yearMonth.match(digits);
    if (!m.hasMatch())
        return refused(u"不是有效日期"_s);
    if (m.captured(2) == u"1")
        return refused(u"在表格中存为数字，无法分辨是1月还是10月，请把该列设为文本格式后重新填写"_s);
    return fromParts(m.captured(1).toInt(), m.captured(2).toInt(), 1, true);
}

QString withoutAgeUnit(const QString &text)
{
    static const QRegularExpression withUnit(uR"(^\s*([+-]?[0-9]+)\s*(岁|周岁)\s*$)"_s);
    const auto m = withUnit.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

} // namespace ImportCells
