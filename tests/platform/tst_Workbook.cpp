/*
 * Writes .xlsx files through Workbook and Worksheet into a temporary folder, reads them back with
 * readWorkbook and compares cells, types and formats; refused calls are checked by the
 * RuntimeError they raise. Qt Test calls init and cleanup around each case and data row, so every
 * run has its own output folder and its own scratch folder. A typical case fills a book, saves it
 * and then reads the file, because saving, failing to save and quitting all leave the book closed.
 * scratchLeft shows whether files stayed behind in the folder that TMPDIR names.
 */
#include "support/RaisedBy.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"

#include "core/RuntimeError.h"
#include "formats/Workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

// A slot ending in _data fills the table for the slot of the same name and runs before init, so it
// must not use m_dir or m_temp: both are null at that point.
class tst_Workbook : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valuesReadBack_data();
    void valuesReadBack();
    void cellsCountFromOne();
    void rowsInOrderKeepsToItsOrder();
    void tooLongText();
    void cutText_data();
    void cutText();
    void cellOutsideTheSheet();
    void saveReplacesExistingFile();
    void failedSaveLeavesNoFile();
    void quitWritesNothing();

private:
    QString scratchLeft() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_oldTemp;
};

void tst_Workbook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A private temporary folder, so that the scratch files of this case alone are seen.
    m_temp = std::make_unique<QTemporaryDir>();
    // Must be read before the next line overwrites the variable; otherwise cleanup would restore
    // the private folder instead of the earlier one.
    m_oldTemp = qEnvironmentVariable("TMPDIR");
    qputenv("TMPDIR", m_temp->path().toUtf8());
}

void tst_Workbook::cleanup()
{
    // An unset variable was read as an empty string, so an empty value means removal. The variable
    // is put back before the folder it names is deleted, so TMPDIR never points to a removed
    // folder.
    if (m_oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTemp.toUtf8());
    m_temp.reset();
    m_dir.reset();
}

// Joins the names of the files left in the private temporary folder, hidden ones included, so that
// a failed comparison with an empty string names the leftovers. Subfolders are not listed.
QString tst_Workbook::scratchLeft() const
{
    return QDir(m_temp->path()).entryList(QDir::Files | QDir::Hidden).join(u", "_s);
}

// Text must stay text even where it looks like a formula or a number, and a null and an empty text
// both expect no cell at all. Dates from 1900 to 9999 expect real date cells, earlier ones General
// text in the same layout.
void tst_Workbook::valuesReadBack_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");     // what the reader sees; "" for an empty cell
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("format");

    const QString longText = QString(u"长"_s).repeated(10000);
    QTest::newRow("chinese") << QVariant(u"张三丰 研发部"_s) << u"text"_s << QVariant(u"张三丰 研发部"_s) << u"General"_s;
    QTest::newRow("quotes and markup") << QVariant(u"\"O'Brien\" <b>&amp;</b> 'x'"_s) << u"text"_s
                                       << QVariant(u"\"O'Brien\" <b>&amp;</b> 'x'"_s) << u"General"_s;
    QTest::newRow("emoji") << QVariant(u"笑😀👍🏽"_s) << u"text"_s << QVariant(u"笑😀👍🏽"_s) << u"General"_s;
    QTest::newRow("formula stays text") << QVariant(u"=1+1"_s) << u"text"_s << QVariant(u"=1+1"_s) << u"General"_s;
    QTest::newRow("number text stays text") << QVariant(u"007"_s) << u"text"_s << QVariant(u"007"_s) << u"General"_s;
    // XML 1.0 forbids \x01 and \x1f and a parser turns a plain \r\n into \n, so these characters
    // come back only if they were escaped on writing.
    QTest::newRow("control characters") << QVariant(u"行一\r\n行二\t制表\x01\x1f"_s) << u"text"_s
                                        << QVariant(u"行一\r\n行二\t制表\x01\x1f"_s) << u"General"_s;
    // Text that already has the form of an escape needs its first underscore escaped, or _x0041_
    // would be decoded to A.
    QTest::newRow("escape-like text") << QVariant(u"_x0041_ 和 _x005F_"_s) << u"text"_s
                                      << QVariant(u"_x0041_ 和 _x005F_"_s) << u"General"_s;
    QTest::newRow("blanks kept") << QVariant(u"  两边有空格  "_s) << u"text"_s << QVariant(u"  两边有空格  "_s) << u"General"_s;
    QTest::newRow("10000 characters") << QVariant(longText) << u"text"_s << QVariant(longText) << u"General"_s;
    QTest::newRow("integer") << QVariant(42) << u"number"_s << QVariant(42) << u"General"_s;
    QTest::newRow("negative real") << QVariant(-3.25) << u"number"_s << QVariant(-3.25) << u"General"_s;
    QTest::newRow("date") << QVariant(QDate(2008, 5, 1)) << u"date"_s << QVariant(u"2008-05-01T00:00:00"_s)
                          << u"yyyy-mm-dd"_s;
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))) << u"date"_s
                                   << QVariant(u"1999-12-31T23:59:58"_s) << u"yyyy-mm-dd hh:mm:ss"_s;
    QTest::newRow("date before 1900 as text") << QVariant(QDate(1899, 12, 30)) << u"text"_s
                                              << QVariant(u"1899-12-30"_s) << u"General"_s;
    QTest::newRow("time before 1900 as text") << QVariant(QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59)))
                                              << u"text"_s << QVariant(u"1899-12-31 23:59:59"_s) << u"General"_s;
    // 1900 is a year of dates: its first day, the days around the spreadsheet's false 29 February.
    QTest::newRow("1900-01-01 a date") << QVariant(QDate(1900, 1, 1)) << u"date"_s
                                       << QVariant(u"1900-01-01T00:00:00"_s) << u"yyyy-mm-dd"_s;
    QTest::newRow("1900-02-28 a date") << QVariant(QDate(1900, 2, 28)) << u"date"_s
                                       << QVariant(u"1900-02-28T00:00:00"_s) << u"yyyy-mm-dd"_s;
    QTest::newRow("1900-03-01 a date") << QVariant(QDate(1900, 3, 1)) << u"date"_s
                                       << QVariant(u"1900-03-01T00:00:00"_s) << u"yyyy-mm-dd"_s;
    QTest::newRow("1900-01-01 00:00:01 a date") << QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0, 1)))
                                                << u"date"_s << QVariant(u"1900-01-01T00:00:01"_s)
                                                << u"yyyy-mm-dd hh:mm:ss"_s;
    QTest::newRow("9999-12-31 a date") << QVariant(QDate(9999, 12, 31)) << u"date"_s
                                       << QVariant(u"9999-12-31T00:00:00"_s) << u"yyyy-mm-dd"_s;
    QTest::newRow("truth value") << QVariant(true) << u"bool"_s << QVariant(true) << u"General"_s;
    QTest::newRow("null") << QVariant() << QString() << QVariant() << QString();
    QTest::newRow("empty text") << QVariant(u""_s) << QString() << QVariant() << QString();
}

// Runs each value through both row modes. Both passes use the same path, so the second save also
// replaces the file of the first.
void tst_Workbook::valuesReadBack()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);
    QFETCH(QString, format);

    for (const auto rows : {Workbook::Rows::AnyOrder, Workbook::Rows::InOrder}) {
        const QString path = QDir(m_dir->path()).filePath(u"值.xlsx"_s);
        Workbook book(rows);
        // A marker on both sides shows that the value lands in its own cell only.
        book.worksheet(1).setText(1, 1, u"前"_s);
        book.worksheet(1).setValue(1, 2, value);
        book.worksheet(1).setText(1, 3, u"后"_s);
        book.saveAs(path);
        QVERIFY(!book.isOpen());

        const ReadWorkbook read = readWorkbook(path);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        // worksheet(1) was asked for three times and must have given the same sheet each time.
        QCOMPARE(read.sheets, 1);
        QCOMPARE(read.rows.size(), 1);
        QCOMPARE(read.text(1, 1), u"前"_s);
        QCOMPARE(read.text(1, 3), u"后"_s);
        const auto cell = read.cell(1, 2);
        // An empty type means that B1 must not exist in the file, which is stricter than an empty
        // text. The checks below are then skipped.
        QCOMPARE(cell.has_value(), !type.isEmpty());
        if (cell) {
            QCOMPARE(cell->type, type);
            // Compared as doubles, so that the int 42 of the table matches a number whatever
            // numeric type the reader gives.
            if (type == u"number")
                QCOMPARE(cell->value.toDouble(), expected.toDouble());
            else if (type == u"text")
                QCOMPARE(cell->decoded, expected.toString());
            else
                QCOMPARE(cell->value, expected);
            // openpyxl itself decodes no _xHHHH_ escape; where none is needed it reads the same.
            const QByteArray tag = QTest::currentDataTag();
            // A new row whose text needs escaping must have a tag that begins with "control" or
            // "escape", or it fails here.
            if (type == u"text" && !tag.startsWith("control") && !tag.startsWith("escape"))
                QCOMPARE(cell->value, expected);
            QCOMPARE(cell->format, format);
        }
        QCOMPARE(scratchLeft(), QString());
    }
}

// Row and column numbers start at 1. The second write to C2 replaces the first, and the cells
// skipped before it read as empty texts.
void tst_Workbook::cellsCountFromOne()
{
    const QString path = QDir(m_dir->path()).filePath(u"位置.xlsx"_s);
    Workbook book;
    Worksheet &sheet = book.worksheet();
    // Written out of order: the workbook keeps every cell until it is saved.
    sheet.setText(3, 2, u"C行B列"_s);
    sheet.setNumber(1, 1, 1);
    sheet.setText(2, 3, u"第一次"_s);
    sheet.setText(2, 3, u"第二次"_s);
    book.saveAs(path);

    const ReadWorkbook read = readWorkbook(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.rows.size(), 3);
    QCOMPARE(read.rowTexts(1), QStringList({u"1"_s}));
    QCOMPARE(read.rowTexts(2), QStringList({u""_s, u""_s, u"第二次"_s}));
    QCOMPARE(read.rowTexts(3), QStringList({u""_s, u"C行B列"_s}));
    // The save has closed the book, so asking for a sheet raises an error.
    QCOMPARE(raisedBy([&] { book.worksheet(); }).number(), 1004);
}

// In this mode a row is finished once a later one is started. Inside row 1, column 2 may come
// before column 1, but after the write to row 2 a return to row 1 raises 1004.
void tst_Workbook::rowsInOrderKeepsToItsOrder()
{
    const QString path = QDir(m_dir->path()).filePath(u"顺序.xlsx"_s);
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &sheet = book.worksheet();
    sheet.setText(1, 2, u"表头"_s);
    sheet.setText(1, 1, u"同一行可以回头"_s);
    sheet.setText(2, 1, u"第二行"_s);
    const RuntimeError error = raisedBy([&] { sheet.setText(1, 3, u"晚了"_s); });
    QCOMPARE(error.number(), 1004);
    QCOMPARE(error.description(), u"第1行已经写出，不能再写入。"_s);
    // The refused write must leave the book usable: it still saves, and row 1 holds its two
    // earlier cells alone.
    book.saveAs(path);

    const ReadWorkbook read = readWorkbook(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.rowTexts(1), QStringList({u"同一行可以回头"_s, u"表头"_s}));
    QCOMPARE(read.rowTexts(2), QStringList({u"第二行"_s}));
}

// Probes the limit from both sides: 32767 characters are stored whole, 32768 are refused. The
// refused cell must not leave an empty row 2 behind, hence the count of one row.
void tst_Workbook::tooLongText()
{
    const QString path = QDir(m_dir->path()).filePath(u"长.xlsx"_s);
    Workbook book;
    book.worksheet().setText(1, 1, QString(32767, u'x'));
    const RuntimeError error = raisedBy([&] { book.worksheet().setText(2, 1, QString(32768, u'x')); });
    QCOMPARE(error.number(), 1004);
    QCOMPARE(error.description(), u"文本超过32767个字符，单元格容纳不下。"_s);
    book.saveAs(path);
    const ReadWorkbook read = readWorkbook(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.text(1, 1).size(), 32767);
    QCOMPARE(read.rows.size(), 1);
}

// Lengths count UTF-16 units, so 😀 takes two. After 32766 letters a cut at 32767 would leave half
// a pair, so the whole pair goes; after 32765 letters the pair ends exactly at 32767 and only the
// b is lost.
void tst_Workbook::cutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    const QString escapes = u"_x0041_"_s.repeated(4681); // 32,767 characters, 7 more each written
    QTest::newRow("one over") << QString(32768, u'长') << QString(32767, u'长');
    QTest::newRow("pair at the edge") << QString(32766, u'a') + u"😀"_s << QString(32766, u'a');
    QTest::newRow("pair inside") << QString(32765, u'a') + u"😀b"_s << QString(32765, u'a') + u"😀"_s;
    // Fits the spreadsheet's count but not the library's, which counts the written escapes.
    QTest::newRow("escape-like runs") << escapes << escapes.left(2520 * 7 + 6);
}

// Tests fits and fitted on their own first, then that setCutText stores the same shortened text
// and marks the cell with a fill, while the neighbouring cell has none.
void tst_Workbook::cutText()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QVERIFY(!Worksheet::fits(text));
    // For the escape-like runs, each whole _x0041_ is written as _x005F_x0041_, 13 characters, so
    // 2520 runs take 32760. The next six characters are no complete escape and bring the count to
    // 32766; a seventh would complete one and pass 32767.
    QCOMPARE(Worksheet::fitted(text), kept);
    QVERIFY(Worksheet::fits(kept));
    const QString path = QDir(m_dir->path()).filePath(u"截.xlsx"_s);
    Workbook book(Workbook::Rows::InOrder);
    book.worksheet().setCutText(1, 1, text);
    book.worksheet().setText(1, 2, u"后"_s);
    book.saveAs(path);
    const ReadWorkbook read = readWorkbook(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.cell(1, 1)->decoded, kept);
    QCOMPARE(read.cell(1, 1)->fill, u"FFFFFF00"_s);
    QCOMPARE(read.cell(1, 2)->fill, QString());
}

void tst_Workbook::cellOutsideTheSheet()
{
    Workbook book;
    // Each pair breaks one bound by a single step while the other coordinate stays valid, so every
    // bound is tested alone.
    for (auto [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1048577, 1}, std::pair{1, 16385}}) {
        const RuntimeError error = raisedBy([&] { book.worksheet().setNumber(row, column, 1); });
        QCOMPARE(error.description(), u"单元格超出工作表的范围。"_s);
    }
    // The last row and column are themselves allowed, and the four refusals have left the book
    // usable.
    book.worksheet().setNumber(1048576, 16384, 1);
}

void tst_Workbook::saveReplacesExistingFile()
{
    const QString path = QDir(m_dir->path()).filePath(u"已有.xlsx"_s);
    {
        // The inner scope closes the file, so its bytes are on disk before saveAs replaces it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    Workbook book;
    book.worksheet().setText(1, 1, u"新的"_s);
    book.saveAs(path);
    QCOMPARE(readWorkbook(path).text(1, 1), u"新的"_s);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"已有.xlsx"_s}));
    QCOMPARE(scratchLeft(), QString());
}

// A save that fails still closes the book and must leave neither a target file nor scratch files.
void tst_Workbook::failedSaveLeavesNoFile()
{
    const QString path = QDir(m_dir->path()).filePath(u"没有的文件夹/表.xlsx"_s);
    Workbook book;
    book.worksheet().setText(1, 1, u"内容"_s);
    const RuntimeError error = raisedBy([&] { book.saveAs(path); });
    QCOMPARE(error.number(), 1004);
    QCOMPARE(error.description(),
             u"不能写入文件“%1”，文件夹不存在或没有写入权限。"_s.arg(QDir::toNativeSeparators(path)));
    QVERIFY(!book.isOpen());
    QVERIFY(!QFile::exists(path));
    // Folders are listed too, so this also shows that saveAs did not create the missing folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(scratchLeft(), QString());

    // A file that is there already stays byte for byte when the save cannot replace it: the
    // target's name is taken by a folder that holds it.
    const QString busy = QDir(m_dir->path()).filePath(u"占用"_s);
    // The inner folder makes the target non-empty, and its survival below shows that the contents
    // were not touched.
    QVERIFY(QDir().mkpath(busy + u"/里面"_s));
    Workbook second;
    second.worksheet().setText(1, 1, u"新"_s);
    QVERIFY(raisedBy([&] { second.saveAs(busy); }).number() == 1004);
    QVERIFY(QFileInfo(busy).isDir());
    QVERIFY(QFileInfo::exists(busy + u"/里面"_s));
}

void tst_Workbook::quitWritesNothing()
{
    const QString path = QDir(m_dir->path()).filePath(u"不存.xlsx"_s);
    {
        Workbook book(Workbook::Rows::InOrder);
        // With rows in order, 199 of the 200 are already finished when quit discards the book.
        for (int row = 1; row <= 200; ++row)
            book.worksheet().setNumber(row, 1, row);
        book.quit();
        QVERIFY(!book.isOpen());
        QCOMPARE(raisedBy([&] { book.saveAs(path); }).description(), u"工作簿已经关闭。"_s);
        book.quit(); // twice is harmless
    }
    {
        // Leaving the scope without saveAs or quit must discard the contents just the same.
        Workbook dropped;
        dropped.worksheet().setText(1, 1, u"没有保存"_s);
    }
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(scratchLeft(), QString());
}

// The class with Q_OBJECT stands in a source file, so the generated .moc has to be included after
// it; without that the test does not link.
HV_TEST_MAIN(tst_Workbook)
#include "tst_Workbook.moc"
