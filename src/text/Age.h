#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

/// 年龄 as 出生日期 gives it on a day: the rule every place that shows, prints, exports or counts
/// an age goes by (统计分析's bands count by the same rule in SQL).
namespace Age {

/// 年龄 holds at most three digits.
inline constexpr int LargestAge = 999;

/// Whole years on day from a stored 出生日期 (a date, or text that begins yyyy-MM-dd or reads as
/// a date). The birthday counts on its day; someone born on 29 February is a year older on
/// 1 March of a common year. nullopt when the birth date is missing or cannot be read, or gives
/// no age of 0 to LargestAge years (a date after day, a mistyped year): the stored age stands.
std::optional<int> on(const QVariant &birthDate, const QDate &day);

/// The age to show beside a stored 年龄: the one the birth date gives on day, else the stored
/// value as it is (empty for NULL).
QString shown(const QVariant &birthDate, const QVariant &storedAge, const QDate &day);

} // namespace Age
