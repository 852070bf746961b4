/*
 * Writes small workbooks by hand, lets EmployeeImport judge them against a fresh database, and
 * checks what it plans, stores and logs. Constructing an import reads the sheet and decides an
 * outcome, reason, note and values for each row; write then puts the plan into the database, so
 * many cases check the plan alone. The helpers text, row2 and textRow build the sheet's XML, and
 * SalesDepartment supplies the database with the one department that the good rows name. Later
 * cases import twice, stop midway, restore a deleted employee and read the import log. Expected
 * messages are compared word for word.
 */
#include "support/HandMadeWorkbook.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"
#include "support/WorkbookReader.h"
#include "support/RaisedBy.h"

#include "ExchangeFixture.h"
#include "data/Connection.h"
#include "exchange/EmployeeImport.h"
#include "exchange/frmInput.h"
#include "exchange/ImportLog.h"
#include "formats/WorkbookReader.h"
#include "data/Recordset.h"
#include "data/ChangeLog.h"
#include "data/Schema.h"
#include "data/file/SearchIndex.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Row 1 of every case: A 员工编号, B 隶属部门, C 姓名, D 银行帐号, E 身份证号, F 性别, G 年龄, H 备注.
const QByteArray Header =
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>员工编号</t></is></c><c r="B1" t="inlineStr"><is><t>隶属部门</t></is></c>)"
    R"(<c r="C1" t="inlineStr"><is><t>姓名</t></is></c><c r="D1" t="inlineStr"><is><t>银行帐号</t></is></c>)"
    R"(<c r="E1" t="inlineStr"><is><t>身份证号</t></is></c><c r="F1" t="inlineStr"><is><t>性别</t></is></c>)"
    R"(<c r="G1" t="inlineStr"><is><t>年龄</t></is></c><c r="H1" t="inlineStr"><is><t>备注</t></is></c></row>)";

// The value goes into the XML as it stands, so a caller must pass text without markup characters.
// Sequences such as _x0009_ are the workbook format's way to write a character by its code, here a
// tab.
QByteArray text(const char *ref, const QByteArray &value)
{
    return QByteArray(R"(<c r=")") + ref + R"(" t="inlineStr"><is><t>)" + value + "</t></is></c>";
}

/// Row 2: E1 in 销售部 named 张三, then the cells of the case.
QByteArray row2(const QByteArray &cells, const QByteArray &number = "E1")
{
    // A2, B2 and C2 are taken, so the extra cells start at column D. The row number is fixed: a
    // case with more rows writes the others itself or uses textRow.
    return "<row r=\"2\">" + text("A2", number) + text("B2", "销售部") + text("C2", "张三") + cells + "</row>";
}

/// A row of inline texts from column A on.
QByteArray textRow(int number, const QStringList &texts)
{
    QByteArray cells;
    // An empty text writes no cell but keeps its place: {"E1", "", "x"} in row 2 gives A2 and C2.
    // The letter is 'A' plus the index, so a row holds at most 26 texts, up to column Z.
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        const QByteArray ref = QByteArray(1, char('A' + i)) + QByteArray::number(number);
        cells += text(ref.constData(), texts[i].toUtf8());
    }
    return "<row r=\"" + QByteArray::number(number) + "\">" + cells + "</row>";
}

/// "header→column" for each header of the import, "header→" for one not imported.
QStringList mapping(const EmployeeImport &import)
{
    // Follows the order in which the import lists its headers, so the expected lists must be in
    // the same order. An empty column leaves the arrow at the end, which headerRows relies on to
    // pick out the headers not imported.
    QStringList out;
    for (const EmployeeImport::HeaderMatch &match : import.headerMatches())
        out << match.header + u"→"_s + match.column;
    return out;
}


} // namespace

// Qt Test calls a slot once for each row that the slot of the same name with _data adds, and the
// other slots once. The cases that need a database make their own, so none depends on what an
// earlier one stored.
class tst_EmployeeImport : public QObject {
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void caseOnlyNumberPairs();
    void refusedRowsFileCutsAnOverlongCell();
    void headerRows_data();
    void headerRows();
    void titleRowsAboveTheHeader();
    void blanksAroundTheKeyColumns();
    void dateAndAgeCells_data();
    void dateAndAgeCells();
    void doubtfulValues();
    void secondImportChangesNothing();
    void stoppedImportLeavesNothing();
    void importLogContent();
    void twoLogsInOneSecond();
};

void tst_EmployeeImport::cells_data()
{
    // One row is one workbook with a single data row. For a refused row the last two columns are
    // not compared, so their values there merely fill the table.
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reason"); ///< or the note of a row taken
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");

    const QVariant null;
    QTest::newRow("16-digit account number") << row2(R"(<c r="D2"><v>6222020200112233</v></c>)") << u"新增"_s << u""_s
                                             << u"银行帐号"_s << QVariant(u"6222020200112233"_s);
    // 2^53 is 9007199254740992, and the next integer has no double of its own. Passing through a
    // double would turn the final 3 into 2, so the digits must come from the cell's text.
    QTest::newRow("beyond 2^53, digits as stored") << row2(R"(<c r="D2"><v>9007199254740993</v></c>)") << u"新增"_s
                                                   << u""_s << u"银行帐号"_s << QVariant(u"9007199254740993"_s);
    // All 18 digits stand in the cell, so nothing is lost although it is a number cell. The next
    // row holds the same kind of value in exponent form with 14 digits, which expands to
    // 110105195003150000; its last places cannot be recovered, so the row is refused.
    QTest::newRow("18-digit id card as a number")
        << row2(R"(<c r="E2"><v>110105195003150318</v></c>)") << u"新增"_s << u""_s << u"身份证号"_s
        << QVariant(u"110105195003150318"_s);
    QTest::newRow("id card the spreadsheet rounded")
        << row2(R"(<c r="E2"><v>1.1010519500315E+17</v></c>)") << u"拒绝"_s
        << u"身份证号“110105195003150000”在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写"_s
        << u"身份证号"_s << null;
    // A formula whose result is empty or absent counts as an empty cell: the row is taken without
    // a note and the column stays NULL. The formula's own text must not be imported.
    QTest::newRow("formula without its result") << row2(R"(<c r="D2"><f>ROW()-1</f><v></v></c>)") << u"新增"_s << u""_s
                                                << u"银行帐号"_s << null;
    QTest::newRow("formula without a value") << row2(R"(<c r="D2" t="str"><f>A2</f></c>)") << u"新增"_s << u""_s
                                             << u"银行帐号"_s << null;
    // U+0000 and U+001F may not stand in XML 1.0 directly, hence the _xHHHH_ form here and in the
    // next row. U+007F may, so that case puts the raw byte into the finished row.
    QTest::newRow("NUL in the number") << row2({}, "E_x0000_1") << u"拒绝"_s << u"员工编号含有控制字符U+0000"_s
                                       << u"员工编号"_s << QVariant(u""_s);
    QTest::newRow("unit separator in a note") << row2(text("H2", "a_x001F_b")) << u"拒绝"_s
                                              << u"备注含有控制字符U+001F"_s << u"备注"_s << null;
    QTest::newRow("DEL in a name") << row2({}, "E1").replace("张三", "张\x7f三") << u"拒绝"_s
                                   << u"姓名含有控制字符U+007F"_s << u"姓名"_s << null;
    // Tabs and line breaks are accepted in 备注, while the same tab in 银行帐号 is refused in the next
    // case: the rule depends on the column.
    QTest::newRow("tab and line break in a note") << row2(text("H2", "a_x0009_b_x000D__x000A_c")) << u"新增"_s << u""_s
                                                  << u"备注"_s << QVariant(u"a\tb\r\nc"_s);
    QTest::newRow("tab in a one-line column") << row2(text("D2", "62_x0009_22")) << u"拒绝"_s
                                              << u"银行帐号含有控制字符U+0009"_s << u"银行帐号"_s << null;
    // The weighted sum of the first 17 digits is 158, and 158 mod 11 = 4 calls for 8 as the last
    // character, not 0. A wrong check character is a doubt, not a refusal: the value is stored as
    // typed.
    QTest::newRow("wrong check character") << row2(text("E2", "110105195003150310")) << u"新增"_s
                                           << u"身份证号校验位不正确"_s << u"身份证号"_s
                                           << QVariant(u"110105195003150310"_s);
    // The 17th digit tells the sex, odd for male: it is 1 here. The sex typed in the sheet is kept
    // and the conflict noted.
    QTest::newRow("sex against the number") << row2(text("E2", "110105195003150318") + text("F2", "女")) << u"新增"_s
                                            << u"身份证号表明性别为男，与性别女不符"_s << u"性别"_s << QVariant(u"女"_s);
    // A row can be refused for one cell and doubted for another. Both texts must survive, the
    // refusal first.
    QTest::newRow("doubt of a refused row kept")
        << row2(text("E2", "110105195003150310") + R"(<c r="G2"><v>1000</v></c>)") << u"拒绝"_s
        << u"年龄“1000”超出范围；身份证号校验位不正确"_s << u"年龄"_s << null;
    // The accepted range is -99 to 999, both ends included: -100 here and 1000 in the case above
    // are refused.
    QTest::newRow("age -99") << row2(R"(<c r="G2"><v>-99</v></c>)") << u"新增"_s << u""_s << u"年龄"_s << QVariant(-99);
    QTest::newRow("age -100") << row2(R"(<c r="G2"><v>-100</v></c>)") << u"拒绝"_s << u"年龄“-100”超出范围"_s
                              << u"年龄"_s << null;
    QTest::newRow("age 999") << row2(R"(<c r="G2"><v>999</v></c>)") << u"新增"_s << u""_s << u"年龄"_s << QVariant(999);
    QTest::newRow("number of 20 characters") << row2({}, "E1234567890123456789") << u"新增"_s << u""_s << u"员工编号"_s
                                             << QVariant(u"E1234567890123456789"_s);
    // U+20000 takes two UTF-16 units, so these 20 characters have a QString length of 40. The
    // limit of 20 must count characters, or this number would be refused.
    QTest::newRow("number of 20 characters beyond the BMP")
        << row2({}, QString(u"\U00020000"_s.repeated(20)).toUtf8()) << u"新增"_s << u""_s << u"员工编号"_s
        << QVariant(u"\U00020000"_s.repeated(20));
    // The sum for this number is 167, and 167 mod 11 = 2 calls for X. The lower-case x passes the
    // check and is stored as X.
    QTest::newRow("a valid id card ending in x") << row2(text("E2", "11010519491231002x")) << u"新增"_s << u""_s
                                                 << u"身份证号"_s << QVariant(u"11010519491231002X"_s);
    QTest::newRow("number of 21 characters") << row2({}, "E12345678901234567890") << u"拒绝"_s
                                             << u"员工编号超过20个字符"_s << u"员工编号"_s << QVariant(u""_s);
    // A reason quotes a value up to 50 characters, and a number as the cell holds it.
    QTest::newRow("age 1E+308") << row2(R"(<c r="G2"><v>1E+308</v></c>)") << u"拒绝"_s << u"年龄“1E+308”超出范围"_s
                                << u"年龄"_s << null;
    const auto department = [](const QString &name) { return textRow(2, {u"E1"_s, name, u"张三"_s}); };
    // Exactly 50 characters are quoted whole. Longer names are cut to 50 and followed by their
    // full length, so a cell of 30,000 characters cannot flood the message.
    QTest::newRow("department of 50 characters") << department(u"部"_s.repeated(50)) << u"拒绝"_s
                                                 << u"隶属部门“%1”不存在"_s.arg(u"部"_s.repeated(50)) << u"姓名"_s << null;
    QTest::newRow("department of 30,000 characters")
        << department(u"部"_s.repeated(30'000)) << u"拒绝"_s
        << u"隶属部门“%1…（共30000个字符）”不存在"_s.arg(u"部"_s.repeated(50)) << u"姓名"_s << null;
    const QString beyondBmp = u"\U00020000"_s;
    // 51 characters here are 102 UTF-16 units. Cutting by units would quote 25 characters and give
    // the wrong count, so both the cut and the count go by character.
    QTest::newRow("department of 51 characters beyond the BMP")
        << department(beyondBmp.repeated(51)) << u"拒绝"_s
        << u"隶属部门“%1…（共51个字符）”不存在"_s.arg(beyondBmp.repeated(50)) << u"姓名"_s << null;
}

void tst_EmployeeImport::cells()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);

    SalesDepartment fx;
    Connection &db = fx.db;
    const QString path = fx.path;
    // The import is constructed but not written: the outcome, texts and values are read from its
    // plan.
    writeZip(path, handMade(Header + row));

    EmployeeImport import(WorkbookReader::readFirstSheet(path, {}, {}, WorkbookReader::Columns::UpToHeader), db);
    QCOMPARE(import.rows().size(), std::size_t(1));
    const ImportRow &taken = import.rows().front();
    QCOMPARE(ImportPreview::outcomeText(taken.outcome), outcome);
    // A refused row shows its reason, then its note after a full-width semicolon if it has one; a
    // row taken has just the note. This is how one expected text covers both.
    const QString said = taken.outcome == ImportOutcome::Refuse
                             ? (taken.note.isEmpty() ? taken.reason : taken.reason + u"；"_s + taken.note)
                             : taken.note;
    QCOMPARE(said, reason);
    // A refused row with a note counts as doubtful too, so the count follows the note and not the
    // outcome.
    QCOMPARE(import.doubtful(), taken.note.isEmpty() ? 0 : 1);
    // The value is looked up by column name, so a case must spell the name as the import's columns
    // do; a name that matches none compares nothing. Columns and values share one index.
    for (std::size_t i = 0; i < import.columns().size(); ++i)
        if (import.columns()[i].name == column && taken.outcome != ImportOutcome::Refuse)
            QCOMPARE(taken.values[i], stored);
}

void tst_EmployeeImport::caseOnlyNumberPairs()
{
    // Two stored numbers that differ in letter case: each row updates its own; a third spelling
    // names neither exactly and both by case, so it is refused.
    TestProgramDir dir;
    Connection db;
    db.open(dir.connectionString());
    addDepartment(db, 1, u"销售部"_s);
    addEmployee(db, u"E003"_s, u"甲"_s, 1);
    addEmployee(db, u"e003"_s, u"乙"_s, 1);
    addEmployee(db, u"K9"_s, u"丙"_s, 1);
    const QString path = dir.path() + u"/in.xlsx"_s;
    // Rows 3 and 4 give the same number, so the second is refused and names the first. Row 5 types
    // k9, which matches the stored K9 by case alone and takes the stored spelling. Row 6 has a
    // trailing blank that is removed before the comparison, so it repeats row 3 as well.
    const QByteArray three = "<row r=\"3\">" + text("A3", "E003") + text("B3", "销售部") + text("C3", "甲二") + "</row>";
    const QByteArray four = "<row r=\"4\">" + text("A4", "E003") + text("B4", "销售部") + text("C4", "甲三") + "</row>";
    const QByteArray five = "<row r=\"5\">" + text("A5", "k9") + text("B5", "销售部") + text("C5", "丙二") + "</row>";
    const QByteArray six = "<row r=\"6\">" + text("A6", "E003 ") + text("B6", "销售部") + text("C6", "?") + "</row>";
    writeZip(path, handMade(Header + row2({}, "e003") + three + four + five + six));

    EmployeeImport import(WorkbookReader::readFirstSheet(path), db);
    QStringList seen;
    for (const ImportRow &row : import.rows())
        seen << u"%1 %2 %3 %4"_s.arg(row.sheetRow).arg(ImportPreview::outcomeText(row.outcome), row.number, row.reason);
    // A refused row has an empty number, which leaves two blanks in its text; an accepted row has
    // an empty reason, which leaves one blank at the end.
    QCOMPARE(seen, (QStringList{u"2 更新 e003 "_s, u"3 更新 E003 "_s, u"4 拒绝  员工编号“E003”与第3行重复"_s,
                                u"5 更新 K9 "_s, u"6 拒绝  员工编号“E003”与第3行重复"_s}));
}

void tst_EmployeeImport::refusedRowsFileCutsAnOverlongCell()
{
    // A refused row (its age out of range) whose 备注 is longer than a cell holds: written cut,
    // and its reason says so; the row beside it is whole. (The reader refuses such a cell by
    // default; its limit is raised here so that the writer's side is seen.)
    SalesDepartment fx;
    Connection &db = fx.db;
    const QString path = fx.path;
    // 40000 characters exceed the 32767 that a workbook cell can hold. The reader's limit below is
    // raised to exactly this length, so the text reaches the writer whole.
    const QByteArray remark = QByteArray("长").repeated(40000);
    const QByteArray three = "<row r=\"3\">" + text("A3", "E2") + text("B3", "销售部") + text("C3", "李四")
                             + R"(<c r="G3"><v>1000</v></c>)" + text("H3", "短") + "</row>";
    writeZip(path, handMade(Header + row2(R"(<c r="G2"><v>1000</v></c>)" + text("H2", remark)) + three));
    WorkbookReader::Limits longCells;
    longCells.cellCharacters = 40000;
    EmployeeImport import(WorkbookReader::readFirstSheet(path, {}, longCells, WorkbookReader::Columns::UpToHeader), db);
    QCOMPARE(import.count(ImportOutcome::Refuse), 2);

    // The path for the refused rows is derived from the workbook's own path, so the input must
    // already have its final name.
    const QString refused = EmployeeImport::refusedPath(path);
    import.writeRefused(refused);
    const ReadWorkbook book = readWorkbook(refused);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // One header row and the two refused rows. The reason is put in front as column 1, so each
    // original column moves one to the right: 备注 is the eighth column in the input and the ninth
    // here.
    QCOMPARE(book.rows.size(), 3);
    QCOMPARE(book.rowTexts(1), QStringList({u"未导入原因"_s, u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"银行帐号"_s,
                                            u"身份证号"_s, u"性别"_s, u"年龄"_s, u"备注"_s}));
    // The cut is reported behind the refusal in the same cell, so a user who corrects the row can
    // see that the remark is incomplete. The row below was not cut and has the plain reason.
    QCOMPARE(book.text(2, 1), u"年龄“1000”超出范围（备注超过32767个字符，已截断）"_s);
    QCOMPARE(book.text(2, 9), QString(32767, u'长'));
    QCOMPARE(book.text(2, 2), u"E1"_s);
    QCOMPARE(book.text(3, 1), u"年龄“1000”超出范围"_s);
    QCOMPARE(book.text(3, 9), u"短"_s);
}

void tst_EmployeeImport::headerRows_data()
{
    // The third column has two uses: the mapping when the workbook is accepted, or a list with the
    // error message alone when it is refused. headerRows tells them apart by whether the import
    // throws.
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<EmployeeImport::Choices>("chosen");
    QTest::addColumn<QStringList>("mapped");  ///< or, for a refused workbook, its message alone
    QTest::addColumn<QStringList>("left");    ///< unknown headers, then the repeated ones

    const EmployeeImport::Choices none;
    QTest::newRow("exact") << QStringList{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"出生日期"_s} << none
                           << QStringList{u"员工编号→员工编号"_s, u"隶属部门→隶属部门"_s, u"姓名→姓名"_s, u"出生日期→出生日期"_s}
                           << QStringList{};
    QTest::newRow("synonyms") << QStringList{u"工号"_s, u"部门"_s, u"名字"_s, u"出生年月"_s, u"身份证号码"_s, u"手机"_s, u"退休日期"_s}
                              << none
                              << QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"名字→姓名"_s, u"出生年月→出生日期"_s,
                                             u"身份证号码→身份证号"_s, u"手机→联系电话"_s, u"退休日期→离职日期"_s}
                              << QStringList{};
    // Matching ignores blanks, a closing colon and full-width letter forms. The header is still
    // reported nearly as typed: outer blanks go, while the colon, the inner full-width blank and
    // the full-width letters stay.
    QTest::newRow("blanks, full-width and colons")
        << QStringList{u" 职工编号："_s, u"所在部门:"_s, u"姓\u3000名"_s, u"\t电话 "_s, u"ＥＭＡＩＬ"_s} << none
        << QStringList{u"职工编号：→员工编号"_s, u"所在部门:→隶属部门"_s, u"姓\u3000名→姓名"_s, u"电话→联系电话"_s,
                       u"ＥＭＡＩＬ→电子邮件"_s}
        << QStringList{};
    // 文化程度 and 最高学历 both mean the column 学历. The first in the sheet gets it; the later one is left
    // out and reported together with the header it lost to.
    QTest::newRow("an office's roster")
        << QStringList{u"工号"_s, u"部门"_s, u"姓名"_s, u"进厂时间"_s, u"退休（离职）日期"_s, u"参加工作时间"_s,
                       u"文化程度"_s, u"手机号码"_s, u"家庭住址"_s, u"户籍"_s, u"爱人姓名"_s, u"岗位"_s, u"邮箱"_s,
                       u"邮政编码"_s, u"离退休类别"_s, u"最高学历"_s}
        << none
        << QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"姓名→姓名"_s, u"进厂时间→入本单位日期"_s,
                       u"退休（离职）日期→离职日期"_s, u"参加工作时间→何时工作"_s, u"文化程度→学历"_s,
                       u"手机号码→联系电话"_s, u"家庭住址→地址"_s, u"户籍→户口"_s, u"爱人姓名→配偶姓名"_s,
                       u"岗位→职务"_s, u"邮箱→电子邮件"_s, u"邮政编码→邮编"_s, u"离退休类别→离职类别"_s, u"最高学历→"_s}
        << QStringList{u"最高学历（与文化程度同为学历）"_s};
    // 帐 and 账 are treated as the same character and half-width brackets as full-width ones. Since
    // 银行账号 has already taken 银行帐号, 工资账号 counts as a repetition.
    QTest::newRow("帐 and 账, brackets of every width")
        << QStringList{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"银行账号"_s, u"退休(离职)日期"_s, u"入职时间"_s,
                       u"工资账号"_s}
        << none
        << QStringList{u"员工编号→员工编号"_s, u"隶属部门→隶属部门"_s, u"姓名→姓名"_s, u"银行账号→银行帐号"_s,
                       u"退休(离职)日期→离职日期"_s, u"入职时间→入本单位日期"_s, u"工资账号→"_s}
        << QStringList{u"工资账号（与银行账号同为银行帐号）"_s};
    QTest::newRow("lenticular brackets") << QStringList{u"工号"_s, u"部门"_s, u"姓名"_s, u"退休【离职】日期"_s} << none
                                         << QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"姓名→姓名"_s,
                                                        u"退休【离职】日期→离职日期"_s}
                                         << QStringList{};
    QTest::newRow("unknown") << QStringList{u"员工编号"_s, u"单位"_s, u"姓名"_s, u"序号"_s, u"工资"_s} << none
                             << QStringList{u"员工编号→员工编号"_s, u"单位→隶属部门"_s, u"姓名→姓名"_s, u"序号→"_s, u"工资→"_s}
                             << QStringList{u"序号"_s, u"工资"_s};
    QTest::newRow("two names for one column")
        << QStringList{u"工号"_s, u"部门"_s, u"姓名"_s, u"电话"_s, u"手机"_s} << none
        << QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"姓名→姓名"_s, u"电话→联系电话"_s, u"手机→"_s}
        << QStringList{u"手机（与电话同为联系电话）"_s};
    // The identical header twice refuses the whole workbook, unlike two different names for one
    // column, where the first wins.
    QTest::newRow("the same name twice")
        << QStringList{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"姓名"_s} << none
        << QStringList{u"工作簿第1行的列名重复：姓名。未导入任何数据。"_s} << QStringList{};
    // A choice goes before the match by name, and an empty column means that the header is not to
    // be imported. Neither header is then reported as unknown or repeated, so the last list is
    // empty.
    QTest::newRow("chosen over the name")
        << QStringList{u"工号"_s, u"部门"_s, u"姓名"_s, u"序号"_s, u"电话"_s}
        << EmployeeImport::Choices{{u"序号"_s, u"备注"_s}, {u"电话"_s, u""_s}}
        << QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"姓名→姓名"_s, u"序号→备注"_s, u"电话→"_s}
        << QStringList{};
    // Choosing away a required column ends in the same message as a sheet that lacks it: the check
    // for required columns comes after the choices.
    QTest::newRow("a required column chosen away")
        << QStringList{u"工号"_s, u"部门"_s, u"姓名"_s} << EmployeeImport::Choices{{u"部门"_s, u""_s}}
        << QStringList{u"工作簿第1行缺少列名：隶属部门。未导入任何数据。"_s} << QStringList{};
    QTest::newRow("no header row") << QStringList{u"甲"_s, u"乙"_s} << none
                                   << QStringList{u"工作簿第1行缺少列名：员工编号、隶属部门、姓名。未导入任何数据。"_s}
                                   << QStringList{};
}

void tst_EmployeeImport::headerRows()
{
    QFETCH(QStringList, headers);
    QFETCH(EmployeeImport::Choices, chosen);
    QFETCH(QStringList, mapped);
    QFETCH(QStringList, left);
    SalesDepartment fx;
    Connection &db = fx.db;
    const QString path = fx.path;
    // The data row fills just the first three columns, which is why the accepted cases keep
    // number, department and name there. Further headers have empty cells.
    writeZip(path, handMade(textRow(1, headers) + textRow(2, {u"E1"_s, u"销售部"_s, u"张三"_s})));
    try {
        EmployeeImport import(WorkbookReader::readFirstSheet(path, {}, {}, WorkbookReader::Columns::UpToHeader), db,
                              chosen);
        QCOMPARE(mapping(import), mapped);
        // The two lists are joined, unknown headers first, so an expected list must keep that
        // order even where the sheet has them mixed.
        QCOMPARE(import.unknownHeaders() + import.repeatedHeaders(), left);
        // Every header not imported is named, in workbook order.
        QStringList notImported;
        // Picks the entries with nothing behind the arrow and cuts the arrow off: 序号→ becomes 序号.
        // Unknown, repeated and chosen-away headers end up in the one list alike.
        for (const QString &m : mapped)
            if (m.endsWith(u"→"_s))
                notImported << m.chopped(1);
        QCOMPARE(import.notImported(), notImported);
        QCOMPARE(import.rows().size(), std::size_t(1));
        QCOMPARE(ImportPreview::outcomeText(import.rows().front().outcome), u"新增"_s);
    } catch (const RuntimeError &error) {
        // A refused workbook must throw with exactly the expected message. Had it been accepted,
        // the comparison of the mapping above would fail instead, so neither way passes unnoticed.
        QCOMPARE(QStringList{error.description()}, mapped);
    }
}

void tst_EmployeeImport::titleRowsAboveTheHeader()
{
    SalesDepartment fx;
    Connection &db = fx.db;
    const QString path = fx.path;
    // A title, a note with a lone 姓名 in it (not a header row: no number), a blank row, the headers.
    writeZip(path, handMade(textRow(1, {u"2024年退休人员名单"_s}) + textRow(2, {u"制表：人事科"_s, u"姓名"_s})
                            + textRow(4, {u"工号"_s, u"部门"_s, u"姓名"_s}) + textRow(5, {u"E1"_s, u"销售部"_s, u"张三"_s})
                            + textRow(6, {u"E2"_s, u"销售部"_s, u"李四"_s})));
    EmployeeImport import(WorkbookReader::readFirstSheet(path, {}, {}, WorkbookReader::Columns::All), db);
    // Row 3 is missing from the XML, yet the header is reported as row 4 and the data as rows 5
    // and 6: positions come from the sheet's row numbers, not from counting the rows present.
    QCOMPARE(import.headerRow(), 4);
    // The rows skipped are reported with their cells joined by a blank, so a user can see what was
    // passed over. The blank row has nothing to show and is not listed.
    QCOMPARE(import.aboveHeader(), (QStringList{u"第1行“2024年退休人员名单”"_s, u"第2行“制表：人事科 姓名”"_s}));
    QStringList seen;
    for (const ImportRow &row : import.rows())
        seen << u"%1 %2 %3"_s.arg(row.sheetRow).arg(ImportPreview::outcomeText(row.outcome), row.number);
    QCOMPARE(seen, (QStringList{u"5 新增 E1"_s, u"6 新增 E2"_s}));

    // Row 10 is the last one looked at: under nine title rows the header is found.
    QByteArray titles;
    for (int r = 1; r <= 9; ++r)
        titles += textRow(r, {u"说明%1"_s.arg(r)});
    writeZip(path, handMade(titles + textRow(10, {u"工号"_s, u"部门"_s, u"姓名"_s}) + textRow(11, {u"E1"_s, u"销售部"_s, u"张三"_s})));
    EmployeeImport tenth(WorkbookReader::readFirstSheet(path), db);
    QCOMPARE(tenth.headerRow(), 10);
    QCOMPARE(tenth.rows().size(), std::size_t(1));
    QCOMPARE(tenth.rows().front().number, u"E1"_s);

    // Below row 10 no header row is looked for.
    QByteArray late = titles + textRow(10, {u"说明10"_s});
    // With row 10 a title too, the headers stand in row 11 and are not reached. The message then
    // speaks of row 1, as if the headers were expected there.
    writeZip(path, handMade(late + textRow(11, {u"工号"_s, u"部门"_s, u"姓名"_s})));
    QCOMPARE(raisedBy([&] { EmployeeImport(WorkbookReader::readFirstSheet(path), db); }).description(),
             u"工作簿第1行缺少列名：员工编号、隶属部门、姓名。未导入任何数据。"_s);
}

void tst_EmployeeImport::blanksAroundTheKeyColumns()
{
    // 员工编号, 姓名 and 隶属部门 lose blanks, full-width blanks and tabs around them; other
    // columns are taken as they stand.
    SalesDepartment fx;
    Connection &db = fx.db;
    const QString path = fx.path;
    writeZip(path, handMade(textRow(1, {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"民族"_s})
                            + textRow(2, {u"\u3000E1\t"_s, u" 销售部\u3000"_s, u"\t张三 "_s, u" 汉 "_s})));
    EmployeeImport import(WorkbookReader::readFirstSheet(path), db);
    QCOMPARE(import.rows().size(), std::size_t(1));
    const ImportRow &row = import.rows().front();
    QCOMPARE(ImportPreview::outcomeText(row.outcome), u"新增"_s);
    QStringList values;
    for (std::size_t i = 0; i < import.columns().size(); ++i)
        values << import.columns()[i].name + u'=' + row.values[i].toString();
    // 隶属部门 holds the department's id, 1, instead of its name, so the lookup must have come after
    // the trimming. The blanks around 汉 remain.
    QCOMPARE(values, (QStringList{u"员工编号=E1"_s, u"隶属部门=1"_s, u"姓名=张三"_s, u"民族= 汉 "_s}));
}

void tst_EmployeeImport::dateAndAgeCells_data()
{
    QTest::addColumn<QByteArray>("cells"); ///< D2 (出生日期) and E2 (年龄)
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("said");     ///< the reason, or the note of a row taken
    QTest::addColumn<QVariant>("birth");   ///< 出生日期 as stored
    QTest::addColumn<QVariant>("age");

    const QVariant null;
    const QVariant march7(u"1950-03-07"_s);
    const auto date = [](const char *typed) { return text("D2", typed); };
    // These spellings come to one stored form, yyyy-MM-dd. 18329 is a spreadsheet day number: 1
    // January 1950 is 18264, and 7 March comes 65 days later. It is accepted from a text cell as
    // well.
    for (const char *typed : {"1950.3.7", "1950.03.07", "1950-3-7", "1950/3/7", "19500307", "1950年3月7日",
                              " 1950 年 3 月 7 日 ", "１９５０．３．７", "18329"})
        QTest::newRow(typed) << date(typed) << u"新增"_s << u""_s << march7 << null;
    QTest::newRow("eight digits as a number") << QByteArray(R"(<c r="D2"><v>19500307</v></c>)") << u"新增"_s << u""_s
                                              << march7 << null;
    // A year with a month is stored as the first of the month, and the row carries a note because
    // that day was not in the sheet.
    for (const char *typed : {"1950.3", "1950-03", "1950/3", "1950年3月"})
        QTest::newRow(typed) << date(typed) << u"新增"_s << u"出生日期只有年月，按1日导入"_s << QVariant(u"1950-03-01"_s)
                             << null;
    // As a number, 1950.12 can mean only December. 1950.1 in the next case may be January, or
    // October whose final zero the number cannot keep, so that row is refused instead of guessed.
    QTest::newRow("year and month as a number") << QByteArray(R"(<c r="D2"><v>1950.12</v></c>)") << u"新增"_s
                                                << u"出生日期只有年月，按1日导入"_s << QVariant(u"1950-12-01"_s) << null;
    QTest::newRow("January or October as a number")
        << QByteArray(R"(<c r="D2"><v>1950.1</v></c>)") << u"拒绝"_s
        << u"出生日期“1950.1”在表格中存为数字，无法分辨是1月还是10月，请把该列设为文本格式后重新填写"_s << null << null;
    // A two-digit year could belong to more than one century, so it is refused. Six digits such as
    // 500307 count as a date of this kind and not as a day number.
    for (const char *typed : {"50.3.7", "50-3-7", "50年3月7日", "500307", "50.3"})
        QTest::newRow(typed) << date(typed) << u"拒绝"_s
                             << u"出生日期“%1”的年份只有两位，请写成四位年份"_s.arg(QString::fromUtf8(typed)) << null << null;
    QTest::newRow("year alone") << date("1950") << u"拒绝"_s << u"出生日期“1950”只有年份，没有月份"_s << null << null;
    // The parts must form a real date: 30 February and month 13 are refused, in digits as well as
    // in words and signs.
    for (const char *typed : {"1950-2-30", "1950.13", "19501301", "1950年2月30日", "三月"})
        QTest::newRow(typed) << date(typed) << u"拒绝"_s
                             << u"出生日期“%1”不是有效日期"_s.arg(QString::fromUtf8(typed)) << null << null;
    for (const char *typed : {"75岁", "75 岁", "75周岁"})
        QTest::newRow(typed) << text("E2", typed) << u"新增"_s << u""_s << null << QVariant(75);
    QTest::newRow("an age in words") << text("E2", "七十五岁") << u"拒绝"_s << u"年龄“七十五岁”不是整数"_s << null << null;
}

void tst_EmployeeImport::dateAndAgeCells()
{
    QFETCH(QByteArray, cells);
    QFETCH(QString, outcome);
    QFETCH(QString, said);
    QFETCH(QVariant, birth);
    QFETCH(QVariant, age);
    SalesDepartment fx;
    writeZip(fx.path, handMade(textRow(1, {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"出生日期"_s, u"年龄"_s}) + row2(cells)));
    EmployeeImport import(WorkbookReader::readFirstSheet(fx.path), fx.db);
    QCOMPARE(import.rows().size(), std::size_t(1));
    const ImportRow &row = import.rows().front();
    QCOMPARE(ImportPreview::outcomeText(row.outcome), outcome);
    QCOMPARE(row.outcome == ImportOutcome::Refuse ? row.reason : row.note, said);
    // A month-only date is counted under its own kind besides having its text. The year-alone
    // refusal says 只有年份, which does not contain the words looked for here.
    QCOMPARE(import.noted(ImportNote::MonthOnly), said.contains(u"只有年月"_s) ? 1 : 0);
    if (row.outcome == ImportOutcome::Refuse)
        return;
    // Indices 3 and 4 follow the order of the headers, in which 出生日期 is fourth and 年龄 fifth.
    QCOMPARE(row.values[3], birth);
    QCOMPARE(row.values[4], age);
    import.write(fx.db);
    Recordset rs;
    // typeof tells a NULL from an empty text, which coalesce alone would hide: a missing date
    // reads null: and a stored one text:1950-03-07. -1 stands for a missing age, and no case here
    // uses it as a real one.
    rs.open(u"select typeof(出生日期) || ':' || coalesce(出生日期, ''), coalesce(年龄, -1) from 员工详细资料"_s, fx.db,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), birth.isNull() ? u"null:"_s : u"text:"_s + birth.toString());
    QCOMPARE(rs.field(1).value().toInt(), age.isNull() ? -1 : age.toInt());
}

void tst_EmployeeImport::doubtfulValues()
{
    // Values the form's lists and dates would question are taken as they stand, each noted and
    // counted by kind; M/F/男性/女性 are written as 男/女 only when asked.
    SalesDepartment fx;
    Connection &db = fx.db;
    // 离职类别 as a new file has it (退休 among its values, not 老死 or 病退); 民族 with 汉 alone.
    db.execute(u"insert into 民族 (民族) values ('汉')"_s);
    // K1's number is stored with a lower-case x, while row 5 of the sheet types it with X. The
    // note on row 5 shows that the duplicate is found regardless of case.
    addEmployee(db, u"K1"_s, u"旧人"_s, 1, {{u"身份证号"_s, u"11010519491231002x"_s}});
    // Tomorrow is taken from the clock, so the case does not age. The format has no leading zeros,
    // as the expected note quotes the date in that form.
    const QString future = QDate::currentDate().addDays(1).toString(u"yyyy-M-d"_s);
    writeZip(fx.path, handMade(textRow(1, {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"性别"_s, u"民族"_s, u"离职类别"_s,
                                           u"出生日期"_s, u"离职日期"_s, u"身份证号"_s})
                               + textRow(2, {u"E1"_s, u"销售部"_s, u"甲"_s, u"M"_s, u"汉"_s, u"退休"_s})
                               + textRow(3, {u"E2"_s, u"销售部"_s, u"乙"_s, u"未知"_s, u"回"_s, u"老死"_s, u"1949-5-1"_s,
                                             u"1920-1-1"_s})
                               + textRow(4, {u"E3"_s, u"销售部"_s, u"丙"_s, u"女性"_s, u" 汉 "_s, u"老死"_s, future, future})
                               + textRow(5, {u"E4"_s, u"销售部"_s, u"丁"_s, u"女"_s, u""_s, u"病退"_s, u"1949-12-31"_s,
                                             u"1965-12-30"_s, u"11010519491231002X"_s})
                               + textRow(6, {u"E5"_s, u"后勤部"_s, u"戊"_s, u""_s, u"满"_s})));
    const auto notes = [](const EmployeeImport &import) {
        QStringList out;
        for (const ImportRow &row : import.rows())
            out << u"%1 %2"_s.arg(row.sheetRow).arg(row.note);
        return out;
    };
    EmployeeImport asTyped(WorkbookReader::readFirstSheet(fx.path), db);
    // Row 5 sits on the boundary: born on 1949-12-31, the employee turns 16 on 1965-12-31, and
    // leaving on 1965-12-30 is one day early. Row 3 misses its own limit by decades.
    QCOMPARE(notes(asTyped),
             (QStringList{u"2 性别“M”不是男或女（可按“男”导入）"_s,
                          u"3 性别“未知”不是男或女；民族“回”不在基础数据的“民族”列表中；离职类别“老死”不在基础数据的“离职类别”列表中；"
                          u"离职日期1920-1-1早于16周岁生日1965-5-1"_s,
                          u"4 性别“女性”不是男或女（可按“女”导入）；离职类别“老死”不在基础数据的“离职类别”列表中；出生日期%1晚于今天；"
                          u"离职日期%1晚于今天"_s.arg(future),
                          u"5 离职类别“病退”不在基础数据的“离职类别”列表中；离职日期1965-12-30早于16周岁生日1965-12-31；"
                          u"身份证号与员工编号为K1的员工旧人相同"_s,
                          u"6 民族“满”不在基础数据的“民族”列表中"_s}));
    QCOMPARE(asTyped.doubtful(), 5);
    // Counts are of rows, not of notes: row 3 has two values outside the lists and row 4 two late
    // dates, yet each adds one. Rows 3 to 6 make the four for the lists.
    const std::pair<ImportNote, int> counted[] = {{ImportNote::Sex, 3}, {ImportNote::NotInList, 4}, {ImportNote::Dates, 3},
                                                  {ImportNote::IdCard, 1}, {ImportNote::MonthOnly, 0}};
    for (const auto &[kind, n] : counted)
        QCOMPARE(asTyped.noted(kind), n);
    QCOMPARE(asTyped.rows()[0].values[3], QVariant(u"M"_s));
    // The values offered for the lists: those of the rows taken (row 6 is refused), each once.
    const EmployeeImport::ListValues offered = asTyped.newListValues();
    // 老死 occurs in two rows and is offered once. The values keep the order of the rows, which the
    // check after addToLists relies on.
    QCOMPARE(offered, (EmployeeImport::ListValues{{u"民族"_s, {u"回"_s}}, {u"离职类别"_s, {u"老死"_s, u"病退"_s}}}));

    EmployeeImport::Options options;
    // With the option set, the note changes from a proposal to a statement of what was done. 未知
    // has no male or female reading and stays as typed.
    options.sexAsMaleFemale = true;
    EmployeeImport asMeant(WorkbookReader::readFirstSheet(fx.path), db, {}, options);
    QCOMPARE(asMeant.rows()[0].note, u"性别“M”按“男”导入"_s);
    QCOMPARE(asMeant.rows()[0].values[3], QVariant(u"男"_s));
    QCOMPARE(asMeant.rows()[2].values[3], QVariant(u"女"_s));
    QCOMPARE(asMeant.rows()[1].values[3], QVariant(u"未知"_s));

    EmployeeImport::addToLists(db, offered);
    Recordset rs;
    // The subquery takes the two rows added last, newest first, so 病退 comes before 老死 although it
    // was added after it.
    rs.open(u"select group_concat(离职类别, '、') from (select 离职类别 from 离职类别 order by rowid desc limit 2)"_s, db,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), u"病退、老死"_s);
    EmployeeImport again(WorkbookReader::readFirstSheet(fx.path), db);
    QCOMPARE(again.noted(ImportNote::NotInList), 1); // 满 of the refused row
}

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The condition is put into the statement as it stands, so it must be valid SQL written by the
// test. Without one, the whole log is counted.
int logEntries(Connection &db, const QString &where = u"1 = 1"_s)
{
    Recordset rs;
    rs.open(u"select count(*) from 变更记录 where "_s + where, db, CursorType::ForwardOnly, LockType::ReadOnly);
    return rs.field(0).value().toInt();
}
} // namespace

void tst_EmployeeImport::secondImportChangesNothing()
{
    SalesDepartment fx;
    Connection &db = fx.db;
    const QStringList header{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"出生日期"_s, u"年龄"_s, u"身份证号"_s};
    writeZip(fx.path, handMade(textRow(1, header)
                               + textRow(2, {u"E1"_s, u"销售部"_s, u"张三"_s, u"1950.3"_s, u"75岁"_s, u"11010519491231002x"_s})
                               + textRow(3, {u"E2"_s, u"销售部"_s, u"李四"_s, u"19500307"_s})));
    // The first import stores 1950.3 as 1950-03-01, 75岁 as the number 75 and the final x as X. The
    // second must bring its cells to the same forms before comparing, or the rows would count as
    // changed.
    EmployeeImport(WorkbookReader::readFirstSheet(fx.path), db).write(db);

    // The same workbook again: every row 未改变, nothing written, the file's bytes as they were.
    const QByteArray before = fileBytes(fx.dir.databasePath());
    const int entries = logEntries(db);
    EmployeeImport same(WorkbookReader::readFirstSheet(fx.path), db);
    QCOMPARE(same.count(ImportOutcome::Same), 2);
    QCOMPARE(same.count(ImportOutcome::Update), 0);
    // write reports success although there is nothing to write; false is for an import that was
    // stopped.
    QVERIFY(same.write(db));
    QCOMPARE(fileBytes(fx.dir.databasePath()), before);
    QCOMPARE(logEntries(db), entries);

    // One name and one age changed: that row is an update of those two columns alone.
    writeZip(fx.path, handMade(textRow(1, header)
                               + textRow(2, {u"E1"_s, u"销售部"_s, u"张三"_s, u"1950.3"_s, u"76"_s, u"11010519491231002X"_s})
                               + textRow(3, {u"e2"_s, u"销售部"_s, u"李五"_s, u"1950-3-7"_s})));
    // Row 3 types e2, which finds E2, and writes the same date in another way, so its name is the
    // one change. In row 2 the X is now upper-case, as already stored, and just the age differs.
    EmployeeImport changed(WorkbookReader::readFirstSheet(fx.path), db);
    QCOMPARE(changed.count(ImportOutcome::Update), 2);
    QCOMPARE(ImportPreview::changesText(changed.rows()[0]), u"年龄：75 → 76"_s);
    QCOMPARE(ImportPreview::changesText(changed.rows()[1]), u"姓名：李四 → 李五"_s);
    QVERIFY(changed.write(db));
    // The log gets one entry per changed column, here one for each of the two rows. The check
    // below shows that both carry the newest 事件, so one import is one event.
    QCOMPARE(logEntries(db), entries + 2);
    QCOMPARE(logEntries(db, u"类别 = '修改' and ((字段 = '年龄' and 记录键 = 'E1' and 旧值 = 75 and 新值 = 76) "
                            "or (字段 = '姓名' and 记录键 = 'E2' and 旧值 = '李四' and 新值 = '李五'))"_s),
             2);
    QCOMPARE(logEntries(db, u"事件 = (select max(事件) from 变更记录)"_s), 2);

    // An imported employee deleted comes back from the log byte for byte.
    const auto storedBytes = [&db] {
        QStringList columns;
        for (const QString &column : Schema::employeeColumns())
            columns << u"typeof(\"%1\") || ':' || quote(\"%1\")"_s.arg(column);
        Recordset rs;
        rs.open(u"select rowid || '|' || "_s + columns.join(u" || '|' || "_s) + u" from 员工详细资料 where 员工编号 = 'E1'"_s, db,
                CursorType::ForwardOnly, LockType::ReadOnly);
        return rs.eof() ? QString() : rs.field(0).text();
    };
    const QString kept = storedBytes();
    // Checks the text before the delete: storedBytes gives an empty string for a missing row, and
    // two empty strings would compare equal at the end.
    QVERIFY(kept.contains(u"text:'11010519491231002X'"_s) && kept.contains(u"integer:76"_s));
    db.execute(u"delete from 员工详细资料 where 员工编号 = 'E1'"_s);
    Recordset last;
    // The delete was the last write, so the highest 事件 is its own. It has to be read before the
    // restore, which is told which event to bring back.
    last.open(u"select max(事件) from 变更记录"_s, db, CursorType::ForwardOnly, LockType::ReadOnly);
    const qint64 deleteEvent = last.field(0).value().toLongLong();
    last.close();
    ChangeLog::restoreEmployees(db, deleteEvent, ChangeLog::deletedEmployees(db, deleteEvent));
    QCOMPARE(storedBytes(), kept);

    // The file's kept counts followed the import's writes, the delete and the restore.
    if (db.can(EngineFeature::SingleFile)) {
        // The kept numbers must again be 2, E1 restored and E2 untouched. A count that missed the
        // delete or the restore would be off by one.
        const std::optional<DepartmentHeads> heads = db.keptHeads();
        QVERIFY(heads);
        QCOMPARE(heads->total, qint64(2));
        QCOMPARE(heads->byName.value(u"销售部"_s), qint64(2));
        // 三 occurs in 张三 and no longer in the other name, now 李五, so one row is expected. It also
        // shows that the index has the restored employee again.
        const std::optional<IndexedCondition> named = db.indexedContains(u"姓名"_s, u"三"_s);
        QVERIFY(named);
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 where "_s + named->clause, db, CursorType::Static, LockType::ReadOnly,
                named->params);
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.field(0).text(), u"E1"_s);
    }
}

void tst_EmployeeImport::stoppedImportLeavesNothing()
{
    SalesDepartment fx;
    Connection &db = fx.db;
    const QStringList header{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s};
    // The names share 欧阳明 and differ in the last character, so one search finds them together and
    // a longer one tells them apart.
    writeZip(fx.path, handMade(textRow(1, header) + textRow(2, {u"E1"_s, u"销售部"_s, u"欧阳明月"_s})));
    EmployeeImport(WorkbookReader::readFirstSheet(fx.path), db).write(db);
    writeZip(fx.path, handMade(textRow(1, header) + textRow(2, {u"E1"_s, u"销售部"_s, u"欧阳明日"_s})
                               + textRow(3, {u"E2"_s, u"销售部"_s, u"欧阳明天"_s})));
    const QByteArray before = fileBytes(fx.dir.databasePath());
    // The first entry says which way the search went. The expected lists begin with indexed, so a
    // silent fall back to the like scan fails even when it finds the same employees.
    const auto found = [&db](const QString &typed) {
        const auto condition = SearchIndex::containsCondition(db, u"姓名"_s, typed);
        QStringList numbers{condition ? u"indexed"_s : u"scanned"_s};
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 where "_s
                    + (condition ? condition->clause : u"姓名 like ?"_s) + u" order by 员工编号"_s,
                db, CursorType::Static, LockType::ReadOnly,
                condition ? condition->params : QVariantList{u'%' + typed + u'%'});
        for (; !rs.eof(); rs.moveNext())
            numbers << rs.field(0).text();
        return numbers;
    };

    // Stopped at its last row: the update and the new row go, and so does what the index was given.
    EmployeeImport stopped(WorkbookReader::readFirstSheet(fx.path), db);
    // The callback's false stops the import, and write passes that on by returning false. The
    // update of E1 and the insert of E2 stand in one unit, so the file must have its former bytes.
    QVERIFY(!stopped.write(db, [](int, int) { return false; }));
    QCOMPARE(fileBytes(fx.dir.databasePath()), before);
    QCOMPARE(found(u"欧阳明"_s), QStringList({u"indexed"_s, u"E1"_s}));

    // Written whole, both are found through the index, and the next employee added is as well.
    QVERIFY(EmployeeImport(WorkbookReader::readFirstSheet(fx.path), db).write(db));
    QCOMPARE(found(u"欧阳明"_s), QStringList({u"indexed"_s, u"E1"_s, u"E2"_s}));
    QCOMPARE(found(u"欧阳明天"_s), QStringList({u"indexed"_s, u"E2"_s}));
    // E1 is now 欧阳明日, so its old name must find no one: an update has to take the old text out of
    // the index as well as put the new one in.
    QCOMPARE(found(u"欧阳明月"_s), QStringList({u"indexed"_s}));
    // This insert does not pass through EmployeeImport, so it shows that the index still follows
    // ordinary writes after an import.
    db.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E3', 1, '欧阳明星')"_s);
    QCOMPARE(found(u"欧阳明星"_s), QStringList({u"indexed"_s, u"E3"_s}));
}

void tst_EmployeeImport::importLogContent()
{
    SalesDepartment fx;
    Connection &db = fx.db;
    addEmployee(db, u"E1"_s, u"张三"_s, 1);
    // The sheet has one row for each heading of the log: row 3 updates E1, row 4 is new and
    // doubtful, row 5 is refused. Row 1 is a title, which puts the headers in row 2.
    writeZip(fx.path, handMade(textRow(1, {u"说明：人事科"_s})
                               + textRow(2, {u"工号"_s, u"部门"_s, u"姓名"_s, u"进厂时间"_s, u"性别"_s, u"序号"_s})
                               + textRow(3, {u"E1"_s, u"销售部"_s, u"张三丰"_s})
                               + textRow(4, {u"E2"_s, u"销售部"_s, u"李四"_s, u"1980.5"_s, u"M"_s, u"1"_s})
                               + textRow(5, {u"E3"_s, u"后勤部"_s, u"王五"_s, u"80.5.1"_s})));
    EmployeeImport import(WorkbookReader::readFirstSheet(fx.path), db);
    // A fixed time makes the whole text predictable, since it appears in both the first line and
    // the second.
    const QDateTime at(QDate(2026, 5, 4), QTime(9, 8, 7));
    // The text ends in a line break, so the split gives a final empty entry. Row 4 has two notes
    // yet counts as one doubtful row, and row 5 lists both of its reasons on one line.
    QCOMPARE(ImportLog::text(import, fx.path, u"名册"_s, at, u"admin"_s).split(u'\n'),
             (QStringList{u"2026-05-04 09:08:07 in.xlsx：新增1人，更新1人，未导入1行，存疑1行"_s,
                          u"时间：2026-05-04 09:08:07"_s,
                          u"操作员：admin"_s,
                          u"文件："_s + QDir::toNativeSeparators(fx.path),
                          u"工作表：名册"_s,
                          u"列名所在行：第2行"_s,
                          u"列对应："_s,
                          u"  工号 → 员工编号"_s,
                          u"  部门 → 隶属部门"_s,
                          u"  姓名 → 姓名"_s,
                          u"  进厂时间 → 入本单位日期"_s,
                          u"  性别 → 性别"_s,
                          u"  序号 → (不导入)"_s,
                          u"以下各列没有导入：序号"_s,
                          u"新增1人，更新1人，未导入1行，存疑1行。"_s,
                          u"未导入的行："_s,
                          u"  第5行：隶属部门“后勤部”不存在；入本单位日期“80.5.1”的年份只有两位，请写成四位年份"_s,
                          u"更新的行："_s,
                          u"  第3行（E1）：姓名 张三 → 张三丰"_s,
                          u"存疑的行："_s,
                          u"  第4行：入本单位日期只有年月，按1日导入；性别“M”不是男或女（可按“男”导入）"_s,
                          u""_s}));
}

void tst_EmployeeImport::twoLogsInOneSecond()
{
    // Imports in the same second keep a log each; the newest is listed first, past "-9" too.
    QTemporaryDir dir;
    const QDateTime at(QDate(2026, 5, 4), QTime(9, 8, 7));
    QStringList written;
    // Prepending builds the list newest first, the order that recent must return. The second
    // number in a name starts after the first file, which has none, so the eleventh import ends in
    // -11.
    for (int i = 1; i <= 11; ++i)
        written.prepend(ImportLog::write(dir.path(), u"第%1次\n"_s.arg(i), at));
    QCOMPARE(QFileInfo(written.front()).fileName(), u"导入-20260504-090807-11.txt"_s);
    QCOMPARE(QFileInfo(written.back()).fileName(), u"导入-20260504-090807.txt"_s);
    // As plain text, -10 and -11 would sort before -9, so the suffix has to be compared as a
    // number. Asking for 20 returns the 11 there are.
    QCOMPARE(ImportLog::recent(dir.path(), 20), written);
    // The summary is the log's first line without its line break, and a limit of 1 gives the
    // newest log.
    QCOMPARE(ImportLog::summary(ImportLog::recent(dir.path(), 1).front()), u"第11次"_s);
}

HV_TEST_MAIN(tst_EmployeeImport)
#include "tst_EmployeeImport.moc"
