#include "ExchangeFixture.h"
#include "support/MainWindowShown.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"

#include "data/Recordset.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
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
    bool openDocument(const QString &path) override
    {
        openedDocuments.append(path);
        return false;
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
    void printMenuOfTheMainWindow();

private:
    void seed();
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
    m_app.reset();
    for (const QString &path : std::as_const(m_written))
        QFile::remove(path);
    m_written.clear();
}

void tst_subToExcel::seed()
{
    addDepartment(*gConnection, 1, u"销售部"_s);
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
    QCOMPARE(book.rowTexts(2).mid(0, 3), QStringList({u"E1"_s, u"王小明"_s, u"1970-03-09 00:00:00"_s}));
    QCOMPARE(book.type(2, 3), u"text"_s);
    QCOMPARE(book.type(2, 4), u"number"_s);
    QCOMPARE(book.cell(2, 4)->value.toDouble(), 54.0);
    QCOMPARE(book.rowTexts(3), QStringList({u"E2"_s, u"\"李四\" 😀"_s}));
    QCOMPARE(book.type(3, 3), QString());
    // Left after its last record.
    QVERIFY(rs.eof());
}

void tst_subToExcel::emptyListDoesNothing()
{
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
    QCOMPARE(readWorkbook(path).rows.size(), 3);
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
    w->ManageLoad(1);
    w->mnuPrint->trigger();
    QCOMPARE(desk().openedDocuments.size(), 1);
}

HV_TEST_MAIN(tst_subToExcel)
#include "tst_subToExcel.moc"
