#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

/// The kinds of column the program knows, read from a column's declared type.
enum class FieldKind {
    Text,      ///< VARCHAR(n): text of at most n characters
    Memo,      ///< LONGTEXT: long text
    Integer16, ///< SMALLINT
    Integer32, ///< INTEGER (also auto-numbers)
    Real,      ///< DOUBLE
    Date,      ///< DATE: stored as ISO text yyyy-MM-dd
    YesNo,     ///< BIT: stored as 0 or 1
    Other,     ///< an expression or an unknown declared type: passed through as the engine gives it
};

/// Width a text column reports when it has no declared limit (long text).
inline constexpr int MemoDefinedSize = 536870910;

struct ColumnType {
    FieldKind kind = FieldKind::Other;
    int definedSize = 0; ///< characters for text, bytes for the other kinds
};

namespace Value {

/// Whether a QMetaType id is one of the whole-number types (of any width or sign).
bool isIntegral(int typeId);

/// Maps a declared type such as "VARCHAR(16)", "LONGTEXT", "DATE" to its kind and width.
ColumnType columnType(const char *declaredType);

/// The years a date may have, the same for the date boxes, the date pickers and the database:
/// the years that four digits write.
inline constexpr int MinYear = 1;
inline constexpr int MaxYear = 9999;
QDate minDate(); ///< 0001-01-01
QDate maxDate(); ///< 9999-12-31

/// The one date conversion: what the date boxes accept and what the database converts on write.
/// Accepts year-month-day with "-", "/" or "." (a four-digit year; leading zeros of month and day
/// optional) and 2008年5月1日, within the years above.
std::optional<QDate> parseDate(const QString &text);

/// The program's short date form: the year in four digits, month and day without leading zeros
/// (2008-5-1, 0198-5-1), so that every shown date reads back through parseDate. Empty for a
/// date outside the years above.
QString formatDate(const QDate &date);

/// An SQL expression that renders a stored date column (already quoted) in that short form,
/// for searches that look into a date as the grid shows it.
QString shownDateSql(const QString &quotedColumn);

/// The one number test: what the number boxes accept and what the database converts on write
/// (blanks around the number are allowed; thousands separators are not).
std::optional<double> parseNumber(const QString &text);
bool isNumeric(const QString &text);

/// text with its ASCII letters in lower case and every other character as it is (a server folds
/// unquoted names so; an employee number compares so).
QString asciiLower(const QString &text);

/// The characters of text as a user counts them: a character outside the Basic Multilingual Plane
/// (an emoji, 𠮷) counts once although it takes two UTF-16 units. A lone surrogate counts once.
qsizetype characterCount(const QString &text);

/// The first length characters of text (as characterCount counts them), never half a surrogate
/// pair; text itself when it is not longer.
QString leftWhole(const QString &text, qsizetype length);

/// A value as the windows show it: NULL reads as "", a date in the short date form,
/// a yes/no value as "True" or "False".
QString toText(const QVariant &value);

/// A value read as a 16-bit integer; raises an overflow error rather than wrapping,
/// and a type-mismatch error for text that is not a number. NULL raises a type mismatch too.
qint16 toInt16(const QVariant &value);

/// A value read as a truth value: non-zero numbers and "True"/"true"/"-1" are true.
bool toBool(const QVariant &value);

/// Converts a value written to a column of the given kind the way the engine would; raises
/// type mismatch for text that does not convert, and "field too small" for text longer than
/// the column's width. NULL stays NULL: an invalid QVariant or a null QDate; an empty string is
/// stored as an empty string. The result is what gets bound to the statement.
QVariant convertForColumn(const QVariant &value, const ColumnType &type);

/// What a blank input (nothing but blanks) stores: NULL, or the empty text for the columns that
/// are never NULL.
enum class BlankAs { Null, EmptyText };

/// What a box or a workbook cell holds, converted as the employee form writes it: blank input
/// stores NULL (or ""); a date column takes a date or a text parseDate accepts; a number column a
/// number or a text parseNumber accepts, and a whole-number column only a whole number; a yes/no
/// column a truth value, a number or True/False/Yes/No; a text column the text as it stands (a
/// number or date in the form toText shows). Raises type mismatch, overflow, or "field too small"
/// for text beyond the column's width (nothing is cut). The result is what gets bound.
QVariant fromInput(const QVariant &input, const ColumnType &type, BlankAs blank = BlankAs::Null);

} // namespace Value
