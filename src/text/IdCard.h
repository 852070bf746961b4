#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

/// What a 居民身份证号 says: the birth date and the sex it carries, or why it cannot be one.
///
/// Two forms are read: the 18-character number (17 digits, then a check character 0-9 or X,
/// either letter case) and the old 15-digit number (a two-digit birth year of the 1900s, no
/// check character). Blanks around the number are not part of it.
struct IdCard {
    enum class Fault {
        None,
        Length,     ///< neither 18 nor 15 characters
        Characters, ///< something other than digits (and the 18-character form's final X)
        CheckDigit, ///< the final character is not the one the first 17 digits give
        NoSuchDate, ///< the birth date it holds is not a date of the calendar
        FutureDate, ///< the birth date it holds lies after today
    };
    enum class Sex { Male, Female };

    Fault fault = Fault::Length;
    int length = 0;        ///< characters read, without the blanks around them
    bool oldForm = false;  ///< read as the 15-digit form
    QString dateDigits;    ///< the eight birth-date digits (century added for the old form), once the digits and the check character pass
    QString number;        ///< valid only: the 18-character form (X upper-case), the old form converted
    QDate birthDate;       ///< valid only
    Sex sex = Sex::Male;   ///< valid only: odd sequence digit male, even female

    bool isValid() const { return fault == Fault::None; }
    /// "男" or "女", as the sex is written in the records.
    QString sexText() const;
    /// The texts under which this number may be stored: its 18-character form and, when it has
    /// one, its old 15-digit form. Empty when the number is not valid.
    QStringList storedForms() const;

    /// Reads text as of the given day (today by default).
    static IdCard read(const QString &text, const QDate &today = QDate::currentDate());
    /// The check character of the first 17 digits: weights 2^(17-i) mod 11, remainder mapped
    /// onto "10X98765432". digits holds exactly 17 ASCII digits.
    static QChar checkCharacter(QStringView digits);
    /// Whole years from birth to day: a year counts once its birthday has come (a 29 February
    /// birthday comes on 1 March in other years).
    static int ageOn(const QDate &birth, const QDate &day);
};
