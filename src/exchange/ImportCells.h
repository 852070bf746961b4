#pragma once

#include <QDate>
#include <QString>

#include <optional>

/// How the cells of a clerk's workbook are read where offices write them more freely than the
/// form's boxes take them: dates in the styles offices type, ages with their unit.
namespace ImportCells {

/// A date cell read: the date, or why it is no date. monthOnly when the cell gave a year and
/// a month only, and the date is the 1st of that month.
struct DateCell {
    std::optional<QDate> date;
    bool monthOnly = false;
    QString fault; ///< after the column's name and the quoted cell, e.g. "不是有效日期"
};

/// A date typed as text: 1950-3-7, 1950/3/7, 1950.3.7 (leading zeros optional), 1950年3月7日,
/// 19500307, a year and a month alone (1950.3, 1950-03, 1950/3, 1950年3月), or a date serial
/// of the spreadsheet as five digits. Blanks inside, full-width digits and signs are allowed.
/// A two-digit year and a year alone are refused, as is a date that does not exist.
DateCell readDate(const QString &text);

/// A number in a date column that the spreadsheet did not store as a date: 19500307, or a year
/// and a month (1950.3, 1950.12; 1950.1 is refused, since 1950.10 is stored so too).
/// digits: the number as the spreadsheet stored it.
DateCell readDateNumber(double value, const QString &digits);

/// An age typed with its unit ("75岁", "75 岁", "75周岁") as the number alone; other text as it is.
QString withoutAgeUnit(const QString &text);

} // namespace ImportCells
