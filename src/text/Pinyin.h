#pragma once

// Pinyin for Chinese text: the order of a Chinese dictionary and the search by typed pinyin.
// Both are registered on every connection (Connection::open) and used only in queries, never by
// a schema object, so the stock SQLite shell reads and writes the file without them.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>
#include <vector>

namespace Pinyin {

/// The collation that orders text by pinyin (ICU's Chinese collator): Latin letters before Han
/// characters, case ignored at the first level.
inline constexpr char CollationName[] = "PINYIN";
/// The SQL function pinyin_match(value, typed): 1 when the typed letters occur in the value's
/// pinyin, 0 when not, NULL for a NULL value.
inline constexpr char FunctionName[] = "pinyin_match";

/// An ORDER BY term that sorts the expression by pinyin.
QString orderTerm(const QString &expression);

/// The typed text as the matcher takes it: blanks removed, lower case. Empty when nothing but
/// blanks was typed; nullopt when anything but Latin letters was typed.
std::optional<QString> normalizeTyped(QStringView typed);

/// The readings of one character, the common one first; empty for a character without one.
QStringList readings(char32_t character);

/// Whether the typed letters (as normalizeTyped gives them) occur in the pinyin initials of the
/// value (张三丰 -> zsf) or in its full pinyin without tones (zhangsanfeng). A character with
/// several readings matches by any of them; a surname at the start of the value also reads as
/// the surname. Latin letters in the value stand for themselves.
bool matches(QStringView value, QStringView typed);

} // namespace Pinyin
