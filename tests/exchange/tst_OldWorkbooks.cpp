/*
 * Tests reading .xls workbooks, and importing employees from them, against .xlsx twins with the
 * same cells. The fixtures go through WorkbookReader and are flattened to strings by cellsOf(), or
 * pass on to EmployeeImport and are flattened by outcomes() and storedValues(), so one expected
 * list serves both formats. Damaged or oversized files are made in memory, by cutting up a fixture
 * or with LegacyWorkbook, and written to a temporary folder by writeFile(). For those the tests
 * compare the exact refusal text, or the sheet names when the file is within the limits.
 */
#include "support/LegacyWorkbook.h"
#include "support/RaisedBy.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "ExchangeFixture.h"
#include "data/Connection.h"
#include "exchange/ColumnMatch.h"
#include "exchange/EmployeeImport.h"
#include "exchange/frmInput.h"
#include "formats/WorkbookReader.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

// The workbooks of tests/exchange/data, saved by LibreOffice as .xls and as .xlsx from the same
// cells (make_fixtures.py).

namespace {

QString fixture(const QString &name)
{
    // HV_EXCHANGE_DATA has to expand to a string literal, since QStringLiteral accepts nothing
    // else.
    return QStringLiteral(HV_EXCHANGE_DATA) + u'/' + name;
}

/// Each cell as "row:column type value", numbers by their digits, dates and times in ISO form.
QStringList cellsOf(const SheetData &sheet)
{
    // The type name is part of the text so that a number and the same digits stored as text
    // differ: A5 must give "5:1 double 1003", not "5:1 QString 1003". An empty cell shows up as a
    // missing entry.
    QStringList out;
    for (const SheetRow &row : sheet.rows)
        for (const auto &[column, value] : row.cells)
            out << u"%1:%2 %3 %4"_s.arg(row.number).arg(column).arg(QString::fromLatin1(value.typeName()),
                                                                 value.typeId() == QMetaType::Double ? row.text(column)
                                                                                                     : value.toString());
    return out;
}

/// Each row of an import as "row outcome number reason".
QStringList outcomes(const EmployeeImport &import)
{
    QStringList out;
    // The last three values go into one arg() call, which replaces them together, so a percent
    // sign in a reason is not taken for a placeholder. An accepted row has an empty reason and
    // ends in a space, as in "3 新增 A001 ".
    for (const ImportRow &row : import.rows())
        out << u"%1 %2 %3 %4"_s.arg(row.sheetRow).arg(ImportPreview::outcomeText(row.outcome), row.number, row.reason);
    return out;
}

/// The values an import stores for each row, as "column=value".
QStringList storedValues(const EmployeeImport &import)
{
    QStringList out;
    // values[i] belongs to columns()[i]. Refused rows and null values are left out, so a missing
    // entry means that nothing would be stored.
    for (const ImportRow &row : import.rows())
        for (std::size_t i = 0; i < import.columns().size(); ++i)
            if (row.outcome != ImportOutcome::Refuse && !row.values[i].isNull())
                out << u"%1 %2=%3"_s.arg(row.sheetRow).arg(import.columns()[i].name, Value::toText(row.values[i]));
    return out;
}

/// bytes written as in.xls in dir.
QString writeFile(const TestProgramDir &dir, const QByteArray &bytes)
{
    // The name is fixed because the expected messages quote it as “in.xls”.
    const QString path = dir.path() + u"/in.xls"_s;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class tst_OldWorkbooks : public QObject {
    Q_OBJECT

private slots:
    void twinsHoldTheSameCells_data();
    void twinsHoldTheSameCells();
    void twinsImportTheSameRows();
    void severalSheets_data();
    void severalSheets();
    void numberBeyondFifteenDigits();
    void refused_data();
    void refused();
    void claimsBeforeFreeXL_data();
    void claimsBeforeFreeXL();
    void keptColumnsUpToHeader();
};

void tst_OldWorkbooks::twinsHoldTheSameCells_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << u"roster.xlsx"_s;
    QTest::newRow("xls") << u"roster.xls"_s;
}

void tst_OldWorkbooks::twinsHoldTheSameCells()
{
    // A title row, synonyms for headers, a date, a date and time, a long number, an 11-digit
    // number, a fraction, Chinese text and empty cells (E4, F5, G4).
    QFETCH(QString, file);
    const SheetData sheet = WorkbookReader::readFirstSheet(fixture(file));
    QCOMPARE(sheet.name, u"名册"_s);
    // Both files are held to this one list. E5 is a number of 18 digits, more than a double keeps
    // reliably, and arrives as 110105195003150000. The same column in row 3 is text and keeps its
    // final 12.
    QCOMPARE(cellsOf(sheet), (QStringList{
        u"1:1 QString 2023年离退休人员名册"_s,
        u"2:1 QString 工号"_s, u"2:2 QString 名字"_s, u"2:3 QString 部门"_s, u"2:4 QString 出生年月"_s,
        u"2:5 QString 身份证号码"_s, u"2:6 QString 电话"_s, u"2:7 QString 银行卡号"_s, u"2:8 QString 备注"_s,
        u"3:1 QString A001"_s, u"3:2 QString 张三"_s, u"3:3 QString 销售部"_s, u"3:4 QDate 1960-03-15"_s,
        u"3:5 QString 110105196003150012"_s, u"3:6 double 13800138000"_s, u"3:7 double 622202020011223"_s,
        u"3:8 QString 退休返聘"_s,
        u"4:1 QString A002"_s, u"4:2 QString 李四"_s, u"4:3 QString 销售部"_s, u"4:4 QDate 1958-11-02"_s,
        u"4:6 QString 010-88886666"_s,
        u"5:1 double 1003"_s, u"5:2 QString 王五"_s, u"5:3 QString 后勤部"_s, u"5:4 QDate 1962-01-31"_s,
        u"5:5 double 110105195003150000"_s, u"5:7 double 95588"_s,
        u"6:1 QString A004"_s, u"6:2 QString 赵六"_s, u"6:3 QString 销售部"_s, u"6:4 QDateTime 1961-07-01T08:30:00.000"_s,
        u"6:7 double 1.5"_s, u"6:8 QString 半日"_s,
    }));
}

void tst_OldWorkbooks::twinsImportTheSameRows()
{
    // Both imports are built on the same database and both must report A001 as new, so building
    // the first may not add its employees.
    SalesDepartment fx;
    EmployeeImport fromXlsx(WorkbookReader::readFirstSheet(fixture(u"roster.xlsx"_s), {}, {},
                                                           WorkbookReader::Columns::UpToHeader), fx.db);
    EmployeeImport fromXls(WorkbookReader::readFirstSheet(fixture(u"roster.xls"_s), {}, {},
                                                          WorkbookReader::Columns::UpToHeader), fx.db);
    // Row 5 is refused for two reasons, joined by ；: an unknown department and a rounded identity
    // number. Row 4 has no identity number and row 6 a date with a time, and both are still
    // accepted.
    const QStringList rows{
        u"3 新增 A001 "_s, u"4 新增 A002 "_s, u"5 拒绝 1003 隶属部门“后勤部”不存在；身份证号“110105195003150000”在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写"_s,
        u"6 新增 A004 "_s};
    // Rows count from 1: the title is row 1, the headers are row 2, and the data starts at row 3.
    QCOMPARE(fromXlsx.headerRow(), 2);
    QCOMPARE(fromXls.headerRow(), 2);
    QCOMPARE(fromXls.aboveHeader(), QStringList{u"第1行“2023年离退休人员名册”"_s});
    QCOMPARE(outcomes(fromXlsx), rows);
    QCOMPARE(outcomes(fromXls), rows);
    QCOMPARE(storedValues(fromXls), storedValues(fromXlsx));
    // Comparing the two imports with each other would also pass if both were wrong in the same
    // way, so two values are checked outright. The bank number has exactly 15 digits and is
    // accepted as a number; it is stored under 银行帐号 although the sheet's header says 银行卡号.
    QVERIFY(storedValues(fromXls).contains(u"3 银行帐号=622202020011223"_s));
    QVERIFY(storedValues(fromXls).contains(u"3 联系电话=13800138000"_s));
}

void tst_OldWorkbooks::severalSheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << u"sheets.xlsx"_s;
    QTest::newRow("xls") << u"sheets.xls"_s;
}

void tst_OldWorkbooks::severalSheets()
{
    QFETCH(QString, file);
    const std::vector<SheetData> tops = WorkbookReader::sheetTops(fixture(file));
    QStringList names;
    for (const SheetData &top : tops)
        names << top.name;
    QCOMPARE(names, (QStringList{u"说明"_s, u"在职"_s, u"退休"_s}));
    QCOMPARE(cellsOf(tops[0]), (QStringList{u"1:1 QString 本工作簿由人事科整理"_s, u"2:1 QString 在职、退休分表"_s}));
    // Indexes start at 0. The first sheet holds only notes, so the first one with a table is 在职 at
    // index 1.
    QCOMPARE(ColumnMatch::firstTable(tops), 1);

    const SheetData retired = WorkbookReader::readSheet(fixture(file), 2);
    QCOMPARE(retired.name, u"退休"_s);
    QCOMPARE(retired.rows.size(), std::size_t(2));
    QCOMPARE(retired.rows[1].text(1), u"C001"_s);
    QCOMPARE(retired.rows[1].text(2), u"周八"_s);
    // Index 3 is one past the last sheet; the message counts from 1 and so speaks of the fourth.
    // It names the file without its folder.
    QCOMPARE(raisedBy([&] { WorkbookReader::readSheet(fixture(file), 3); }).description(),
             u"工作簿“%1”已损坏（没有第4个工作表），未读取任何数据。"_s.arg(file));
}

void tst_OldWorkbooks::numberBeyondFifteenDigits()
{
    // An .xls holds a number as a double alone: with 16 digits before the point it may have been
    // rounded, so the row is refused as in an .xlsx, by the digits the file holds.
    SalesDepartment fx;
    // The number is below 2^53, so a double holds it exactly. It is refused all the same, because
    // the rule goes by the count of digits (16 here) and not by whether this value was in fact
    // altered.
    EmployeeImport import(WorkbookReader::readSheet(fixture(u"sheets.xls"_s), 2), fx.db);
    QCOMPARE(outcomes(import), QStringList{
        u"2 拒绝 C001 银行帐号“6222020200112233”在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写"_s});
}

void tst_OldWorkbooks::refused_data()
{
    QTest::addColumn<QByteArray>("bytes"); ///< written as the file, "" for roster.xls as it is
    QTest::addColumn<qint64>("cells");     ///< the reader's limit on cells
    QTest::addColumn<qint64>("kept");      ///< and on cells that hold a value
    QTest::addColumn<QString>("message");

    // These eight bytes decide which refusal is given: a file starting with them is reported as
    // damaged, while the plain text below is reported as not being an Excel workbook.
    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QFile roster(fixture(u"roster.xls"_s));
    QVERIFY(roster.open(QIODevice::ReadOnly));
    const QByteArray whole = roster.readAll();
    const qint64 big = 10'000'000;
    QTest::newRow("signature alone") << ole << big << big << u"工作簿“in.xls”已损坏，未读取任何数据。"_s;
    QTest::newRow("signature and noise") << ole + QByteArray(4096, '\x5A') << big << big
                                         << u"工作簿“in.xls”已损坏，未读取任何数据。"_s;
    QTest::newRow("cut short") << whole.left(whole.size() / 2) << big << big
                               << u"工作簿“in.xls”已损坏，未读取任何数据。"_s;
    QTest::newRow("plain text") << QByteArray("工号,姓名\n") << big << big
                                << u"文件“in.xls”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s;
    // The sheet holds 34 values, which 40 would allow, but they span 6 rows by 8 columns, or 48
    // cells. This limit therefore has to count empty cells as well.
    QTest::newRow("more cells than the limit") << whole << qint64(40) << big
                                               << u"工作簿“in.xls”的单元格太多（各工作表共超过40个），为安全起见未读取任何数据。"_s;
    // Here only cells with a value count, 34 against 20, and the message names the sheet instead
    // of speaking of the sheets together.
    QTest::newRow("more values than the limit") << whole << big << qint64(20)
                                                << u"工作簿“in.xls”的工作表“名册”单元格太多（超过20个），为安全起见未读取任何数据。"_s;
}

void tst_OldWorkbooks::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, cells);
    QFETCH(qint64, kept);
    QFETCH(QString, message);
    TestProgramDir dir;
    const QString path = writeFile(dir, bytes);
    // Only the two limits under test are replaced; the others keep their defaults.
    WorkbookReader::Limits limits;
    limits.cells = cells;
    limits.keptCells = kept;
    QCOMPARE(raisedBy([&] { WorkbookReader::readFirstSheet(path, {}, limits); }).description(), message);
}

void tst_OldWorkbooks::claimsBeforeFreeXL_data()
{
    // Each file is refused from its own bytes before FreeXL reserves what it claims (at about
    // 17 bytes a claimed cell), or read when within the limits.
    using LegacyWorkbook::Sheet;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("cells"); ///< the limit on cells, all sheets together
    QTest::addColumn<QString>("outcome"); ///< the refusal, or the names of the sheets read

    // The defaults give a consistent file. listed sets how many sheets BOUNDSHEET names, and lying
    // makes its offsets point at the globals.
    const auto book = [](const std::vector<Sheet> &sheets, int listed = -1, bool lying = false) {
        return LegacyWorkbook::compound(LegacyWorkbook::stream(sheets, listed, lying));
    };
    const qint64 limit = 10'000'000;
    const QString tooMany = u"工作簿“in.xls”的单元格太多（各工作表共超过%1个），为安全起见未读取任何数据。"_s;
    // One such sheet claims 65,536 x 152 = 9,961,472 cells, just under the limit, though it holds
    // a single number. Only the sum over the sheets, about 1.99 billion, is too large, so checking
    // sheet by sheet would let the file through.
    const Sheet claims152{65'536, 152, {{0, 0, 1.0}}};
    QTest::newRow("200 sheets of 65,536 x 152") << book(std::vector<Sheet>(200, claims152)) << limit
                                                << tooMany.arg(limit);
    // The claim is about 2.8 x 10^14 cells, so the product has to be computed in 64 bits.
    QTest::newRow("one sheet claiming every row and column")
        << book({Sheet{0xFFFFFFFF, 0xFFFF, {}}}) << limit << tooMany.arg(limit);
    // The one listed sheet claims 4,000,000 cells and would pass. The three in the stream make
    // 12,000,000, so the count must come from the stream and not from the list.
    QTest::newRow("BOUNDSHEET lists one, the stream holds three")
        << book(std::vector<Sheet>(3, Sheet{4'000'000, 1, {}}), 1) << limit << tooMany.arg(limit);
    // Each sheet claims 6,000,000 cells, together 12,000,000. Following the offsets would not
    // reach the sheets, yet their claims must still be counted.
    QTest::newRow("BOUNDSHEET offsets pointing at the globals")
        << book(std::vector<Sheet>(2, Sheet{60'000, 100, {}}), 2, true) << limit << tooMany.arg(limit);
    QTest::newRow("two sheets of 0.6 N cells") << book({Sheet{60, 10, {}}, Sheet{60, 10, {}}}) << qint64(1000)
                                               << tooMany.arg(1000);
    // The 257 claimed cells are far below the cell limit, so this refusal comes from the separate
    // limit on sheets.
    QTest::newRow("257 sheets") << book(std::vector<Sheet>(257, Sheet{1, 1, {{0, 0, 1.0}}})) << limit
                                << u"工作簿“in.xls”的工作表太多（257个，最多256个），为安全起见未读取任何数据。"_s;
    // The message must give the 300 sheets found in the stream, not the single one listed.
    QTest::newRow("BOUNDSHEET lists one, the stream holds 300")
        << book(std::vector<Sheet>(300, Sheet{1, 1, {}}), 1) << limit
        << u"工作簿“in.xls”的工作表太多（300个，最多256个），为安全起见未读取任何数据。"_s;
    // The second argument of compound() is the stream size the file states. Going by it would
    // count 4,000,000 cells and miss the other 8,000,000.
    QTest::newRow("a stream stating the size of its first sheet only")
        << LegacyWorkbook::compound(LegacyWorkbook::stream(std::vector<Sheet>(3, Sheet{4'000'000, 1, {}})), 5200)
        << limit << tooMany.arg(limit);
    // A compound file keeps streams shorter than 4096 bytes in a mini stream, which is located
    // differently. This row shows that such a workbook is still read, and the next that its claims
    // are still counted.
    QTest::newRow("a small workbook in the mini stream")
        << LegacyWorkbook::compound(LegacyWorkbook::stream({Sheet{2, 2, {{0, 0, 1.0}}}}, -1, false, true)) << limit
        << u"S1"_s;
    QTest::newRow("the same claiming every row and column")
        << LegacyWorkbook::compound(LegacyWorkbook::stream({Sheet{0xFFFFFFFF, 0xFFFF, {}}}, -1, false, true)) << limit
        << tooMany.arg(limit);
    // The counterpart of the 0.6 N row: 2 x 400 = 800 cells stay within 1000, so the file is read
    // and the outcome is the sheet names.
    QTest::newRow("two sheets of 0.4 N cells") << book({Sheet{40, 10, {{0, 0, 1.0}}}, Sheet{40, 10, {{1, 1, 2.0}}}})
                                               << qint64(1000) << u"S1 S2"_s;
}

void tst_OldWorkbooks::claimsBeforeFreeXL()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, cells);
    QFETCH(QString, outcome);
    TestProgramDir dir;
    const QString path = writeFile(dir, bytes);
    WorkbookReader::Limits limits;
    limits.cells = cells;
    QString said;
    // A refusal and a successful read both end up as text in said, so one comparison covers both
    // kinds of row. Only RuntimeError counts as a refusal; another exception is not caught here.
    try {
        QStringList names;
        for (const SheetData &top : WorkbookReader::sheetTops(path, limits))
            names << top.name;
        said = names.join(u' ');
    } catch (const RuntimeError &error) {
        said = error.description();
    }
    QCOMPARE(said, outcome);
}

void tst_OldWorkbooks::keptColumnsUpToHeader()
{
    // The top rows fill A to C; the rows below them keep column C (and nothing beyond it) down
    // to the last one.
    LegacyWorkbook::Sheet sheet{12, 4, {}};
    // Each value encodes its zero-based place as r * 10 + c, so C12 (r = 11, c = 2) holds 112.
    // Rows from HeaderRows on also get a value in column D, which lies beyond the header;
    // HeaderRows must be below 12 for there to be one to drop.
    for (quint16 r = 0; r < 12; ++r)
        for (quint16 c = 0; c < (r < WorkbookReader::HeaderRows ? 3 : 4); ++c)
            sheet.numbers.emplace_back(r, c, r * 10.0 + c);
    TestProgramDir dir;
    const QString path = writeFile(dir, LegacyWorkbook::compound(LegacyWorkbook::stream({sheet})));
    const SheetData read = WorkbookReader::readFirstSheet(path, {}, {}, WorkbookReader::Columns::UpToHeader);
    QCOMPARE(read.rows.size(), std::size_t(12));
    // If column D were kept, the list would end in "12:4 double 113". That 11:3 is followed
    // directly by 12:1 shows it dropped in row 11 too.
    QCOMPARE(cellsOf(read).mid(cellsOf(read).size() - 4),
             (QStringList{u"11:3 double 102"_s, u"12:1 double 110"_s, u"12:2 double 111"_s, u"12:3 double 112"_s}));
}

HV_TEST_MAIN(tst_OldWorkbooks)
#include "tst_OldWorkbooks.moc"
