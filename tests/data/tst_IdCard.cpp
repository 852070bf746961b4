/*
 * Checks how an ID card number is read, completed and compared with dates. The tables feed text to
 * IdCard::read, with a fixed day in place of the clock, and compare the fault, the normalised
 * number and what is derived from it. Separate tables cover the check character on its own, the
 * forms that storedForms lists for a card, and the age on a given day. Nearly all rows that should
 * fail for their date carry a correct check digit or none, so one fault does not hide another.
 */
#include "support/TestMain.h"

#include "text/IdCard.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// addColumn and QFETCH carry values by their meta-type, so the enum has to be declared before it
// can be a column. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(IdCard::Fault)

namespace {
// Every case is read as of this day, so that "after today" is fixed.
const QDate Today(2026, 12, 22);
} // namespace

class tst_IdCard : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void checkCharacterOfEveryRemainder_data();
    void checkCharacterOfEveryRemainder();
    void storedForms_data();
    void storedForms();
    void ageOn_data();
    void ageOn();
};

void tst_IdCard::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<IdCard::Fault>("fault");
    // Counted without the blanks around the text: the "blanks around" row holds 20 characters and
    // expects 18.
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("number"); // the 18-character form; empty unless valid
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("sex");
    // The birth date as eight digits, with the century added for the old form. It is also filled
    // for NoSuchDate and FutureDate, where birth stays null, and is empty for the other faults.
    QTest::addColumn<QString>("dateDigits");

    using F = IdCard::Fault;
    const QDate none;
    // The weighted sum of the first 17 digits is 167, and 167 mod 11 = 2 calls for X. The 17th
    // digit gives the sex: 2 is even, so 女.
    QTest::newRow("valid, check X") << u"11010519491231002X"_s << F::None << 18 << u"11010519491231002X"_s
                                    << QDate(1949, 12, 31) << u"女"_s << u"19491231"_s;
    QTest::newRow("valid, check x in lower case") << u"11010519491231002x"_s << F::None << 18
                                                  << u"11010519491231002X"_s << QDate(1949, 12, 31) << u"女"_s
                                                  << u"19491231"_s;
    QTest::newRow("valid, male") << u"440301198005010015"_s << F::None << 18 << u"440301198005010015"_s
                                 << QDate(1980, 5, 1) << u"男"_s << u"19800501"_s;
    QTest::newRow("valid, 29 February of a leap year") << u"310115198402290039"_s << F::None << 18
                                                       << u"310115198402290039"_s << QDate(1984, 2, 29) << u"男"_s
                                                       << u"19840229"_s;
    // The limit is inclusive: a birth date equal to Today passes, and the "born tomorrow" row
    // fails one day later.
    QTest::newRow("valid, born today") << u"110105202612220011"_s << F::None << 18 << u"110105202612220011"_s
                                       << Today << u"男"_s << u"20261222"_s;
    QTest::newRow("blanks around") << u" 440301198005010023 "_s << F::None << 18 << u"440301198005010023"_s
                                   << QDate(1980, 5, 1) << u"女"_s << u"19800501"_s;
    // The old form lacks the century and the check character: 110105 + 19 + 491231 + 002, then X
    // worked out from those 17 digits.
    QTest::newRow("old 15-digit form") << u"110105491231002"_s << F::None << 15 << u"11010519491231002X"_s
                                       << QDate(1949, 12, 31) << u"女"_s << u"19491231"_s;
    QTest::newRow("old form, male") << u"440301800501001"_s << F::None << 15 << u"440301198005010015"_s
                                    << QDate(1980, 5, 1) << u"男"_s << u"19800501"_s;

    // The sum is 194, and 194 mod 11 = 7 calls for 5, not 6.
    QTest::newRow("wrong check digit") << u"440301198005010016"_s << F::CheckDigit << 18 << QString() << none
                                       << QString() << QString();
    // X is an allowed character in the last place, so this is a wrong check digit and not a wrong
    // character.
    QTest::newRow("X where a digit belongs") << u"44030119800501001X"_s << F::CheckDigit << 18 << QString()
                                             << none << QString() << QString();
    // Day 01 became 10, which is still a real date, so only the check digit can tell: the sum
    // rises from 194 to 199, which calls for 0 instead of 5.
    QTest::newRow("two digits swapped") << u"440301198005100015"_s << F::CheckDigit << 18 << QString() << none
                                        << QString() << QString();
    QTest::newRow("17 characters") << u"44030119800501001"_s << F::Length << 17 << QString() << none << QString()
                                   << QString();
    QTest::newRow("19 characters") << u"4403011980050100150"_s << F::Length << 19 << QString() << none
                                   << QString() << QString();
    QTest::newRow("16 characters") << u"4403011980050100"_s << F::Length << 16 << QString() << none << QString()
                                   << QString();
    QTest::newRow("empty") << QString() << F::Length << 0 << QString() << none << QString() << QString();
    QTest::newRow("letter in the body") << u"4403011980O5010015"_s << F::Characters << 18 << QString() << none
                                        << QString() << QString();
    QTest::newRow("X in the body") << u"1101051949123100XX"_s << F::Characters << 18 << QString() << none
                                   << QString() << QString();
    QTest::newRow("other letter at the end") << u"44030119800501001A"_s << F::Characters << 18 << QString()
                                             << none << QString() << QString();
    QTest::newRow("blank inside") << u"440301 98005010015"_s << F::Characters << 18 << QString() << none
                                  << QString() << QString();
    // This would be the right check digit in ASCII. QChar::isDigit accepts full-width digits too,
    // so a test by that function alone would let it through.
    QTest::newRow("full-width digit") << u"44030119800501001５"_s << F::Characters << 18 << QString() << none
                                      << QString() << QString();
    // The old form has no check character, so its last place must be a digit as well.
    QTest::newRow("X at the end of the old form") << u"11010549123100X"_s << F::Characters << 15 << QString()
                                                  << none << QString() << QString();
    // The check digit is right (102 mod 11 = 3 calls for 9), which leaves the date as the only
    // fault. 1900 was not a leap year.
    QTest::newRow("19000230") << u"110105190002300019"_s << F::NoSuchDate << 18 << QString() << none
                              << QString() << u"19000230"_s;
    // The two-digit year 00 means 1900. Read as 2000, the date would exist and the row would fail.
    QTest::newRow("old form, 29 February 1900") << u"110105000229001"_s << F::NoSuchDate << 15 << QString()
                                                << none << QString() << u"19000229"_s;
    QTest::newRow("born tomorrow") << u"110105202612230017"_s << F::FutureDate << 18 << QString() << none
                                   << QString() << u"20261223"_s;
    QTest::newRow("born next year") << u"110105202701010016"_s << F::FutureDate << 18 << QString() << none
                                    << QString() << u"20270101"_s;
}

void tst_IdCard::read()
{
    QFETCH(QString, text);
    QFETCH(IdCard::Fault, fault);
    QFETCH(int, length);
    QFETCH(QString, number);
    QFETCH(QDate, birth);
    QFETCH(QString, sex);
    QFETCH(QString, dateDigits);

    const IdCard card = IdCard::read(text, Today);
    QCOMPARE(card.fault, fault);
    QCOMPARE(card.isValid(), fault == IdCard::Fault::None);
    QCOMPARE(card.length, length);
    // Holds for faulty cards too: 15 characters count as the old form even when the text is
    // refused.
    QCOMPARE(card.oldForm, length == 15);
    QCOMPARE(card.number, number);
    QCOMPARE(card.birthDate, birth);
    QCOMPARE(card.dateDigits, dateDigits);
    // The sex is asked of valid cards only; the empty sex in the other rows is never compared.
    if (card.isValid())
        QCOMPARE(card.sexText(), sex);
}

void tst_IdCard::checkCharacterOfEveryRemainder_data()
{
    // One body for each remainder 0..10 of the weighted sum, worked out by hand.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QChar>("check");
    // For a remainder r the character is (12 - r) mod 11, with 10 written as X: 0 gives 1, 2 gives
    // X, 10 gives 2. A single 1 in the body makes the sum equal to the weight of its place.
    QTest::newRow("sum 0") << u"00000000000000000"_s << QChar(u'1');
    QTest::newRow("sum 2") << u"00000000000000001"_s << QChar(u'X');   // last weight 2
    QTest::newRow("sum 4") << u"00000000000000010"_s << QChar(u'8');   // weight 4
    QTest::newRow("sum 8") << u"00000000000000100"_s << QChar(u'4');   // weight 8
    QTest::newRow("sum 5") << u"00000000000001000"_s << QChar(u'7');   // weight 5
    QTest::newRow("sum 10") << u"00000000000010000"_s << QChar(u'2');  // weight 10
    QTest::newRow("sum 9") << u"00000000000100000"_s << QChar(u'3');   // weight 9
    QTest::newRow("sum 7") << u"00000000001000000"_s << QChar(u'5');   // weight 7
    QTest::newRow("sum 3") << u"00000000010000000"_s << QChar(u'9');   // weight 3
    QTest::newRow("sum 6") << u"00000000100000000"_s << QChar(u'6');   // weight 6
    QTest::newRow("sum 1") << u"00000001000000000"_s << QChar(u'0');   // weight 1
    // The only sum above 10, so the only row that needs the reduction: 900 = 81 * 11 + 9. It is
    // also the only one in which the first seven places count.
    QTest::newRow("sum 900 = 9 mod 11") << u"99999999999999999"_s << QChar(u'3'); // the weights add up to 100
}

void tst_IdCard::checkCharacterOfEveryRemainder()
{
    QFETCH(QString, body);
    QFETCH(QChar, check);
    QCOMPARE(IdCard::checkCharacter(body), check);
}

void tst_IdCard::storedForms_data()
{
    QTest::addColumn<QString>("text");
    // The order matters in the comparison: the 18-character form comes first, then the old one if
    // there is one.
    QTest::addColumn<QStringList>("forms");
    QTest::newRow("born in the 1900s") << u"11010519491231002x"_s
                                       << QStringList{u"11010519491231002X"_s, u"110105491231002"_s};
    // Either way of writing a number leads to both forms.
    QTest::newRow("old form") << u"440301800501001"_s << QStringList{u"440301198005010015"_s, u"440301800501001"_s};
    // Shortened, the year would be 26, which the old form reads as 1926.
    QTest::newRow("born in the 2000s: no old form") << u"110105202612220011"_s
                                                    << QStringList{u"110105202612220011"_s};
    QTest::newRow("not valid") << u"440301198005010016"_s << QStringList{};
}

void tst_IdCard::storedForms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, forms);
    QCOMPARE(IdCard::read(text, Today).storedForms(), forms);
}

void tst_IdCard::ageOn_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("age");
    // 2026 - 1980 = 46, less one because 1 May has not come yet.
    QTest::newRow("day before the birthday") << QDate(1980, 5, 1) << QDate(2026, 4, 30) << 45;
    QTest::newRow("on the birthday") << QDate(1980, 5, 1) << QDate(2026, 5, 1) << 46;
    QTest::newRow("end of the year") << QDate(1980, 5, 1) << QDate(2026, 12, 31) << 46;
    // In a year without 29 February the birthday counts from 1 March. QDate::addYears would move
    // it to 28 February and make the age 42 a day early.
    QTest::newRow("29 February, on 28 February") << QDate(1984, 2, 29) << QDate(2026, 2, 28) << 41;
    QTest::newRow("29 February, on 1 March") << QDate(1984, 2, 29) << QDate(2026, 3, 1) << 42;
    QTest::newRow("born today") << QDate(2026, 12, 22) << QDate(2026, 12, 22) << 0;
}

void tst_IdCard::ageOn()
{
    QFETCH(QDate, birth);
    QFETCH(QDate, day);
    QFETCH(int, age);
    QCOMPARE(IdCard::ageOn(birth, day), age);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
HV_TEST_MAIN(tst_IdCard)
#include "tst_IdCard.moc"
