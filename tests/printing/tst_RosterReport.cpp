// The roster written as PDF and read back: rows in order, the header and page number on every
// page, long text wrapped in full, columns fitted to the page, cancel leaving no file.
#include "PdfText.h"
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "printing/PdfOutput.h"
#include "printing/RosterColumns.h"
#include "printing/RosterReport.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

/// A model with these headers and rows.
std::unique_ptr<QStandardItemModel> table(const QStringList &headers, const QList<QStringList> &rows)
{
    auto model = std::make_unique<QStandardItemModel>(int(rows.size()), int(headers.size()));
    model->setHorizontalHeaderLabels(headers);
    // Each row needs at least as many texts as there are headers, since the inner loop indexes by
    // header. The model takes ownership of the items set here.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < headers.size(); ++c)
            model->setItem(r, c, new QStandardItem(rows[r][c]));
    return model;
}

// The model's columns from left to right, for reports that print everything in its original order.
QList<int> allColumns(const QAbstractItemModel &model)
{
    QList<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(c);
    return columns;
}

// Numbers start at E1000, so they keep four digits for every row count used here. The letter E
// also lets a test pick the table rows out of the extracted page text.
QString employeeNumber(int i)
{
    return u"E"_s + QString::number(1000 + i);
}

} // namespace

// The tests build a small model in memory, write it with writePdf and read the file back through
// PdfText, so they check what reached the page as well as what the report says of itself.
class tst_RosterReport : public QObject {
    Q_OBJECT
private slots:
    void rowsInOrderWithHeaderOnEveryPage();
    void columnsInTheGivenOrder();
    void longTextWrapsInFull_data();
    void longTextWrapsInFull();
    void manyColumnsFitThePage();
    void defaultColumnsReadAtAGlance_data();
    void defaultColumnsReadAtAGlance();
    void cancelLeavesNoFile();
    void charactersBeyondTheBasicPlaneInTheText();
    void rowsThatFillAPageStayOnIt_data();
    void rowsThatFillAPageStayOnIt();
};

void tst_RosterReport::rowsInOrderWithHeaderOnEveryPage()
{
    // 120 one-line rows of a small company.
    const QStringList surnames{u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s};
    QList<QStringList> rows;
    // The names differ by their number even where the surname repeats, and the day stays within 1
    // to 28. Row 7, for example, is E1007, 李员工7, 1960-3-8.
    for (int i = 0; i < 120; ++i)
        rows.append({employeeNumber(i), u"销售部"_s, surnames[i % 6] + u"员工"_s + QString::number(i),
                     u"1960-3-"_s + QString::number(i % 28 + 1)});
    const auto model = table({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"出生日期"_s}, rows);
    // The date is passed in, so that the file title and the printed date can be compared with
    // fixed texts.
    RosterReport report(*model, allColumns(*model), u"华宇机械厂"_s, u"部门:销售部"_s, QDate(2024, 5, 1));
    QCOMPARE(report.title(), u"华宇机械厂人员花名册"_s);
    QCOMPARE(report.fileTitle(), u"华宇机械厂人员花名册2024-5-1"_s);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"roster.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    // Four columns fit across a portrait page.
    QCOMPARE(report.orientation(), QPageLayout::Portrait);
    QCOMPARE(PdfText::pages(pdf), 3);
    QCOMPARE(report.pageCount(), 3);
    // Nine points is the base size; a smaller value would mean the columns had been shrunk to fit.
    QCOMPARE(report.fontPoints(), 9.0);

    const QString first = PdfText::text(pdf, 1);
    QVERIFY2(first.contains(u"华宇机械厂人员花名册"_s), qPrintable(first));
    QVERIFY(first.contains(u"范围：部门:销售部"_s));
    QVERIFY(first.contains(u"打印日期：2024-5-1"_s));
    // The count runs on across the pages and is not reset, so a row lost, repeated or swapped at a
    // page break makes the comparisons below fail.
    int next = 0;
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfText::text(pdf, page);
        const QStringList lines = text.split(u'\n');
        QVERIFY2(QRegularExpression(u"员工编号\\s+隶属部门\\s+姓名\\s+出生日期"_s).match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY2(text.contains(u"第 "_s + QString::number(page) + u" 页 共 3 页"_s), qPrintable(text));
        // The title belongs to the first page alone; later pages repeat just the column headers
        // and the page number.
        if (page > 1)
            QVERIFY(!text.contains(u"人员花名册"_s));
        // Every row on its own line, its number, name and date together, in order.
        for (const QString &line : lines) {
            // The titles, column headers and page numbers hold no Latin E, so the lines left are
            // the table rows.
            if (!line.contains(u'E'))
                continue;
            // Extracted columns are padded with runs of spaces, hence SkipEmptyParts. The words
            // are then number, department, name and date; the department at 1 is the same in all
            // rows and is not compared.
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            QCOMPARE(words.value(0), rows[next][0]);
            QCOMPARE(words.value(2), rows[next][2]);
            QCOMPARE(words.value(3), rows[next][3]);
            ++next;
        }
    }
    QCOMPARE(next, 120);
}

void tst_RosterReport::columnsInTheGivenOrder()
{
    const auto model = table({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}, {{u"E1"_s, u"财务部"_s, u"赵敏"_s}});
    // The positions are model columns: 姓名 at 2 is printed first, then 员工编号 at 0. Column 1 is not
    // asked for, so its value 财务部 must not appear in the file.
    RosterReport report(*model, {2, 0}, u"华宇机械厂"_s, u"全公司"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    const QString text = PdfText::text(pdf);
    QVERIFY2(QRegularExpression(u"姓名\\s+员工编号\\n"_s).match(text).hasMatch(), qPrintable(text));
    QVERIFY(QRegularExpression(u"赵敏\\s+E1\\n"_s).match(text).hasMatch());
    QVERIFY(!text.contains(u"财务部"_s));
}

void tst_RosterReport::longTextWrapsInFull_data()
{
    QTest::addColumn<QString>("resume");
    QTest::addColumn<int>("pages");
    QString chinese;
    for (int i = 0; i < 40; ++i)
        chinese += u"第"_s + QString::number(i) + u"年在第一机械厂任车间主任，负责生产调度。"_s;
    QTest::newRow("one page") << chinese << 1;
    QString lines;
    // Quotes, ampersands and angle brackets are included because text taken as markup would lose
    // or change them.
    for (int i = 0; i < 300; ++i)
        lines += u"1980年"_s + QString::number(i) + u"月 \"调入\" 'a&b<c>' 第三车间\n"_s;
    QTest::newRow("taller than a page") << lines << 5;
    // 36 characters repeated 30 times make 1080 without a space, so the text can wrap only inside
    // the word.
    QTest::newRow("one long word") << QString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s).repeated(30) << 1;
}

void tst_RosterReport::longTextWrapsInFull()
{
    QFETCH(QString, resume);
    QFETCH(int, pages);
    const auto model = table({u"员工编号"_s, u"姓名"_s, u"个人简历"_s},
                             {{u"E1"_s, u"周芷若"_s, resume}, {u"E2"_s, u"宋青书"_s, u"无"_s}});
    // Only the résumé column is printed, so the body of the pages is nothing but that text. The
    // short second row shows that printing goes on properly after a very tall one.
    RosterReport report(*model, {2}, u"华宇机械厂"_s, u"全公司"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    QCOMPARE(PdfText::pages(pdf), pages);
    QString body;
    for (int page = 1; page <= pages; ++page) {
        QString text = PdfText::text(pdf, page);
        // The page number goes first, while its exact text is known. On page one everything up to
        // and including the four-character column header is then cut away, title and scope with
        // it; on later pages just the repeated header is removed. What remains is the column's
        // text in reading order.
        text.remove(u"第 "_s + QString::number(page) + u" 页 共 "_s + QString::number(pages) + u" 页"_s);
        if (page == 1)
            text = text.mid(text.indexOf(u"个人简历"_s) + 4);
        else
            text.remove(u"个人简历"_s);
        body += text;
    }
    // Both sides go through squeezed, so the places where lines wrap or pages break do not matter,
    // but a missing or doubled character does.
    QCOMPARE(PdfText::squeezed(body), PdfText::squeezed(resume) + u"无"_s);
}

void tst_RosterReport::manyColumnsFitThePage()
{
    // 48 columns, as the whole company shows: refused for the print window, and printed anyway
    // the face stops at its smallest legible size with every header and value still there.
    QStringList headers;
    QStringList row;
    for (int c = 0; c < 48; ++c) {
        headers.append(u"栏目"_s + QString::number(c));
        row.append(u"值"_s + QString::number(c));
    }
    const auto model = table(headers, {row});
    RosterReport report(*model, allColumns(*model), u"华宇机械厂"_s, u"全公司"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    // The refusal is only a text for the caller to show; writePdf has just succeeded with the same
    // report. The message gives the column count, 48, and the 8 point limit that the face is held
    // to below.
    QCOMPARE(report.refusal(), u"所选的48列在横放的A4纸上也排不下(字号不能小于8磅),请减少列数。"_s);
    QCOMPARE(report.orientation(), QPageLayout::Landscape);
    QCOMPARE(report.fontPoints(), 8.0);
    QCOMPARE(PdfText::pages(pdf), 1);
    // Narrow columns wrap their texts, so only the count of each is certain.
    const QString text = PdfText::squeezed(PdfText::text(pdf));
    // One character cannot be split by wrapping, while 栏目12 can. Each header holds 栏 once and each
    // value 值 once, and neither occurs in the title or scope, so 48 of each means that none was
    // lost.
    QCOMPARE(text.count(u"栏"_s), 48);
    QCOMPARE(text.count(u"值"_s), 48);
}

void tst_RosterReport::defaultColumnsReadAtAGlance_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("short names: portrait") << u"一车间"_s << false;
    // The department is the only value that differs between the two cases, so its width alone
    // turns the page.
    QTest::newRow("names of sixteen characters: landscape") << u"华宇机械厂第一车间机加工班组甲组"_s << true;
}

void tst_RosterReport::defaultColumnsReadAtAGlance()
{
    // The usual columns of a real list, at the base face, every value on one line.
    QFETCH(QString, department);
    QFETCH(bool, landscape);
    const QStringList fields{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"性别"_s, u"出生日期"_s, u"年龄"_s, u"职务"_s,
                             u"离职类别"_s, u"离职日期"_s, u"联系电话"_s, u"身份证号"_s, u"备注"_s};
    QList<QStringList> rows;
    for (int i = 0; i < 30; ++i)
        rows.append({employeeNumber(i), department, u"欧阳明月"_s, u"女"_s, u"1955-5-5"_s, u"71"_s, u"高级工程师"_s,
                     u"退休"_s, u"2015-5-31"_s, u"0571-88886666"_s, u"33010619550505002X"_s, u"备注不打印"_s});
    const auto model = table(fields, rows);
    // 序号 becomes RowNumber, 员工编号 0, 姓名 2 and so on, with 隶属部门, at 1, printed after 年龄. 备注 is in
    // the model but not among the defaults, so it gets no position.
    RosterReport report(*model, RosterColumns::positions(RosterColumns::defaults(), fields), u"华宇机械厂"_s,
                        u"全公司"_s);
    // An empty text means the columns fit. It is asked here before anything has been written, so
    // the report must work out its layout on demand.
    QCOMPARE(report.refusal(), QString());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    // The page size comes from the file through pdfinfo, not from the report's orientation(). The
    // spacing in the expected texts is that of the tool's output.
    const QString size = PdfText::run(u"pdfinfo"_s, {pdf});
    QVERIFY2(size.contains(landscape ? u"Page size:       842 x 595 pts (A4)"_s
                                     : u"Page size:       595 x 842 pts (A4)"_s),
             qPrintable(size));
    QCOMPARE(report.fontPoints(), 9.0);
    // This size is read from the file, so text drawn smaller than fontPoints() claims would be
    // noticed.
    QVERIFY2(PdfText::smallestFontPoints(pdf) >= 8.0, qPrintable(QString::number(PdfText::smallestFontPoints(pdf))));
    const QString text = PdfText::text(pdf);
    QVERIFY2(QRegularExpression(u"序号\\s+员工编号\\s+姓名\\s+性别\\s+出生日期\\s+年龄\\s+隶属部门\\s+职务\\s+离职类别\\s+"
                                "离职日期\\s+联系电话\\s+身份证号\\n"_s).match(text).hasMatch(), qPrintable(text));
    // The pattern wants all twelve values between two line ends, which fails if any of them
    // wrapped. The row number starts at 1 for model row 0.
    QVERIFY(QRegularExpression(u"\\n\\s*1\\s+E1000\\s+欧阳明月\\s+女\\s+1955-5-5\\s+71\\s+"_s + department
                               + u"\\s+高级工程师\\s+退休\\s+2015-5-31\\s+0571-88886666\\s+33010619550505002X\\n"_s)
                .match(text).hasMatch());
    QVERIFY(!text.contains(u"备注不打印"_s));
}

void tst_RosterReport::cancelLeavesNoFile()
{
    QList<QStringList> rows;
    // The list must be long enough for progress to be reported several times before the cancel.
    for (int i = 0; i < 2000; ++i)
        rows.append({employeeNumber(i), u"员工"_s + QString::number(i)});
    const auto model = table({u"员工编号"_s, u"姓名"_s}, rows);
    RosterReport report(*model, {0, 1}, u"华宇机械厂"_s, u"全公司"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"花名册.pdf"_s);

    // Cancelled while the pages are painted: nothing at the path, no temporary file left.
    int calls = 0;
    // Returning false cancels. The first call goes on whatever its numbers are; later ones go on
    // until three quarters are done. With a total of 40, for example, the limit is 30, so 29
    // continues and 30 stops.
    const PrintProgress cancelLate = [&](int done, int total) { return ++calls < 2 || done < total * 3 / 4; };
    QVERIFY(!writePdf(report, pdf, cancelLate));
    // More than two calls show that the second one was still allowed to continue, so the cancel
    // came during the work and not at its start.
    QVERIFY(calls > 2);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file already there stays as it was.
    {
        // The block ends the QFile's life, which closes it and puts its content on disk before
        // writePdf is called on the same path.
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    // This time the very first call cancels, and the file must keep both its name and its content.
    QVERIFY(!writePdf(report, pdf, [](int, int) { return false; }));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"花名册.pdf"_s});
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("earlier"));
    // An open handle can keep a file from being replaced on Windows, so it is closed before the
    // next write.
    old.close();

    // Finished, it replaces the file.
    QVERIFY(writePdf(report, pdf));
    // The same report object was cancelled twice before; its page count must still match the
    // finished file.
    QCOMPARE(PdfText::pages(pdf), report.pageCount());

    // A folder that cannot be written: an error, not a success.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, writePdf(report, dir.filePath(u"missing/花名册.pdf"_s)));
}

void tst_RosterReport::charactersBeyondTheBasicPlaneInTheText()
{
    // 𠮷 and 😀 each take two UTF-16 units in a QString, so measuring or cutting text unit by unit
    // would break them. The second row holds only ordinary characters and must come out whole
    // beside them.
    const auto model = table({u"员工编号"_s, u"姓名"_s, u"地址"_s},
                             {{u"E1"_s, u"𠮷野家"_s, u"杭州市西湖路1号😀"_s}, {u"E2"_s, u"王建国"_s, u"北京路2号"_s}});
    RosterReport report(*model, allColumns(*model), u"华宇机械厂"_s, u"全公司"_s, QDate(2024, 5, 1));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    QCOMPARE(PdfText::pages(pdf), 1);
    const QString text = PdfText::text(pdf);
    QVERIFY2(QRegularExpression(u"\\n *E1 +𠮷野家 +杭州市西湖路1号😀\\n"_s).match(text).hasMatch(), qPrintable(text));
    QVERIFY(QRegularExpression(u"\\n *E2 +王建国 +北京路2号\\n"_s).match(text).hasMatch());
    QVERIFY(QRegularExpression(u"员工编号 +姓名 +地址\\n"_s).match(text).hasMatch());
    QVERIFY(text.contains(u"华宇机械厂人员花名册"_s));
    // Text can be extracted from a PDF even if its glyphs do not show, so the rendered first page
    // is checked for ink as well.
    QVERIFY(PdfText::ink(PdfText::firstPage(pdf)) > 0.001);
}

void tst_RosterReport::rowsThatFillAPageStayOnIt_data()
{
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("pages");
    // The number counts rows added after the tall one: none leaves a single full page, and one
    // more must open a second.
    QTest::newRow("exactly full") << 0 << 1;
    QTest::newRow("one row more") << 1 << 2;
}

void tst_RosterReport::rowsThatFillAPageStayOnIt()
{
    // Ten one-line rows, then a row of as many lines as the first page has room left for, from
    // the layout's own measures: the page is full to the last line.
    QFETCH(int, rowsAfter);
    QFETCH(int, pages);
    QList<QStringList> rows;
    for (int i = 0; i < 10; ++i)
        rows.append({employeeNumber(i), u"员工"_s + QString::number(i)});
    auto model = table({u"员工编号"_s, u"姓名"_s}, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"r.pdf"_s);
    // This report holds just the ten short rows and is written only so that its measures can be
    // read. The file is overwritten by the real one further down.
    RosterReport measuring(*model, {0, 1}, u"华宇机械厂"_s, u"全公司"_s);
    QVERIFY(writePdf(measuring, pdf));
    const RosterReport::Metrics m = measuring.metrics();
    QVERIFY(m.lineHeight > 0);
    qreal room = m.firstPageRoom;
    // Padding is counted once for each row, not for each line, so a one-line row takes a line
    // height plus one padding.
    for (int i = 0; i < 10; ++i)
        room -= m.lineHeight + m.rowPadding;
    // The tall row also needs its own padding once. With 100 left, a padding of 4 and a line
    // height of 12, (100 - 4) / 12 gives 8 lines. The small addition keeps a quotient such as
    // 7.9999999 from being cut down to 7.
    const int lines = int((room - m.rowPadding) / m.lineHeight + 1e-6);
    QVERIFY(lines >= 2);
    QStringList tall;
    // The lines are numbered so that the last one can be looked for by its own text.
    for (int k = 0; k < lines; ++k)
        tall.append(u"第"_s + QString::number(k + 1) + u"行"_s);
    rows.append({u"E9999"_s, tall.join(u'\n')});
    for (int i = 0; i < rowsAfter; ++i)
        rows.append({u"E8888"_s, u"最后一人"_s});
    // The old model, on which measuring was built, is destroyed here, so measuring must not be
    // used from here on. Its measures were copied into m and stay valid.
    model = table({u"员工编号"_s, u"姓名"_s}, rows);

    // The columns, company and scope are the same as in measuring, since a different heading could
    // change the room on the first page.
    RosterReport report(*model, {0, 1}, u"华宇机械厂"_s, u"全公司"_s);
    QVERIFY(writePdf(report, pdf));
    QCOMPARE(report.pageCount(), pages);
    QCOMPARE(PdfText::pages(pdf), pages);
    const QString first = PdfText::text(pdf, 1);
    QVERIFY2(first.contains(tall.last()), qPrintable(first));
    // In the first case this person is not in the model at all; in the second the full page must
    // push the row to page two.
    QCOMPARE(first.contains(u"最后一人"_s), false);
    if (pages == 2)
        QVERIFY(PdfText::text(pdf, 2).contains(u"最后一人"_s));
}

HV_TEST_MAIN(tst_RosterReport)
#include "tst_RosterReport.moc"
