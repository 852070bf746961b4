/*
 * Drives subToExcel from a record set to the workbook on disk and reads the file back cell by
 * cell. Each test runs on a new AppFixture, whose fake desktop records opened documents and shown
 * messages and supplies the answers to questions. Where opening has to fail or has to reach a real
 * launcher process, a test puts in a desktop of its own with setDesktop and puts the fixture's
 * back before its first check on the result. Paths of written workbooks are collected in
 * m_written, from which cleanup deletes the files.
 */
#include "ExchangeFixture.h"
#include "support/MainWindowShown.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"

#include "data/Recordset.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "text/IdCard.h"
#include "shell/modManage.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// A desktop without a program for workbooks.
class NoSpreadsheetDesktop : public FakeDesktop {
public:
    // The path is recorded before the refusal, so a test can still find and read the workbook that
    // was written.
    bool openDocument(const QString &path) override
    {
        openedDocuments.append(path);
        return false;
    }
};

/// The test desktop, except that documents go to the real launcher (xdg-open on PATH).
class RealLauncherDesktop : public FakeDesktop {
public:
    // The result comes from the real desktop, while messages still land in the fake one, where the
    // test can count them.
    bool openDocument(const QString &path) override
    {
        openedDocuments.append(path);
        return realDesktop().openDocument(path);
    }
};

} // namespace

class tst_subToExcel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listIntoWorkbook();
    void emptyListDoesNothing();
    void failureToOpenIsReported();
    void failingLauncherIsReported_data();
    void failingLauncherIsReported();
    void overlongTextCutWhenAsked();
    void printMenuOfTheMainWindow();

private:
    void seed();
    // The fixture's own desktop, even while a test has set another; it is what gets put back.
    // Valid between init and cleanup.
    FakeDesktop &desk() { return m_app->desktop; }
    std::unique_ptr<AppFixture> m_app;
    QStringList m_written;
};

void tst_subToExcel::init()
{
    m_app = std::make_unique<AppFixture>();
    m_app->connect();
}

void tst_subToExcel::cleanup()
{
    // The paths live outside the fixture and outlast it. A failed check returns from the test
    // method, but cleanup still runs, so a path already noted is deleted then too.
    m_app.reset();
    for (const QString &path : std::as_const(m_written))
        QFile::remove(path);
    m_written.clear();
}

void tst_subToExcel::seed()
{
    addDepartment(*gConnection, 1, u"销售部"_s);
    // E1 has a birth date and a stored age of 54. E2 has neither, and its name holds quotation
    // marks and a character outside the 16-bit range.
    addEmployee(*gConnection, u"E1"_s, u"王小明"_s, 1, {{u"出生日期"_s, u"1970-03-09"_s}, {u"年龄"_s, 54}});
    addEmployee(*gConnection, u"E2"_s, u"\"李四\" 😀"_s, 1);
}

void tst_subToExcel::listIntoWorkbook()
{
    seed();
    Recordset rs;
    rs.open(u"select 员工编号, 姓名, 出生日期, 年龄 from v员工详细资料 order by 员工编号"_s, *gConnection);
    subToExcel(rs);
    QCOMPARE(desk().messages.size(), 0);
    QCOMPARE(desk().openedDocuments.size(), 1);
    const QString path = desk().openedDocuments.first();
    m_written << path;
    QVERIFY(path.endsWith(u".xlsx"_s));
    const ReadWorkbook book = readWorkbook(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 3);
    QCOMPARE(book.rowTexts(1), QStringList({u"员工编号"_s, u"姓名"_s, u"出生日期"_s, u"年龄"_s}));
    // The age is left out of this comparison because it depends on the day the test runs. The
    // birth date arrives as text with a midnight time.
    QCOMPARE(book.rowTexts(2).mid(0, 3), QStringList({u"E1"_s, u"王小明"_s, u"1970-03-09 00:00:00"_s}));
    QCOMPARE(book.type(2, 3), u"text"_s);
    QCOMPARE(book.type(2, 4), u"number"_s);
    // The age the birth date gives today, not the stored 54.
    QCOMPARE(book.cell(2, 4)->value.toDouble(), double(IdCard::ageOn(QDate(1970, 3, 9), QDate::currentDate())));
    // Without birth date and age, E2's row reads back as two texts instead of four, and the
    // missing cell has no type.
    QCOMPARE(book.rowTexts(3), QStringList({u"E2"_s, u"\"李四\" 😀"_s}));
    QCOMPARE(book.type(3, 3), QString());
    // Left after its last record.
    QVERIFY(rs.eof());
}

void tst_subToExcel::emptyListDoesNothing()
{
    // Two ways of having nothing to print: a view without rows, as seed() is not called here, and
    // a record set that was never opened.
    Recordset rs;
    rs.open(u"select * from v员工详细资料"_s, *gConnection);
    subToExcel(rs);
    Recordset closed;
    subToExcel(closed);
    QCOMPARE(desk().openedDocuments, QStringList());
    QCOMPARE(desk().messages.size(), 0);
}

void tst_subToExcel::failureToOpenIsReported()
{
    seed();
    NoSpreadsheetDesktop noSpreadsheet;
    // The desktop set here is a local object, so the fixture's must be back before this method
    // ends. That happens ahead of the first check, because a failing one returns at once.
    setDesktop(&noSpreadsheet);
    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from v员工详细资料"_s, *gConnection);
    subToExcel(rs);
    setDesktop(&desk());
    QCOMPARE(noSpreadsheet.openedDocuments.size(), 1);
    const QString path = noSpreadsheet.openedDocuments.first();
    m_written << path;
    QCOMPARE(noSpreadsheet.messages.size(), 1);
    QCOMPARE(noSpreadsheet.lastMessage().text,
             u"不能打开电子表格程序，请确认系统中已安装能打开Excel工作簿(*.xlsx)的程序。\r\n列表已保存在“"_s
                 + QDir::toNativeSeparators(path) + u"”。"_s);
    QCOMPARE(noSpreadsheet.lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(noSpreadsheet.lastMessage().title, u"Halvenor"_s);
    // The failed opening costs no data: the heading and both employees are in the file.
    QCOMPARE(readWorkbook(path).rows.size(), 3);
}

void tst_subToExcel::failingLauncherIsReported_data()
{
    QTest::addColumn<int>("exitCode"); // -1: no launcher on PATH
    QTest::addColumn<bool>("reported");
    QTest::newRow("opened") << 0 << false;
    QTest::newRow("file not found (2)") << 2 << true;
    QTest::newRow("no program for the file (3)") << 3 << true;
    QTest::newRow("the program failed (4)") << 4 << true;
    QTest::newRow("no launcher") << -1 << true;
}

void tst_subToExcel::failingLauncherIsReported()
{
    QFETCH(int, exitCode);
    QFETCH(bool, reported);
    seed();
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString argumentFile = bin.filePath(u"argument"_s);
    // The launcher is a shell script that stores its first argument and ends with the row's code,
    // for example "exit 3". printf '%s' adds no newline, so the stored bytes can be compared with
    // the path. For -1 the directory stays empty.
    if (exitCode >= 0) {
        QFile launcher(bin.filePath(u"xdg-open"_s));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(argumentFile) + "'\nexit "
                       + QByteArray::number(exitCode) + "\n");
        // Closed before it is run: the text has to be flushed, and Linux refuses to execute a file
        // that is still open for writing.
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended, so an installed xdg-open cannot be found instead. The script
    // names /bin/sh by its full path and does not depend on PATH for it.
    qputenv("PATH", QFile::encodeName(bin.path()));
    RealLauncherDesktop launcherDesktop;
    setDesktop(&launcherDesktop);
    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from v员工详细资料"_s, *gConnection);
    subToExcel(rs);
    setDesktop(&desk());
    qputenv("PATH", path);

    QCOMPARE(launcherDesktop.openedDocuments.size(), 1);
    const QString file = launcherDesktop.openedDocuments.first();
    m_written << file;
    if (exitCode >= 0) {
        QFile argument(argumentFile);
        QVERIFY(argument.open(QIODevice::ReadOnly));
        QCOMPARE(QFile::decodeName(argument.readAll()), file);
    }
    QCOMPARE(launcherDesktop.messages.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(launcherDesktop.lastMessage().text,
                 u"不能打开电子表格程序，请确认系统中已安装能打开Excel工作簿(*.xlsx)的程序。\r\n列表已保存在“"_s
                     + QDir::toNativeSeparators(file) + u"”。"_s);
        QCOMPARE(launcherDesktop.lastMessage().icon, MsgIcon::Exclamation);
    }
    // The workbook stays for the user either way.
    QCOMPARE(readWorkbook(file).rows.size(), 3);
}

void tst_subToExcel::overlongTextCutWhenAsked()
{
    seed();
    // 33000 characters are 233 more than the 32767 a cell holds. The number is selected as the
    // last column, yet both messages must identify the employee by it.
    gConnection->execute(u"update 员工详细资料 set 备注 = ? where 员工编号 = 'E2'"_s, {QString(33000, u'长')});
    desk().answers = {MsgResult::Yes};
    Recordset rs;
    rs.open(u"select 姓名, 备注, 员工编号 from v员工详细资料 order by 员工编号"_s, *gConnection);
    subToExcel(rs);
    QCOMPARE(desk().messages.size(), 2);
    QVERIFY(desk().messages.first().text.startsWith(u"员工编号为“E2”的员工的“备注”有33000个字符，"_s));
    QCOMPARE(desk().lastMessage().text,
             u"以下文本超过了单元格能容纳的32767个字符，已截断，单元格标为黄色：\r\n"
             "员工编号为“E2”的员工的“备注”（原有33000个字符，保留32767个）"_s);
    QCOMPARE(desk().openedDocuments.size(), 1);
    m_written << desk().openedDocuments.first();
    const ReadWorkbook book = readWorkbook(desk().openedDocuments.first());
    QCOMPARE(book.text(3, 2), QString(32767, u'长'));
    QCOMPARE(book.cell(3, 2)->fill, u"FFFFFF00"_s);

    // 否 stops the print: nothing is opened.
    desk().clear();
    desk().answers = {MsgResult::No};
    // The first print has already gone through this record set. The question must come again, so
    // the result cannot depend on where the record set stands.
    subToExcel(rs);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().openedDocuments, QStringList());
}

void tst_subToExcel::printMenuOfTheMainWindow()
{
    seed();
    frmInfo *w = showMainWindow();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    w->mnuPrint->trigger();
    QCOMPARE(desk().openedDocuments.size(), 1);
    m_written << desk().openedDocuments.first();
    const ReadWorkbook book = readWorkbook(desk().openedDocuments.first());
    QCOMPARE(book.rows.size(), 3);
    QCOMPARE(book.text(1, 1), u"员工编号"_s);
    QCOMPARE(book.rowTexts(1).size(), 48);

    // A list that shows nobody opens nothing.
    gConnection->execute(u"delete from 员工详细资料"_s);
    // The rows were deleted behind the window, so its list is loaded again first. The count below
    // stays 1 from the print above, as the desktop was not cleared.
    w->ManageLoad(1);
    w->mnuPrint->trigger();
    QCOMPARE(desk().openedDocuments.size(), 1);
}

HV_TEST_MAIN(tst_subToExcel)
#include "tst_subToExcel.moc"
