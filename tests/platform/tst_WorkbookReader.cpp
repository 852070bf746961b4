/*
 * Feeds .xlsx packages to WorkbookReader and compares either the cells it returns or the error it
 * raises. The packages come from libxlsxwriter, from XML fragments that handMade and writeZip put
 * together, or from files damaged on purpose. Good files go through readFirstSheet and dump, which
 * turns a sheet into lines of text; bad or oversized ones go through failureOf, which turns the
 * exception into a value. Two table-driven cases call dateFromSerial and formatKind directly. All
 * cases share one temporary folder, so file names must not clash between cases that still need
 * their files.
 */
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "formats/WorkbookReader.h"
#include "support/HandMadeWorkbook.h"
#include "support/ZipParts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <map>

using namespace Qt::StringLiterals;

namespace {

/// Every cell of a sheet as "A1=value(type)" lines, for exact comparisons.
QStringList dump(const SheetData &sheet)
{
    // Rows and cells keep the order the reader gave them, so a comparison also checks that they
    // are sorted. The type in brackets tells apart values that print alike, such as the number 45
    // and the text 45.
    QStringList out;
    for (const SheetRow &row : sheet.rows)
        for (const auto &[column, value] : row.cells) {
            QString name;
            // Column letters are base 26 without a zero, hence the c - 1 in both places. Column 28
            // gives 27 % 26 = 1, so B, then c = 27 / 26 = 1 gives A in front of it: AB.
            for (int c = column; c > 0; c = (c - 1) / 26)
                name.prepend(QChar(u'A' + (c - 1) % 26));
            QString shown;
            // Dates get a fixed layout. Other types use QVariant's own text, which is why a QTime
            // appears as 18:00:00.000 and a whole double without decimals.
            switch (value.typeId()) {
            case QMetaType::QDate:
                shown = value.toDate().toString(Qt::ISODate);
                break;
            case QMetaType::QDateTime:
                shown = value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
                break;
            default:
                shown = value.toString();
            }
            // The text and the type are filled in by one arg call, so a percent sign followed by a
            // digit inside a cell's text is not taken for a placeholder.
            out << u"%1%2=%3(%4)"_s.arg(name).arg(row.number).arg(shown, QString::fromLatin1(value.typeName()));
        }
    return out;
}

// Returns the error instead of throwing it, so that callers can compare number and description. A
// successful read comes back as number 0 with the text 读取成功, which textsAsHeld uses as an expected
// outcome. Exceptions of other types pass through.
RuntimeError failureOf(const QString &path, const WorkbookReader::Limits &limits = {})
{
    try {
        WorkbookReader::readFirstSheet(path, {}, limits);
    } catch (const RuntimeError &error) {
        return error;
    }
    return RuntimeError(0, u"读取成功"_s);
}

} // namespace

class tst_WorkbookReader : public QObject {
    Q_OBJECT

private slots:
    void writtenByLibxlsxwriter_data();
    void writtenByLibxlsxwriter();
    void handMadeParts_data();
    void handMadeParts();
    void dateSerials_data();
    void dateSerials();
    void formatKinds_data();
    void formatKinds();
    void refused_data();
    void refused();
    void unpackLimit();
    void resources_data();
    void resources();
    void textsAsHeld_data();
    void textsAsHeld();
    void cancelStopsAtOnce();

private:
    // A plain member, not one renewed for each case: refused_data, resources_data and
    // textsAsHeld_data write their files here before the cases that read them run. The folder is
    // deleted with the test object.
    QTemporaryDir m_dir;
};

void tst_WorkbookReader::writtenByLibxlsxwriter_data()
{
    QTest::addColumn<bool>("constantMemory"); // which writes inline strings instead of shared ones
    QTest::addColumn<bool>("zip64");
    QTest::newRow("shared strings") << false << false;
    QTest::newRow("inline strings") << true << false;
    QTest::newRow("Zip64 package") << false << true;
}

// Writes one set of cells in three packagings that must all read alike. libxlsxwriter counts rows
// and columns from 0 and the reader from 1, so the write to 5, 27 comes back as AB6.
void tst_WorkbookReader::writtenByLibxlsxwriter()
{
    QFETCH(bool, constantMemory);
    QFETCH(bool, zip64);
    const QString path = m_dir.filePath(u"lxw.xlsx"_s);
    lxw_workbook_options options;
    // Clears the members not set below, among them a pointer to a temporary folder name, which
    // would otherwise hold an indeterminate value.
    std::memset(&options, 0, sizeof options);
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "员工");
    lxw_format *isoDate = workbook_add_format(book);
    format_set_num_format(isoDate, "yyyy-mm-dd");
    lxw_format *builtinDate = workbook_add_format(book);
    format_set_num_format_index(builtinDate, 14);
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy/m/d h:mm");
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");

    // Rows must be written from top to bottom: in constant memory mode the library writes a row
    // out when a later one starts and can no longer change it.
    worksheet_write_string(sheet, 0, 0, "员工编号", nullptr);
    worksheet_write_string(sheet, 0, 2, "  前后有空格  ", nullptr);
    worksheet_write_string(sheet, 0, 3, "第一行\r\n第二行", nullptr);
    worksheet_write_string(sheet, 0, 4, "A_x0041_&<>\"", nullptr);
    worksheet_write_number(sheet, 1, 0, 45, nullptr);
    worksheet_write_number(sheet, 1, 1, -2.5, money);
    worksheet_write_boolean(sheet, 1, 2, 1, nullptr);
    worksheet_write_boolean(sheet, 1, 3, 0, nullptr);
    lxw_datetime may1 = {2008, 5, 1, 0, 0, 0};
    worksheet_write_datetime(sheet, 2, 0, &may1, isoDate);
    lxw_datetime leap = {2000, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 2, 1, &leap, builtinDate);
    lxw_datetime noon = {2010, 12, 31, 12, 30, 0};
    worksheet_write_datetime(sheet, 2, 2, &noon, dateTime);
    // The library does not calculate. The last argument is stored as the formula's result, and
    // that result is what the reader has to return.
    worksheet_write_formula_num(sheet, 3, 0, "=1+2", nullptr, 3);
    worksheet_write_formula_str(sheet, 3, 1, "=\"甲\"&\"乙\"", nullptr, "甲乙");
    worksheet_write_blank(sheet, 3, 2, money); // formatted, but empty
    worksheet_write_string(sheet, 5, 27, "远处", nullptr);
    // Closing writes the file and frees the book together with its sheets and formats, so none of
    // these pointers may be used afterwards.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    const SheetData data = WorkbookReader::readFirstSheet(path);
    QCOMPARE(data.name, u"员工"_s);
    // B1, never written, and C4, formatted but blank, have no line because a cell without a value
    // gives no entry. A date style at midnight gives a QDate, one with a time a QDateTime, and the
    // money format leaves -2.5 a number.
    const QStringList expected = {
        u"A1=员工编号(QString)"_s,
        u"C1=  前后有空格  (QString)"_s,
        u"D1=第一行\r\n第二行(QString)"_s,
        u"E1=A_x0041_&<>\"(QString)"_s,
        u"A2=45(double)"_s,
        u"B2=-2.5(double)"_s,
        u"C2=true(bool)"_s,
        u"D2=false(bool)"_s,
        u"A3=2008-05-01(QDate)"_s,
        u"B3=2000-02-29(QDate)"_s,
        u"C3=2010-12-31 12:30:00(QDateTime)"_s,
        u"A4=3(double)"_s,
        u"B4=甲乙(QString)"_s,
        u"AB6=远处(QString)"_s,
    };
    QCOMPARE(dump(data), expected);
    QCOMPARE(data.rows.size(), std::size_t(5)); // row 5 holds nothing and is left out
    // The list is indexed by position, not by row number: rows 1 to 4 and 6 hold values, so index
    // 4 is row 6.
    QCOMPARE(data.rows[4].number, 6);
    QCOMPARE(data.rows[4].lastColumn(), 28);
    QCOMPARE(data.rows[0].value(2), QVariant()); // an empty cell between two values
}

// Each row gives XML fragments for handMade and the lines that dump must produce. They cover
// markup the library case does not, such as the 1904 date system, text runs, phonetic readings and
// missing references.
void tst_WorkbookReader::handMadeParts_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QByteArray>("workbookPr");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<QStringList>("expected");

    // A cell's s attribute is an index into cellXfs: 0 is General, 1 the built-in date 14, 2 the
    // custom date 164, 3 the number format 165 and 4 the built-in time 20. The xf under
    // cellStyleXfs must not be counted; if it were, s="3" would reach format 164 and B2 of the
    // second case would turn into a date.
    const QByteArray styles = R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="165" formatCode="0.00&quot;天&quot;"/></numFmts><cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs><cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="20"/></cellXfs>)";

    // Day 0 of this system is 1904-01-01, and serials are 1462 lower than in the 1900 system:
    // 2009-05-01 is 38472 here and 39934 there. C1 holds the same serial without a date style and
    // stays a number.
    QTest::newRow("1904 date system") << QByteArray(R"(<c r="A1" s="1"><v>0</v></c><c r="B1" s="2"><v>38472</v></c><c r="C1"><v>38472</v></c>)")
                                             .prepend(R"(<row r="1">)").append("</row>")
                                      << QByteArray(R"(<workbookPr date1904="1"/>)") << styles << QByteArray()
                                      << QStringList{u"A1=1904-01-01(QDate)"_s, u"B1=2009-05-01(QDate)"_s,
                                                     u"C1=38472(double)"_s};
    // The fraction 0.75 of a day is 18:00. Serial 60 stands for 29 February 1900, a day that never
    // existed, so F2 stays a number although its style is a date, while 59 and 61 become the real
    // days around it.
    QTest::newRow("1900 date system, custom formats")
        << QByteArray(R"(<row r="2"><c r="A2" s="2"><v>39569</v></c><c r="B2" s="3"><v>39569</v></c><c r="C2" s="4"><v>0.75</v></c><c r="D2" s="1"><v>59</v></c><c r="E2" s="1"><v>61</v></c><c r="F2" s="1"><v>60</v></c></row>)")
        << QByteArray() << styles << QByteArray()
        << QStringList{u"A2=2008-05-01(QDate)"_s, u"B2=39569(double)"_s, u"C2=18:00:00.000(QTime)"_s,
                       u"D2=1900-02-28(QDate)"_s, u"E2=1900-03-01(QDate)"_s, u"F2=60(double)"_s};
    // Runs are joined with their blanks kept. A formula gives its stored result, so F1, which has
    // none, is left out. The error value in G1 comes back as text, and the ISO date in H1, being
    // at midnight, as a QDate.
    QTest::newRow("inline strings with runs, booleans, cached formula values")
        << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>张</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 三 </t></r></is></c>)"
                      R"(<c r="B1" t="b"><v>1</v></c><c r="C1" t="b"><f>1=2</f><v>0</v></c>)"
                      R"(<c r="D1" t="str"><f>A1&amp;"!"</f><v>张 三 !</v></c><c r="E1"><f>2*3</f><v>6</v></c>)"
                      R"(<c r="F1"><f>NOW()</f></c><c r="G1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="H1" t="d"><v>2008-05-01T00:00:00</v></c></row>)")
        << QByteArray() << QByteArray() << QByteArray()
        << QStringList{u"A1=张 三 (QString)"_s, u"B1=true(bool)"_s, u"C1=false(bool)"_s, u"D1=张 三 !(QString)"_s,
                       u"E1=6(double)"_s, u"G1=#DIV/0!(QString)"_s, u"H1=2008-05-01(QDate)"_s};
    // Without an r attribute, rows and cells are numbered by position; the empty c element still
    // takes column C, so the next cell is D1. The phonetic reading in rPh is not part of the text.
    // Escapes are decoded in a single pass: _x005F_ becomes an underscore, and the _x0041_ this
    // produces is not decoded again. An empty shared string counts as a value, unlike an empty
    // cell.
    QTest::newRow("shared strings: runs, phonetic reading, escapes; cells without references")
        << QByteArray(R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c/><c t="s"><v>2</v></c></row><row r="4"><c r="B4" t="s"><v>1</v></c></row>)")
        << QByteArray() << QByteArray()
        << QByteArray(R"(<si><r><t>隶属</t></r><r><t>部门</t></r><rPh sb="0" eb="2"><t>リゾク</t></rPh></si><si><t>a_x000D_b_x005F_x0041_</t></si><si><t/></si>)")
        << QStringList{u"A1=隶属部门(QString)"_s, u"B1=a\rb_x0041_(QString)"_s, u"D1=(QString)"_s,
                       u"B4=a\rb_x0041_(QString)"_s};
    // The file lists row 3 before row 1 and B3 before A3; the result must be in ascending order
    // for both.
    QTest::newRow("rows and cells out of order")
        << QByteArray(R"(<row r="3"><c r="B3"><v>2</v></c><c r="A3"><v>1</v></c></row><row r="1"><c r="A1"><v>0</v></c></row>)")
        << QByteArray() << QByteArray() << QByteArray()
        << QStringList{u"A1=0(double)"_s, u"A3=1(double)"_s, u"B3=2(double)"_s};
}

void tst_WorkbookReader::handMadeParts()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(QByteArray, workbookPr);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(QStringList, expected);
    const QString path = m_dir.filePath(u"hand.xlsx"_s);
    // The same file name serves all data rows, since each one writes its package anew before
    // reading it.
    writeZip(path, handMade(sheetData, workbookPr, styles, sharedStrings));
    const SheetData data = WorkbookReader::readFirstSheet(path);
    QCOMPARE(data.name, u"员工"_s); // the first worksheet; the chart sheet before it holds no cells
    QCOMPARE(dump(data), expected);
}

// An invalid QVariant means that the serial is no date. In the 1900 system that holds for 0, for
// the phantom day 60 and for everything past 2958465, the last day of 9999; in the 1904 system 0
// is a valid first day.
void tst_WorkbookReader::dateSerials_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("1900: day 1") << 1.0 << false << QVariant(QDate(1900, 1, 1));
    QTest::newRow("1900: day 59") << 59.0 << false << QVariant(QDate(1900, 2, 28));
    QTest::newRow("1900: phantom 29 February") << 60.0 << false << QVariant();
    QTest::newRow("1900: day 61") << 61.0 << false << QVariant(QDate(1900, 3, 1));
    QTest::newRow("1900: 2008-05-01") << 39569.0 << false << QVariant(QDate(2008, 5, 1));
    QTest::newRow("1900: 9999-12-31") << 2958465.0 << false << QVariant(QDate(9999, 12, 31));
    QTest::newRow("1900: beyond 9999") << 2958466.0 << false << QVariant();
    QTest::newRow("1900: day 0") << 0.0 << false << QVariant();
    QTest::newRow("negative") << -1.0 << true << QVariant();
    QTest::newRow("1904: day 0") << 0.0 << true << QVariant(QDate(1904, 1, 1));
    // The same day as serial 39569 in the 1900 system: 39569 - 1462 = 38107.
    QTest::newRow("1904: 2008-05-01") << 38107.0 << true << QVariant(QDate(2008, 5, 1));
    // A fraction changes the result's type: half a day gives a QDateTime at noon, while whole
    // serials give a QDate.
    QTest::newRow("time of day") << 39569.5 << false << QVariant(QDateTime(QDate(2008, 5, 1), QTime(12, 0)));
    // The missing 0.0000000001 of a day is about 9 microseconds. Rounding carries it to midnight,
    // so the result is the next day and a QDate, not a time just before midnight on 1 May.
    QTest::newRow("a hair before midnight rounds up") << 39569.9999999999 << false << QVariant(QDate(2008, 5, 2));
}

void tst_WorkbookReader::dateSerials()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QVariant, expected);
    QCOMPARE(WorkbookReader::dateFromSerial(serial, date1904), expected);
}

// Most built-in formats come with an empty code, so the id alone has to decide; from 164 on, where
// custom formats begin, the code decides. The kinds are held as int and cast back to the same form
// in formatKinds.
void tst_WorkbookReader::formatKinds_data()
{
    using K = WorkbookReader::FormatKind;
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    QTest::newRow("General") << 0 << QString() << int(K::Number);
    QTest::newRow("built-in 14") << 14 << QString() << int(K::Date);
    QTest::newRow("built-in 20 h:mm") << 20 << QString() << int(K::Time);
    QTest::newRow("built-in 17 mmm-yy") << 17 << QString() << int(K::Date);
    QTest::newRow("built-in 22") << 22 << QString() << int(K::DateTime);
    QTest::newRow("built-in 31 (Chinese date)") << 31 << QString() << int(K::Date);
    QTest::newRow("yyyy-mm-dd") << 164 << u"yyyy-mm-dd"_s << int(K::Date);
    // The letter m means months or minutes depending on its surroundings: alone it makes a date,
    // next to h it makes a time.
    QTest::newRow("mmm") << 164 << u"mmm"_s << int(K::Date);
    QTest::newRow("h:mm AM/PM") << 164 << u"h:mm AM/PM"_s << int(K::Time);
    // Brackets around h mark elapsed hours and still make a time, whereas brackets around a colour
    // or a currency, as in the row further down, must be passed over.
    QTest::newRow("[h]:mm") << 164 << u"[h]:mm"_s << int(K::Time);
    QTest::newRow("m/d/yy h:mm") << 164 << u"m/d/yy h:mm"_s << int(K::DateTime);
    // Letters in quotes or after a backslash are literal text. Without that rule the d and y of
    // "days" would make this a date.
    QTest::newRow("quoted letters") << 164 << u"0.0\"days\""_s << int(K::Number);
    QTest::newRow("escaped letter") << 164 << u"0\\d"_s << int(K::Number);
    QTest::newRow("colour and currency") << 164 << u"[Red][$¥-804]#,##0.00;-0"_s << int(K::Number);
    // The locale prefix in brackets is skipped; the day, month and year letters after it decide.
    QTest::newRow("system long date") << 164 << u"[$-F800]dddd, mmmm dd, yyyy"_s << int(K::Date);
    QTest::newRow("text") << 49 << u"@"_s << int(K::Number);
}

void tst_WorkbookReader::formatKinds()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(int, kind);
    QCOMPARE(int(WorkbookReader::formatKind(id, code)), kind);
}

// Prepares one file for each kind of refusal, then lists the expected errors. The files must exist
// before the cases run, and each has its own name because they are all read later.
void tst_WorkbookReader::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<long>("number");
    QTest::addColumn<QString>("description");

    const QString dir = m_dir.path() + u'/';
    // A text file under a workbook's name.
    {
        QFile f(dir + u"text.xlsx"_s);
        // If a file cannot be prepared, the check leaves this function before a single row has
        // been added.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("员工编号,姓名\nE1,张三\n");
    }
    // A zip that is no workbook (a document of another kind).
    writeZip(dir + u"other.xlsx"_s, {{u"word/document.xml"_s, "<document/>"}});
    // Well-formed zip, malformed sheet.
    writeZip(dir + u"badxml.xlsx"_s, handMade(R"(<row r="1"><c r="A1"><v>1</v></row>)"));
    // A shared string index beyond the table.
    writeZip(dir + u"badindex.xlsx"_s, handMade(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="D2" t="s"><v>1</v></c></row>)", {}, {}, "<si><t>a</t></si>"));
    // An entity declaration inside a part.
    {
        Parts parts = handMade(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&e;</t></is></c></row>)");
        // Inserts a document type with an entity in front of the root element, so that the cell's
        // &e; would be well defined for a parser that accepted the declaration.
        QByteArray &sheet = parts[u"xl/worksheets/data.xml"_s];
        sheet.replace("<worksheet", R"(<!DOCTYPE worksheet [<!ENTITY e "eeeeeeee">]><worksheet)");
        writeZip(dir + u"dtd.xlsx"_s, parts);
    }
    // A workbook part that names no worksheet.
    {
        Parts parts = handMade(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
        // An empty list of relationships: the workbook part still names its sheets, but their ids
        // lead to no part.
        parts[u"xl/_rels/workbook.xml.rels"_s] = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)";
        writeZip(dir + u"nosheet.xlsx"_s, parts);
    }
    // Bytes of the compressed sheet overwritten: the zip's directory is intact.
    {
        Parts parts = handMade(QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)") + QByteArray(5000, 'x')
                               + "</t></is></c></row>");
        writeZip(dir + u"corrupt.xlsx"_s, parts);
        QFile f(dir + u"corrupt.xlsx"_s);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The first match is the name in the entry's local header, which stands before the data;
        // the zip's directory at the end holds a second copy that stays intact. The name has 22
        // characters, so writing from offset 30 begins 8 bytes behind it and changes 30 bytes.
        const qsizetype at = bytes.indexOf("xl/worksheets/data.xml");
        QVERIFY(at > 0);
        for (qsizetype i = at + 30; i < at + 60; ++i)
            bytes[i] = char(0xA5);
        f.seek(0);
        f.write(bytes);
    }
    // A real workbook cut short.
    {
        writeZip(dir + u"whole.xlsx"_s, handMade(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"));
        QFile whole(dir + u"whole.xlsx"_s);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(dir + u"cut.xlsx"_s);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // A zip ends with a directory record of at least 22 bytes. Dropping 40 bytes removes it,
        // so the file can no longer be opened as a zip.
        cut.write(whole.readAll().chopped(40));
    }

    // The messages name the file without its folder. A file that is no zip, or a zip without a
    // workbook, is called no workbook; once the workbook part is found, the message says damaged
    // and names the place.
    QTest::newRow("missing") << dir + u"nowhere.xlsx"_s << long(ErrFileNotFound) << u"文件“nowhere.xlsx”不存在。"_s;
    QTest::newRow("text file") << dir + u"text.xlsx"_s << long(ErrWorkbookFormat)
                               << u"文件“text.xlsx”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s;
    QTest::newRow("zip of another kind") << dir + u"other.xlsx"_s << long(ErrWorkbookFormat)
                                         << u"文件“other.xlsx”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s;
    QTest::newRow("cut short") << dir + u"cut.xlsx"_s << long(ErrWorkbookFormat)
                               << u"文件“cut.xlsx”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s;
    // The c element is never closed. The error appears while A1 is being read, so the message
    // names that cell and not only the part.
    QTest::newRow("malformed sheet") << dir + u"badxml.xlsx"_s << long(ErrWorkbookFormat)
                                     << u"工作簿“badxml.xlsx”已损坏（工作表“员工”单元格A1），未读取任何数据。"_s;
    // The table holds one string, so index 0 in A1 is valid and index 1 in D2 is not. One bad cell
    // refuses the whole workbook, although A1 was readable.
    QTest::newRow("shared string out of range") << dir + u"badindex.xlsx"_s << long(ErrWorkbookFormat)
                                                << u"工作簿“badindex.xlsx”已损坏（工作表“员工”单元格D2），未读取任何数据。"_s;
    QTest::newRow("entity declaration") << dir + u"dtd.xlsx"_s << long(ErrWorkbookFormat)
                                        << u"工作簿“dtd.xlsx”已损坏（xl/worksheets/data.xml），未读取任何数据。"_s;
    QTest::newRow("no worksheet") << dir + u"nosheet.xlsx"_s << long(ErrWorkbookFormat)
                                  << u"工作簿“nosheet.xlsx”已损坏（没有工作表），未读取任何数据。"_s;
    QTest::newRow("compressed bytes damaged") << dir + u"corrupt.xlsx"_s << long(ErrWorkbookFormat)
                                              << u"工作簿“corrupt.xlsx”已损坏（xl/worksheets/data.xml），未读取任何数据。"_s;
}

void tst_WorkbookReader::refused()
{
    QFETCH(QString, file);
    QFETCH(long, number);
    QFETCH(QString, description);
    const RuntimeError error = failureOf(file);
    // The first comparison that fails ends the case, so the description comes first: it says more
    // than the number.
    QCOMPARE(error.description(), description);
    QCOMPARE(error.number(), number);
}

// Covers two ways a part can be too big: one that truly unpacks to 600 MB, and the same part with
// a false size recorded in the zip.
void tst_WorkbookReader::unpackLimit()
{
    // A sheet of 600 MB of blanks packs into well under a megabyte.
    const QString bomb = m_dir.filePath(u"bomb.xlsx"_s);
    {
        Parts parts = handMade(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
        // The small sheet is taken out so that the large one can be added below under the same
        // name.
        parts.erase(u"xl/worksheets/data.xml"_s);
        writeZip(bomb, parts);
        int code = 0;
        zip_t *zip = zip_open(QFile::encodeName(bomb).constData(), 0, &code);
        QVERIFY(zip);
        // The part is generated through a callback instead of being held in memory. libzip asks
        // for the data only in zip_close, so filler has to live until then.
        RepeatedPart filler{{}, " ", {}, zip_uint64_t(600) << 20};
        zip_source_t *source = zip_source_function(zip, &RepeatedPart::callback, &filler);
        const zip_int64_t index = zip_file_add(zip, "xl/worksheets/data.xml", source, 0);
        QVERIFY(index >= 0);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        QCOMPARE(zip_close(zip), 0);
    }
    QVERIFY(QFileInfo(bomb).size() < (4 << 20));
    const QString tooLarge = u"工作簿“bomb.xlsx”解压后超过512 MB，为安全起见未读取任何数据。"_s;
    QElapsedTimer timer;
    timer.start();
    // With the default limits the 600 MB exceed the 512 MB allowed, which gives the error for size
    // and not the one for damage.
    RuntimeError error = failureOf(bomb);
    QCOMPARE(error.description(), tooLarge);
    QCOMPARE(error.number(), long(ErrWorkbookTooLarge));

    // Counted as it unpacks, not only by what the zip declares: with a lower limit the same
    // file is refused once the bytes read pass it.
    WorkbookReader::Limits small;
    small.partBytes = 8 << 20;
    small.totalBytes = 16 << 20;
    // From here on the zip records 1,000 bytes for the sheet, far below both limits, so the
    // recorded size alone raises no objection. The contradiction shows only while unpacking and is
    // reported as damage.
    QVERIFY(lieAboutSizes(bomb, 1000));
    error = failureOf(bomb, small);
    QCOMPARE(error.description(), u"工作簿“bomb.xlsx”已损坏（xl/worksheets/data.xml解压后大于记录的大小），未读取任何数据。"_s);
    QCOMPARE(error.number(), long(ErrWorkbookFormat));
    // Stopped at the declared size, not at the limit: little more than the 1,000 bytes unpacked.
    qint64 furthest = 0;
    try {
        // The callback returns true throughout, so the read is never cancelled, and furthest keeps
        // the highest progress reported. The error itself was checked above and is dropped here.
        WorkbookReader::readFirstSheet(bomb, [&furthest](qint64 done, qint64) {
            furthest = std::max(furthest, done);
            return true;
        });
    } catch (const RuntimeError &) {
    }
    QVERIFY2(furthest < 64 * 1024, qPrintable(QString::number(furthest)));
}

// Each row gives a file, a limit on cells and the message expected. Both files are small on disk
// or simple in form but costly once they are read.
void tst_WorkbookReader::resources_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("cellLimit");
    QTest::addColumn<QString>("description");
    const QString dir = m_dir.path() + u'/';

    // Shared strings padded with 64 MB of blanks inside one text, claiming 500 million strings.
    {
        Parts parts = handMade(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", {}, {}, "<si><t>a</t></si>");
        // Replaces the table made by handMade. The expected message is about the one long text,
        // not about the claimed count of strings. The file has a single cell, so its limit of ten
        // million cells plays no part.
        parts[u"xl/sharedStrings.xml"_s] = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="500000000" uniqueCount="500000000"><si><t>)"
                                          + QByteArray(64 << 20, ' ') + "</t></si></sst>";
        writeZip(dir + u"blanks.xlsx"_s, parts);
    }
    // A sheet of tiny cells: 40,000 rows of 32 cells, past a limit of a million cells.
    {
        QByteArray rows;
        // The cells carry no references, so each is as short as it can be: 40,000 * 32 = 1,280,000
        // cells, and the limit of a million is passed after row 31,250.
        const QByteArray cells = QByteArray("<c><v>1</v></c>").repeated(32);
        for (int r = 1; r <= 40000; ++r)
            rows += "<row>" + cells + "</row>";
        writeZip(dir + u"tiny.xlsx"_s, handMade(rows));
    }
    QTest::newRow("blank-padded shared strings")
        << dir + u"blanks.xlsx"_s << qint64(10'000'000)
        << u"工作簿“blanks.xlsx”的xl/sharedStrings.xml中有一段文本超过1024 KB，单元格容纳不下，为安全起见未读取任何数据。"_s;
    QTest::newRow("a sheet of tiny cells")
        << dir + u"tiny.xlsx"_s << qint64(1'000'000)
        << u"工作簿“tiny.xlsx”的工作表“员工”单元格太多（超过1000000个），为安全起见未读取任何数据。"_s;
}

void tst_WorkbookReader::resources()
{
    QFETCH(QString, file);
    QFETCH(qint64, cellLimit);
    QFETCH(QString, description);
    WorkbookReader::Limits limits;
    limits.cells = cellLimit;
    const RuntimeError error = failureOf(file, limits);
    QCOMPARE(error.description(), description);
    QCOMPARE(error.number(), long(ErrWorkbookTooLarge));
}

void tst_WorkbookReader::textsAsHeld_data()
{
    // Text is counted in the characters the program holds, not in the bytes of the file: ASCII
    // takes twice its bytes in memory, Chinese two thirds.
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("heldLimit");
    QTest::addColumn<QString>("outcome"); ///< the refusal, or "读取成功"
    const QString dir = m_dir.path() + u'/';
    // Builds rows from number 2 on, each with the text inline in column A, which is why the
    // message for the single cell that is too long names A2.
    const auto column = [](const QByteArray &text, int rows) {
        QByteArray out;
        for (int r = 2; r < rows + 2; ++r)
            out += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                   + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        return out;
    };
    // Returns the path so that a file can be written in the middle of a row's definition.
    const auto write = [&](const QString &name, const Parts &parts) {
        writeZip(dir + name, parts);
        return dir + name;
    };
    // High enough that the total plays no part in the first two rows; there the limit of 32,767
    // characters for a single cell decides.
    const qint64 big = 32'000'000;
    QTest::newRow("a cell of 32,767 characters")
        << write(u"most.xlsx"_s, handMade(column(QByteArray("a").repeated(32'767), 1))) << big << u"读取成功"_s;
    QTest::newRow("a cell of 32,768 characters")
        << write(u"long.xlsx"_s, handMade(column(QByteArray("a").repeated(32'768), 1))) << big
        << u"工作簿“long.xlsx”的工作表“员工”单元格A2有32768个字符，超过任何一列能保存的32767个字符，未读取任何数据。"_s;
    // 100 * 1,000 = 100,000 characters, twice the limit, although no single cell is too long.
    QTest::newRow("100 cells of 1,000 ASCII characters, limit 50,000")
        << write(u"ascii.xlsx"_s, handMade(column(QByteArray("a").repeated(1000), 100))) << qint64(50'000)
        << u"工作簿“ascii.xlsx”中的文字太多（超过50000个字符），为安全起见未读取任何数据。"_s;
    // 100 * 400 = 40,000 characters stay below 50,000, while a count of the file's 120,000 bytes
    // would refuse them.
    QTest::newRow("100 cells of 400 Chinese characters (120,000 bytes), limit 50,000")
        << write(u"chinese.xlsx"_s, handMade(column(u"长"_s.repeated(400).toUtf8(), 100))) << qint64(50'000)
        << u"读取成功"_s;
    // One shared string shown in 100 cells: an import would store it 100 times.
    QByteArray shared;
    for (int r = 2; r < 102; ++r)
        shared += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"s\"><v>0</v></c></row>";
    // The table holds only 1,000 characters, but each of the 100 cells counts them again, which
    // makes 100,000.
    QTest::newRow("a shared string of 1,000 characters in 100 cells, limit 50,000")
        << write(u"shared.xlsx"_s, handMade(shared, {}, {}, "<si><t>" + QByteArray("a").repeated(1000) + "</t></si>"))
        << qint64(50'000) << u"工作簿“shared.xlsx”中的文字太多（超过50000个字符），为安全起见未读取任何数据。"_s;
    // Strings that no cell uses count as well: the table alone holds 60 * 1,000 characters.
    QTest::newRow("shared strings of 60,000 characters, none shown, limit 50,000")
        << write(u"strings.xlsx"_s, handMade(column("a", 1), {}, {}, ("<si><t>" + QByteArray("a").repeated(1000) + "</t></si>").repeated(60)))
        << qint64(50'000) << u"工作簿“strings.xlsx”中的文字太多（超过50000个字符），为安全起见未读取任何数据。"_s;
}

// Comparing the description is enough, since failureOf gives a success a text of its own. Limits
// other than the one set here keep their defaults.
void tst_WorkbookReader::textsAsHeld()
{
    QFETCH(QString, file);
    QFETCH(qint64, heldLimit);
    QFETCH(QString, outcome);
    WorkbookReader::Limits limits;
    limits.heldCharacters = heldLimit;
    QCOMPARE(failureOf(file, limits).description(), outcome);
}

// Says no at the first report past a quarter of the work, then checks that the reader raised the
// cancel error, did not call again and had not gone far beyond that point.
void tst_WorkbookReader::cancelStopsAtOnce()
{
    // 4 MB of sheet: the reader reports its progress many times on the way.
    QByteArray rows;
    const QByteArray cells = QByteArray("<c><v>1</v></c>").repeated(32);
    for (int r = 1; r <= 8000; ++r)
        rows += "<row>" + cells + "</row>";
    const QString path = m_dir.filePath(u"长表.xlsx"_s);
    writeZip(path, handMade(rows));

    int calls = 0;
    int callsAfterNo = 0;
    qint64 stoppedAt = -1;
    qint64 total = 0;
    bool said = false;
    try {
        WorkbookReader::readFirstSheet(path, [&](qint64 done, qint64 all) {
            ++calls;
            total = all;
            // The flag was set by an earlier call, so anything counted here is a report made after
            // the refusal.
            if (said)
                ++callsAfterNo;
            if (done > all / 4) {
                said = true;
                stoppedAt = done;
                return false;
            }
            return true;
        });
        // Reached only if the read ignored the refusal and returned normally.
        QFAIL("read to the end");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.number(), long(ErrWorkbookCancelled));
        QCOMPARE(error.description(), u"已取消读取工作簿“长表.xlsx”。"_s);
    }
    // Several reports must have come in; a reader that reported once at the end would make the
    // check for later calls meaningless.
    QVERIFY(calls > 2);
    QCOMPARE(callsAfterNo, 0);
    // The first report past a quarter must come before half, which also bounds how far apart the
    // reports may lie.
    QVERIFY2(stoppedAt < total / 2, qPrintable(u"%1 of %2"_s.arg(stoppedAt).arg(total)));
}

HV_TEST_MAIN(tst_WorkbookReader)
#include "tst_WorkbookReader.moc"
