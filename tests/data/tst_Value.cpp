/*
 * Pins down how typed text, QVariant values and declared column types are turned into one another
 * by the functions of Value. Apart from formatDate() and toTextAndBool(), each test is a pair: the
 * _data slot fills a table, and Qt Test then runs the slot of the same base name once per row. A
 * row holds an input and either the expected result or a sign of refusal, which is an invalid
 * date, a false flag or an error number other than 0. No state is kept from one row to the next,
 * so their order does not matter.
 */
#include "ErrorOf.h"
#include "support/TestMain.h"

#include "core/Value.h"

#include <QtTest>

// Makes FieldKind known to the meta-type system, through which addColumn<FieldKind>() and QFETCH
// check the type of a table cell. The macro has to stand at global scope.
Q_DECLARE_METATYPE(FieldKind)

class tst_Value : public QObject {
    Q_OBJECT
private slots:
    void columnType_data();
    void columnType();
    void parseDate_data();
    void parseDate();
    void formatDate();
    void parseNumber_data();
    void parseNumber();
    void toInt16_data();
    void toInt16();
    void toTextAndBool();
    void convertForColumn_data();
    void convertForColumn();
    void fromInput_data();
    void fromInput();
    void charactersCounted_data();
    void charactersCounted();
};

// For a VARCHAR the size is the number in parentheses; the other kinds have a fixed size that does
// not come from the declaration.
void tst_Value::columnType_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("varchar") << QByteArray("VARCHAR(16)") << FieldKind::Text << 16;
    // Neither the letter case nor blanks inside the parentheses matter: "varchar( 60 )" still
    // gives Text with size 60.
    QTest::newRow("varchar lower case") << QByteArray("varchar( 60 )") << FieldKind::Text << 60;
    QTest::newRow("long text") << QByteArray("LONGTEXT") << FieldKind::Memo << MemoDefinedSize;
    QTest::newRow("smallint") << QByteArray("SMALLINT") << FieldKind::Integer16 << 2;
    QTest::newRow("integer") << QByteArray("INTEGER") << FieldKind::Integer32 << 4;
    QTest::newRow("date") << QByteArray("DATE") << FieldKind::Date << 8;
    QTest::newRow("bit") << QByteArray("BIT") << FieldKind::YesNo << 2;
    // A null QByteArray stands for a result column without a declared type, such as a computed
    // expression.
    QTest::newRow("expression") << QByteArray() << FieldKind::Other << 0;
}

void tst_Value::columnType()
{
    QFETCH(QByteArray, declared);
    QFETCH(FieldKind, kind);
    QFETCH(int, size);
    // constData() of a null QByteArray points to an empty string and is never nullptr, so the null
    // has to be passed on explicitly for the "expression" row to test what it means to.
    const ColumnType type = Value::columnType(declared.isNull() ? nullptr : declared.constData());
    QCOMPARE(type.kind, kind);
    QCOMPARE(type.definedSize, size);
}

void tst_Value::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: refused
    QTest::newRow("short form") << u"2008-5-1"_s << QDate(2008, 5, 1);
    QTest::newRow("leading zeros") << u"2008-05-01"_s << QDate(2008, 5, 1);
    QTest::newRow("slashes") << u"2008/12/31"_s << QDate(2008, 12, 31);
    QTest::newRow("dots") << u"2008.5.1"_s << QDate(2008, 5, 1);
    QTest::newRow("chinese") << u"2008年5月1日"_s << QDate(2008, 5, 1);
    QTest::newRow("blanks around") << u"  2008-5-1 "_s << QDate(2008, 5, 1);
    QTest::newRow("leap day") << u"2008-2-29"_s << QDate(2008, 2, 29);
    QTest::newRow("no leap day") << u"2007-2-29"_s << QDate();
    QTest::newRow("month 13") << u"2008-13-45"_s << QDate();
    QTest::newRow("february 30") << u"2008-2-30"_s << QDate();
    QTest::newRow("day 0") << u"2008-5-0"_s << QDate();
    // The separator has to be the same in both places: "2008/12/31" is read, "2008-5/1" is not.
    QTest::newRow("mixed separators") << u"2008-5/1"_s << QDate();
    QTest::newRow("two-digit year") << u"08-5-1"_s << QDate();
    QTest::newRow("no day") << u"2008-5"_s << QDate();
    QTest::newRow("trailing text") << u"2008-5-1x"_s << QDate();
    QTest::newRow("three-digit month") << u"2008-005-1"_s << QDate();
    QTest::newRow("empty") << QString() << QDate();
    QTest::newRow("word") << u"明天"_s << QDate();
    // The year takes exactly four digits, while month and day take one or two. So "0198-05-01" is
    // the year 198, but "198-5-1" and "10000-1-1" further down are refused.
    QTest::newRow("year below 1000") << u"0198-05-01"_s << QDate(198, 5, 1);
    QTest::newRow("first day of the range") << u"0001-1-1"_s << QDate(1, 1, 1);
    QTest::newRow("last day of the range") << u"9999-12-31"_s << QDate(9999, 12, 31);
    QTest::newRow("year 0") << u"0000-12-31"_s << QDate();
    QTest::newRow("three-digit year") << u"198-5-1"_s << QDate();
    QTest::newRow("five-digit year") << u"10000-1-1"_s << QDate();
}

void tst_Value::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto parsed = Value::parseDate(text);
    // An invalid QDate in the table means that parseDate() has to return an empty optional.
    // Comparing the two flags first catches both a date wrongly refused and one wrongly accepted,
    // and it keeps the dereference below valid.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed)
        QCOMPARE(*parsed, expected);
}

// Shows that month and day are written without leading zeros, and that the text form, parseDate()
// and the column conversion agree over the whole range of years.
void tst_Value::formatDate()
{
    QCOMPARE(Value::formatDate(QDate(2008, 5, 1)), u"2008-5-1"_s);
    QCOMPARE(Value::formatDate(QDate(2019, 12, 31)), u"2019-12-31"_s);
    // An invalid date becomes an empty text and raises nothing.
    QCOMPARE(Value::formatDate(QDate()), QString());
    // The year always in four digits, so that a year below 1000 reads back.
    QCOMPARE(Value::formatDate(QDate(198, 5, 1)), u"0198-5-1"_s);
    QCOMPARE(Value::formatDate(QDate(1, 1, 1)), u"0001-1-1"_s);
    QCOMPARE(Value::formatDate(QDate(999, 12, 31)), u"0999-12-31"_s);
    // Outside the one range of years nothing is shown (nothing could be typed back).
    QCOMPARE(Value::formatDate(QDate(10000, 1, 1)), QString());
    QCOMPARE(Value::formatDate(QDate(-5, 1, 1)), QString());
    QCOMPARE(Value::minDate(), QDate(Value::MinYear, 1, 1));
    QCOMPARE(Value::maxDate(), QDate(Value::MaxYear, 12, 31));
    // What the pickers show is what the boxes and the database accept, across the whole range.
    for (const QDate date : {QDate(1950, 1, 9), QDate(2000, 2, 29), QDate(2031, 10, 10), QDate(198, 5, 1),
                             QDate(500, 1, 1), Value::minDate(), Value::maxDate()}) {
        // The round trip has to be exact: the year 198 is written as "0198-5-1" and read back as
        // the same date. Without the padding it would be "198-5-1", which parseDate() refuses.
        QCOMPARE(Value::parseDate(Value::formatDate(date)), std::optional<QDate>(date));
        // The column holds the ISO form, not the shown one: 1950-1-9 goes in and 1950-01-09 comes
        // out. Qt's own formatting serves as the independent expectation.
        QCOMPARE(Value::convertForColumn(Value::formatDate(date), {FieldKind::Date, 8}).toString(),
                 date.toString(Qt::ISODate));
    }
    // QDate itself accepts the years 10000 and -1, so the refusal has to come from the range check
    // of the conversion. It raises an error here, where formatDate() merely returns an empty text.
    QCOMPARE(errorOf([] { Value::convertForColumn(QDate(10000, 1, 1), {FieldKind::Date, 8}); }), long(ErrTypeMismatch));
    QCOMPARE(errorOf([] { Value::convertForColumn(QDate(-1, 12, 31), {FieldKind::Date, 8}); }),
             long(ErrTypeMismatch));
}

// The value column counts only where numeric is true; the 0.0 in the refused rows is a filler that
// is not compared.
void tst_Value::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << u"42"_s << true << 42.0;
    QTest::newRow("blanks, sign, fraction") << u" -3.25 "_s << true << -3.25;
    QTest::newRow("plus") << u"+7"_s << true << 7.0;
    QTest::newRow("leading point") << u".5"_s << true << 0.5;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("blanks") << u"   "_s << false << 0.0;
    // A thousands separator is refused as a whole. Reading only up to the comma would turn "1,000"
    // into 1.
    QTest::newRow("thousands") << u"1,000"_s << false << 0.0;
    QTest::newRow("exponent") << u"1e3"_s << false << 0.0;
    QTest::newRow("two points") << u"1.2.3"_s << false << 0.0;
    QTest::newRow("sign only") << u"-"_s << false << 0.0;
    QTest::newRow("inner blank") << u"1 2"_s << false << 0.0;
    // Only ASCII digits count. QChar::isDigit() is true for full-width digits as well, so it would
    // be too generous a test for them.
    QTest::newRow("full-width digits") << u"１２"_s << false << 0.0;
}

void tst_Value::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, value);
    // isNumeric() and parseNumber() are held to the same flag, so a caller may ask the first and
    // rely on the second.
    QCOMPARE(Value::isNumeric(text), numeric);
    const auto parsed = Value::parseNumber(text);
    QCOMPARE(parsed.has_value(), numeric);
    if (parsed)
        QCOMPARE(*parsed, value);
}

// An error of 0 means that the call must not raise; otherwise the expected value is a filler. The
// accepted range is that of a signed 16-bit number, -32768 to 32767, tested on and just beyond
// both ends.
void tst_Value::toInt16_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<long>("error");
    QTest::newRow("largest") << QVariant(32767) << 32767 << 0L;
    QTest::newRow("smallest") << QVariant(-32768) << -32768 << 0L;
    QTest::newRow("one too many") << QVariant(32768) << 0 << long(ErrOverflow);
    QTest::newRow("one too few") << QVariant(-32769) << 0 << long(ErrOverflow);
    // 2^40 has zeros in all of its low 32 bits, so a plain narrowing cast would return 0 instead
    // of reporting the overflow.
    QTest::newRow("huge") << QVariant(qlonglong(1) << 40) << 0 << long(ErrOverflow);
    QTest::newRow("numeric text") << QVariant(u" 12 "_s) << 12 << 0L;
    QTest::newRow("text too big") << QVariant(u"40000"_s) << 0 << long(ErrOverflow);
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Truncation would give 3
    // for the second, and rounding halves up would give 3 for the first.
    QTest::newRow("half rounds to even") << QVariant(2.5) << 2 << 0L;
    QTest::newRow("half rounds up to even") << QVariant(3.5) << 4 << 0L;
    QTest::newRow("word") << QVariant(u"abc"_s) << 0 << long(ErrTypeMismatch);
    QTest::newRow("empty text") << QVariant(QString()) << 0 << long(ErrTypeMismatch);
    // Null is a type mismatch here, not a 0. The column conversion further down lets a null
    // through instead.
    QTest::newRow("null") << QVariant() << 0 << long(ErrTypeMismatch);
}

void tst_Value::toInt16()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QFETCH(long, error);
    qint16 result = 0;
    // The lambda captures result by reference so that the value outlives the call. If toInt16()
    // raises, result keeps its 0, which is why it is compared only when no error is expected.
    QCOMPARE(errorOf([&] { result = Value::toInt16(value); }), error);
    if (!error)
        QCOMPARE(int(result), expected);
}

void tst_Value::toTextAndBool()
{
    // Null becomes an empty text, so it can be joined to other text without a check beforehand.
    QCOMPARE(Value::toText(QVariant()), QString());
    QCOMPARE(u"a"_s + Value::toText(QVariant()), u"a"_s);
    QCOMPARE(Value::toText(QDate(2008, 5, 1)), u"2008-5-1"_s);
    QCOMPARE(Value::toText(true), u"True"_s);
    QCOMPARE(Value::toText(12), u"12"_s);
    QCOMPARE(Value::toText(2.5), u"2.5"_s);

    QVERIFY(Value::toBool(1));
    // -1 counts as true both as a number and as text, and null counts as false instead of raising
    // an error.
    QVERIFY(Value::toBool(-1));
    QVERIFY(Value::toBool(u"True"_s));
    QVERIFY(Value::toBool(u"-1"_s));
    QVERIFY(!Value::toBool(0));
    QVERIFY(!Value::toBool(u"False"_s));
    QVERIFY(!Value::toBool(QVariant()));
}

// Covers strict conversion to what a column stores: a value that does not fit raises an error, and
// a null passes through. The expected value of a row with an error is not compared.
void tst_Value::convertForColumn_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<long>("error");
    const QVariant none;
    QTest::newRow("text at width") << QByteArray("VARCHAR(4)") << QVariant(u"abcd"_s) << QVariant(u"abcd"_s) << 0L;
    // A text that is too long is refused with ErrFieldTooSmall, not cut to the width.
    QTest::newRow("text over width") << QByteArray("VARCHAR(4)") << QVariant(u"abcde"_s) << none << long(ErrFieldTooSmall);
    QTest::newRow("chinese at width") << QByteArray("VARCHAR(4)") << QVariant(u"人事档案"_s) << QVariant(u"人事档案"_s) << 0L;
    QTest::newRow("chinese over width") << QByteArray("VARCHAR(4)") << QVariant(u"人事档案表"_s) << none << long(ErrFieldTooSmall);
    // The width counts characters, not UTF-16 units. Four emoji are eight units in a QString, yet
    // they fit VARCHAR(4); a check on QString::size() would refuse them.
    QTest::newRow("emoji at width") << QByteArray("VARCHAR(4)") << QVariant(u"😀😀😀😀"_s) << QVariant(u"😀😀😀😀"_s) << 0L;
    QTest::newRow("emoji over width") << QByteArray("VARCHAR(4)") << QVariant(u"😀😀😀😀😀"_s) << none << long(ErrFieldTooSmall);
    QTest::newRow("Extension B at width") << QByteArray("VARCHAR(2)") << QVariant(u"𠮷𠮷"_s) << QVariant(u"𠮷𠮷"_s) << 0L;
    QTest::newRow("Extension B over width") << QByteArray("VARCHAR(2)") << QVariant(u"𠮷野家"_s) << none << long(ErrFieldTooSmall);
    QTest::newRow("number into text") << QByteArray("VARCHAR(4)") << QVariant(12) << QVariant(u"12"_s) << 0L;
    QTest::newRow("long text") << QByteArray("LONGTEXT") << QVariant(QString(100000, u'长')) << QVariant(QString(100000, u'长')) << 0L;
    QTest::newRow("text to smallint") << QByteArray("SMALLINT") << QVariant(u" 12 "_s) << QVariant(12) << 0L;
    QTest::newRow("word to smallint") << QByteArray("SMALLINT") << QVariant(u"十二"_s) << none << long(ErrTypeMismatch);
    // An empty text is not a null: for a number column it is refused, while the "null stays null"
    // row passes.
    QTest::newRow("empty to smallint") << QByteArray("SMALLINT") << QVariant(QString()) << none << long(ErrTypeMismatch);
    QTest::newRow("smallint overflow") << QByteArray("SMALLINT") << QVariant(u"32768"_s) << none << long(ErrOverflow);
    QTest::newRow("integer beyond smallint") << QByteArray("INTEGER") << QVariant(u"32768"_s) << QVariant(qlonglong(32768)) << 0L;
    // Dates are stored as ISO text with padded month and day, whether they arrive as text or as a
    // QDate.
    QTest::newRow("text to date") << QByteArray("DATE") << QVariant(u"2008-5-1"_s) << QVariant(u"2008-05-01"_s) << 0L;
    QTest::newRow("chinese date") << QByteArray("DATE") << QVariant(u"2008年12月1日"_s) << QVariant(u"2008-12-01"_s) << 0L;
    QTest::newRow("date value") << QByteArray("DATE") << QVariant(QDate(1999, 1, 2)) << QVariant(u"1999-01-02"_s) << 0L;
    QTest::newRow("first date") << QByteArray("DATE") << QVariant(QDate(1, 1, 1)) << QVariant(u"0001-01-01"_s) << 0L;
    QTest::newRow("year below 1000") << QByteArray("DATE") << QVariant(QDate(987, 10, 30)) << QVariant(u"0987-10-30"_s) << 0L;
    QTest::newRow("last date") << QByteArray("DATE") << QVariant(QDate(9999, 12, 31)) << QVariant(u"9999-12-31"_s) << 0L;
    QTest::newRow("impossible date") << QByteArray("DATE") << QVariant(u"2008-2-30"_s) << none << long(ErrTypeMismatch);
    QTest::newRow("number to date") << QByteArray("DATE") << QVariant(5) << none << long(ErrTypeMismatch);
    // A BIT column gets 1 or 0, although toBool() also takes -1 as true.
    QTest::newRow("true to bit") << QByteArray("BIT") << QVariant(true) << QVariant(1) << 0L;
    QTest::newRow("index to bit") << QByteArray("BIT") << QVariant(u"1"_s) << QVariant(1) << 0L;
    QTest::newRow("False to bit") << QByteArray("BIT") << QVariant(u"False"_s) << QVariant(0) << 0L;
    QTest::newRow("word to bit") << QByteArray("BIT") << QVariant(u"也许"_s) << none << long(ErrTypeMismatch);
    QTest::newRow("null stays null") << QByteArray("SMALLINT") << none << none << 0L;
    // In Qt 6 a QVariant that holds an invalid QDate does not report isNull(), so the conversion
    // has to turn it into a real null itself.
    QTest::newRow("null date stays null") << QByteArray("DATE") << QVariant(QDate()) << none << 0L;
}

void tst_Value::convertForColumn()
{
    QFETCH(QByteArray, declared);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QFETCH(long, error);
    QVariant result;
    QCOMPARE(errorOf([&] { result = Value::convertForColumn(value, Value::columnType(declared.constData())); }), error);
    if (!error) {
        // toString() gives an empty string for null and for empty text alike, so the two are told
        // apart here before the texts are compared.
        QCOMPARE(result.isNull(), expected.isNull());
        QCOMPARE(result.toString(), expected.toString());
    }
}

// Covers values from outside, such as typed text or table cells. Compared with convertForColumn(),
// blanks have a meaning of their own here, and some values are refused that would otherwise be
// converted.
void tst_Value::fromInput_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("blankAsEmpty");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<long>("error");
    const QVariant none;
    // Blanks are kept as soon as there is other text between them; only a text made up of blanks
    // alone is treated as missing.
    QTest::newRow("text as it stands") << QByteArray("VARCHAR(8)") << QVariant(u"  张三 "_s) << false << QVariant(u"  张三 "_s) << 0L;
    QTest::newRow("blank text is null") << QByteArray("VARCHAR(8)") << QVariant(u"   "_s) << false << none << 0L;
    QTest::newRow("blank never-null text") << QByteArray("VARCHAR(8)") << QVariant(u" "_s) << true << QVariant(u""_s) << 0L;
    // With blankAsEmpty a null is turned into empty text too, so a column that must not hold NULL
    // never receives one.
    QTest::newRow("empty cell never-null") << QByteArray("VARCHAR(8)") << none << true << QVariant(u""_s) << 0L;
    QTest::newRow("text over width, not cut") << QByteArray("VARCHAR(2)") << QVariant(u"张三丰"_s) << false << none << long(ErrFieldTooSmall);
    // A whole number arriving as a double is written as plain digits, without a decimal point or
    // an exponent.
    QTest::newRow("number cell into text") << QByteArray("VARCHAR(8)") << QVariant(100000.0) << false << QVariant(u"100000"_s) << 0L;
    QTest::newRow("date cell into text") << QByteArray("VARCHAR(10)") << QVariant(QDate(2008, 5, 1)) << false << QVariant(u"2008-5-1"_s) << 0L;
    QTest::newRow("date cell") << QByteArray("DATE") << QVariant(QDate(2008, 5, 1)) << false << QVariant(u"2008-05-01"_s) << 0L;
    // The time of day is dropped; the column takes the date alone.
    QTest::newRow("date with time") << QByteArray("DATE") << QVariant(QDateTime(QDate(2008, 5, 1), QTime(9, 0))) << false << QVariant(u"2008-05-01"_s) << 0L;
    QTest::newRow("date as the boxes take it") << QByteArray("DATE") << QVariant(u"2008/5/1"_s) << false << QVariant(u"2008-05-01"_s) << 0L;
    QTest::newRow("date the boxes refuse") << QByteArray("DATE") << QVariant(u"2008-13-45"_s) << false << none << long(ErrTypeMismatch);
    QTest::newRow("plain number is no date") << QByteArray("DATE") << QVariant(39569.0) << false << none << long(ErrTypeMismatch);
    QTest::newRow("number cell") << QByteArray("SMALLINT") << QVariant(45.0) << false << QVariant(45) << 0L;
    QTest::newRow("number text trimmed") << QByteArray("SMALLINT") << QVariant(u" 45 "_s) << false << QVariant(45) << 0L;
    // A fraction is refused for a whole-number column. This is stricter than toInt16(), which
    // would round 4.5 to 4.
    QTest::newRow("not whole") << QByteArray("SMALLINT") << QVariant(4.5) << false << none << long(ErrTypeMismatch);
    QTest::newRow("not a number") << QByteArray("SMALLINT") << QVariant(u"abc"_s) << false << none << long(ErrTypeMismatch);
    QTest::newRow("beyond the column") << QByteArray("SMALLINT") << QVariant(40000.0) << false << none << long(ErrOverflow);
    // A bool converts to a number without trouble in QVariant, so it has to be turned away
    // explicitly.
    QTest::newRow("truth value is no number") << QByteArray("SMALLINT") << QVariant(true) << false << none << long(ErrTypeMismatch);
    QTest::newRow("real keeps fraction") << QByteArray("DOUBLE") << QVariant(u"2.5"_s) << false << QVariant(2.5) << 0L;
    QTest::newRow("truth value") << QByteArray("BIT") << QVariant(true) << false << QVariant(1) << 0L;
    QTest::newRow("yes/no word") << QByteArray("BIT") << QVariant(u"No"_s) << false << QVariant(0) << 0L;
    QTest::newRow("date is no truth value") << QByteArray("BIT") << QVariant(QDate(2008, 5, 1)) << false << none << long(ErrTypeMismatch);
}

void tst_Value::fromInput()
{
    QFETCH(QByteArray, declared);
    QFETCH(QVariant, value);
    QFETCH(bool, blankAsEmpty);
    QFETCH(QVariant, expected);
    QFETCH(long, error);
    QVariant result;
    // The type is worked out outside errorOf(), so an error number compared below can only come
    // from fromInput().
    const ColumnType type = Value::columnType(declared.constData());
    QCOMPARE(errorOf([&] { result = Value::fromInput(value, type, blankAsEmpty ? Value::BlankAs::EmptyText : Value::BlankAs::Null); }), error);
    if (!error) {
        QCOMPARE(result.isNull(), expected.isNull());
        QCOMPARE(result.toString(), expected.toString());
        // The text alone would not tell an int 45 from a double 45.0, since both read "45", so the
        // type is compared as well. For a null the type is left open: the result is then compared
        // with itself.
        QCOMPARE(result.typeId(), expected.isNull() ? result.typeId() : expected.typeId());
    }
}

// Here length is the limit given to leftWhole(), while count is the number of characters in the
// whole text. The two are independent, so a text may be shorter than its limit.
void tst_Value::charactersCounted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("left");
    const QString emoji20 = u"😀"_s.repeated(20);
    QTest::newRow("empty") << QString() << 3 << 0 << QString();
    QTest::newRow("chinese") << u"汉族人"_s << 2 << 3 << u"汉族"_s;
    QTest::newRow("20 emoji at 20") << emoji20 << 20 << 20 << emoji20;
    // The 21 emoji take 42 UTF-16 units. A cut by units at 20 would leave ten emoji, where twenty
    // are expected.
    QTest::newRow("21 emoji at 20") << emoji20 + u"😀"_s << 20 << 21 << emoji20;
    QTest::newRow("15 emoji at 20") << u"😀"_s.repeated(15) << 20 << 15 << u"😀"_s.repeated(15);
    QTest::newRow("Extension B at 1") << u"𠮷野家"_s << 1 << 3 << u"𠮷"_s;
    // The letter and the pair are two characters but three units. A cut after two units would
    // leave half of the pair behind.
    QTest::newRow("pair after a letter") << u"a𠮷b"_s << 2 << 3 << u"a𠮷"_s;
    QTest::newRow("cut before a pair") << u"ab𠮷"_s << 2 << 3 << u"ab"_s;
    // A high surrogate without its partner counts as one character and must not swallow the letter
    // after it. The text has three characters, and the first two are the surrogate and "a".
    QTest::newRow("lone high surrogate counts once") << QString(QChar(0xD842)) + u"ab"_s << 2 << 3
                                                     << QString(QChar(0xD842)) + u"a"_s;
    // A negative length means no limit, so the text comes back whole.
    QTest::newRow("no limit") << u"𠮷"_s << -1 << 1 << u"𠮷"_s;
}

void tst_Value::charactersCounted()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(int, count);
    QFETCH(QString, left);
    QCOMPARE(Value::characterCount(text), qsizetype(count));
    QCOMPARE(Value::leftWhole(text, length), left);
}

HV_TEST_MAIN(tst_Value)
#include "tst_Value.moc"
