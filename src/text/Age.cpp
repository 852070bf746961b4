#include "text/Age.h"

#include "core/Value.h"

namespace Age {

namespace {

/// The digits at [from, from + count) of text as a number; -1 when any is not a digit.
int digits(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<int> on(const QVariant &birthDate, const QDate &day)
{
    if (birthDate.isNull() || !birthDate.isValid())
        return std::nullopt;
    int year = 0, monthDay = 0;
    if (birthDate.typeId() == QMetaType::QDate || birthDate.typeId() == QMetaType::QDateTime) {
        const QDate date = birthDate.toDate();
        if (!date.isValid())
            return std::nullopt;
        year = date.year();
        monthDay = date.month() * 100 + date.day();
    } else {
        // The stored text as the engine keeps it: yyyy-MM-dd, possibly followed by a time.
        // The stored text as the engine keeps it: yyyy-MM-dd, possibly followed by a time; else
        // a date as the program shows it (2008-5-1).
        const QString text = birthDate.toString();
        const bool stored = text.size() >= 10 && text[4] == u'-' && text[7] == u'-';
        const int month = stored ? digits(text, 5, 2) : -1, dayOfMonth = stored ? digits(text, 8, 2) : -1;
        year = stored ? digits(text, 0, 4) : -1;
        if (year >= 0 && month >= 0 && dayOfMonth >= 0) {
            monthDay = month * 100 + dayOfMonth;
        } else {
            const std::optional<QDate> shown = Value::parseDate(text.trimmed());
            if (!shown)
                return std::nullopt;
            year = shown->year();
            monthDay = shown->month() * 100 + shown->day();
        }
    }
    const int age = day.year() - year - (monthDay > day.month() * 100 + day.day() ? 1 : 0);
    if (age < 0 || age > LargestAge)
        return std::nullopt;
    return age;
}

QString shown(const QVariant &birthDate, const QVariant &storedAge, const QDate &day)
{
    if (const std::optional<int> age = on(birthDate, day))
        return QString::number(*age);
    return storedAge.isNull() ? QString() : storedAge.toString();
}

} // namespace Age
