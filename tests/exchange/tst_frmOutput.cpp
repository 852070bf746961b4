/*
 * Drives the export window as a user would, then reads the written workbook back and compares
 * cells, kinds, fills and messages with what the seeded rows should give. Before a test function
 * or data row runs, init builds a new fixture with its fake desktop and main window and empties
 * the output folder; seedCompany then writes rows through a connection of the tests' own. exportTo
 * queues the save dialog's answer and clicks 输出. The export runs inside that click, so message
 * answers, hooks and timers have to be in place before it. Afterwards checkEndStep tells whether
 * the window is idle again.
 */
#include "ExchangeFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"

#include "data/Schema.h"
#include "exchange/frmOutput.h"
#include "text/IdCard.h"
#include "platform/Twips.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// 3 × 3333 characters and one closing 尾, so a text that lost its end would not compare equal.
const QString LongText = QString(u"长文本"_s).repeated(3333) + u'尾';   // 10,000 characters
// Mixes what could break on the way through SQL and XML: both kinds of quote, a tag, an entity
// that must not be decoded, formula-like text, and emoji that take two UTF-16 units or carry a
// skin tone.
const QString Hostile = u"\"引号\" 'single' <tag>&amp; =1+1 😀👍🏽"_s;

QStringList viewColumns()
{
    return Schema::employeeColumns();
}

QStringList listItems(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Ticks the items by exact name, which must occur once each in the list. A failed check returns
// from this helper only; the calling test runs on with the remaining names unticked.
void tick(frmOutput *f, const QStringList &names)
{
    for (const QString &name : names) {
        const auto found = f->litName->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        found.first()->setCheckState(Qt::Checked);
    }
}

// A file that cannot be opened gives the same empty array as an empty file, so compare with
// content that is not empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a test with the slot of the same
// name ending in _data. Each data row gets its own init and cleanup.
class tst_frmOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void selectAllAndNone();
    void saveDialogCancelledOrBlank_data();
    void saveDialogCancelledOrBlank();
    void fixedColumnsOrderedByDepartmentThenNumber();
    void chosenColumnsInListOrderWithTheirKinds();
    void ageWithoutItsBirthDate();
    void everyColumn();
    void suffixAdded_data();
    void suffixAdded();
    void noRows();
    void abortAnsweredOk();
    void abortAnsweredCancel();
    void closeBoxWhileWriting_data();
    void closeBoxWhileWriting();
    void saveFailureShowsBareDescription();
    void overlongTextNamedAndCutWhenAsked_data();
    void overlongTextNamedAndCutWhenAsked();
    void columnNamesFromTheView();

private:
    frmOutput *open();
    // Only builds a path in the output folder; nothing is created there.
    QString target(const QString &name = u"导出.xlsx"_s) const { return QDir(m_out.path()).filePath(name); }
    /// Clicks 输出 with the given answer for the save dialog.
    void exportTo(frmOutput *f, const std::optional<QString> &file);
    void seedCompany();
    void checkEndStep(frmOutput *f);
    // Refers into m_app, so it is usable only between init and cleanup.
    FakeDesktop &desk() { return m_app->desktop; }

    std::unique_ptr<AppFixture> m_app;
    // Seeds and alters the data apart from gConnection, the shared connection.
    std::unique_ptr<Connection> m_db;
    std::unique_ptr<FakeMain> m_main;
    // Lives as long as the test object, unlike the three pointers above, which is why init has to
    // empty it.
    QTemporaryDir m_out;
};

// The database is opened by path from the fixture's folder, so m_app must exist before m_db. The
// fake main window has to stand before a test opens frmOutput, which disables it.
void tst_frmOutput::init()
{
    m_app = std::make_unique<AppFixture>();
    m_app->connect();
    m_db = std::make_unique<Connection>();
    m_db->open(m_app->dir.connectionString());
    m_main = std::make_unique<FakeMain>();
    QVERIFY(m_out.isValid());
    // Hidden files are removed too, because the tests list them when they check that an export
    // left nothing behind. Only files go; subfolders would stay.
    for (const QString &name : QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(QDir(m_out.path()).filePath(name));
}

void tst_frmOutput::cleanup()
{
    m_app.reset();
    m_main.reset();
    m_db.reset();
}

frmOutput *tst_frmOutput::open()
{
    auto *f = new frmOutput;
    f->showForm();
    return f;
}

// An empty optional stands for a cancelled save dialog. The assignment replaces answers left from
// before, so one dialog is provided for. The call returns when the export has ended, whether
// finished, aborted or failed.
void tst_frmOutput::exportTo(frmOutput *f, const std::optional<QString> &file)
{
    desk().fileAnswers = {file};
    QTest::mouseClick(f->cmdOut, Qt::LeftButton);
}

void tst_frmOutput::seedCompany()
{
    // Department names whose pinyin order differs from their ids and from their code points.
    addDepartment(*m_db, 1, u"销售部"_s);
    // With the sub-department below, the ids give 销售部, 研发部, 测试组, while the export must give 测试组,
    // 销售部, 研发部.
    addDepartment(*m_db, 2, u"研发部"_s);
    addDepartment(*m_db, 3, u"测试组"_s, u"研发部"_s, 2);
    // Expected sheet rows after the heading: E1 (测试组) in row 2, E10 and E2 (销售部) in rows 3 and 4,
    // E3 (研发部) in row 5. The tests address cells by these numbers, so a change here moves them.
    // The stored age 54 is there to differ from the one the birth date gives.
    addEmployee(*m_db, u"E2"_s, u"王小明"_s, 1,
                {{u"性别"_s, u"男"_s}, {u"出生日期"_s, u"1970-03-09"_s}, {u"年龄"_s, 54}, {u"备注"_s, LongText}});
    // As text E10 comes before E2, since "1" sorts before "2"; a numeric order would swap them.
    addEmployee(*m_db, u"E10"_s, u"李四"_s, 1, {{u"性别"_s, u"女"_s}, {u"备注"_s, Hostile}});
    addEmployee(*m_db, u"E3"_s, u"张三"_s, 2, {{u"出生日期"_s, u"1988-12-31"_s}});
    // Age 0 without a birth date tells a stored zero from an empty value.
    addEmployee(*m_db, u"E1"_s, u"赵六"_s, 3, {{u"年龄"_s, 0}});
}

// The idle state is the same after success, cancel, abort and failure: not running, 输出 enabled, no
// count text, progress bar hidden. isHidden asks for the bar's own flag, so it does not depend on
// the window being visible.
void tst_frmOutput::checkEndStep(frmOutput *f)
{
    QVERIFY(!f->blnRunning);
    QVERIFY(f->cmdOut->isEnabled());
    QCOMPARE(f->lblCount->text(), QString());
    QVERIFY(f->proBar->isHidden());
}

// ---------------------------------------------------------------------------------------------

void tst_frmOutput::windowAndControls()
{
    frmOutput *f = open();
    QCOMPARE(f->windowTitle(), u"输出"_s);
    QCOMPARE(fixedDialogFault(f, 6270, 3945), QString());
    QCOMPARE(f->stbOut->count(), 1);
    QCOMPARE(f->stbOut->tabText(0), u"Excel 输出"_s);
    QCOMPARE(f->cmdselect[0]->text(), u"全部选中"_s);
    QCOMPARE(f->cmdselect[1]->text(), u"都不选"_s);
    QCOMPARE(f->lblInfo->text(),
             u"    将员工资料输出到Excel文件中,默认输出为[员工编号,姓名,隶属部门],可选择输出其它的内容,如果系统未安装Excel,此功能将不可用! "_s);
    QCOMPARE(f->cmdOut->text(), u"输出(&O)"_s);
    QCOMPARE(f->cmdCancel->text(), u"取消(&C)"_s);
    // Being the default button is what lets Enter in the list reach 输出 further down.
    QVERIFY(f->cmdOut->isDefault());
    QCOMPARE(f->lblCount->text(), QString());
    QVERIFY(f->proBar->isHidden());
    QVERIFY(!f->blnRunning);
    // The whole company unless the list as shown is chosen; a main window without a list
    // offers no list.
    QCOMPARE(f->optRange[0]->text(), u"当前列表"_s);
    QCOMPARE(f->optRange[1]->text(), u"全部员工"_s);
    QVERIFY(f->optRange[1]->isChecked());
    QVERIFY(!f->optRange[0]->isEnabled());

    // The view's columns from the fourth on, in its order, none ticked.
    QCOMPARE(listItems(f->litName), viewColumns().mid(3));
    for (int i = 0; i < f->litName->count(); ++i)
        QCOMPARE(f->litName->item(i)->checkState(), Qt::Unchecked);

    // Enter in the list presses 输出 (here its save dialog is cancelled).
    QTest::keyClick(f->litName, Qt::Key_Return);
    QCOMPARE(desk().fileRequests.size(), 1);

    // The main window is disabled while the window is open; 取消 closes it and enables it again.
    QVERIFY(!m_main->frame.isEnabled());
    QTest::keyClick(f, Qt::Key_Escape);
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->frame.isEnabled());
    QCOMPARE(desk().messages.size(), 0);
}

void tst_frmOutput::selectAllAndNone()
{
    // Starts from a mixed state, one item ticked and row 5 current, so that ticking the rest and
    // going back to the first row both show. The second half does the same from row 7.
    frmOutput *f = open();
    f->litName->setCurrentRow(5);
    f->litName->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(f->cmdselect[0], Qt::LeftButton);
    for (int i = 0; i < f->litName->count(); ++i)
        QCOMPARE(f->litName->item(i)->checkState(), Qt::Checked);
    QCOMPARE(f->litName->currentRow(), 0);
    QVERIFY(f->litName->isVisible());

    f->litName->setCurrentRow(7);
    QTest::mouseClick(f->cmdselect[1], Qt::LeftButton);
    for (int i = 0; i < f->litName->count(); ++i)
        QCOMPARE(f->litName->item(i)->checkState(), Qt::Unchecked);
    QCOMPARE(f->litName->currentRow(), 0);
    QVERIFY(f->litName->isVisible());
}

void tst_frmOutput::saveDialogCancelledOrBlank_data()
{
    // Cancelling and a name of nothing but spaces must end alike: one dialog, no message, no file.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("cancelled") << std::optional<QString>();
    QTest::newRow("blank name") << std::optional<QString>(u"   "_s);
}

void tst_frmOutput::saveDialogCancelledOrBlank()
{
    QFETCH(std::optional<QString>, answer);
    seedCompany();
    frmOutput *f = open();
    m_main->dialog.FileName = u"/tmp/photo.jpg"_s; // left by another window
    exportTo(f, answer);

    QCOMPARE(desk().fileRequests.size(), 1);
    const FileDialogRequest &request = desk().fileRequests.first();
    QCOMPARE(request.kind, FileDialogRequest::Save);
    QCOMPARE(request.title, u"另存为Excel文档"_s);
    QCOMPARE(request.filter, u"Excel文件(*.xlsx)|*.xlsx|"_s);
    // Empty although the main window's dialog still held /tmp/photo.jpg: the old name must not be
    // offered for the workbook.
    QCOMPARE(request.fileName, QString());
    QCOMPARE(desk().messages.size(), 0);
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The shared recordset must not be left open when no file was chosen.
    QVERIFY(!gRecordset2->isOpen());
    checkEndStep(f);
}

void tst_frmOutput::fixedColumnsOrderedByDepartmentThenNumber()
{
    seedCompany();
    frmOutput *f = open();
    exportTo(f, target());
    QCOMPARE(desk().messages.size(), 0);
    checkEndStep(f);

    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets, 1);
    // One heading row and four employees. The reader counts rows and columns from 1, so row 1 is
    // the heading.
    QCOMPARE(book.rows.size(), 5);
    QCOMPARE(book.rowTexts(1), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
    // Department names in pinyin order (测试组 ce < 销售部 xiao < 研发部 yan; by code point 研
    // would come before 销), numbers compared as text.
    QCOMPARE(book.rowTexts(2), QStringList({u"E1"_s, u"测试组"_s, u"赵六"_s}));
    QCOMPARE(book.rowTexts(3), QStringList({u"E10"_s, u"销售部"_s, u"李四"_s}));
    QCOMPARE(book.rowTexts(4), QStringList({u"E2"_s, u"销售部"_s, u"王小明"_s}));
    QCOMPARE(book.rowTexts(5), QStringList({u"E3"_s, u"研发部"_s, u"张三"_s}));
    // The employee number is written as text, even where it might look like a number.
    QCOMPARE(book.type(2, 1), u"text"_s);
}

void tst_frmOutput::chosenColumnsInListOrderWithTheirKinds()
{
    seedCompany();
    frmOutput *f = open();
    // Ticked out of list order; the export follows the list.
    tick(f, {u"备注"_s, u"年龄"_s, u"出生日期"_s, u"性别"_s});
    // The three fixed columns come first and unquoted, the ticked ones follow as quoted names. In
    // the sheet this makes 性别 column 4, 出生日期 5, 年龄 6 and 备注 7.
    QCOMPARE(f->columnList(), u"员工编号,隶属部门,姓名,\"性别\",\"出生日期\",\"年龄\",\"备注\""_s);
    exportTo(f, target());
    QCOMPARE(desk().messages.size(), 0);

    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rowTexts(1),
             QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"性别"_s, u"出生日期"_s, u"年龄"_s, u"备注"_s}));
    // E1: age 0 is a number, not an empty cell; no birth date, no sex, no remark.
    QCOMPARE(book.type(2, 4), QString());
    QCOMPARE(book.type(2, 5), QString());
    QCOMPARE(book.type(2, 6), u"number"_s);
    // The kind is checked first, because an empty cell would also convert to 0.0.
    QCOMPARE(book.cell(2, 6)->value.toDouble(), 0.0);
    QCOMPARE(book.type(2, 7), QString());
    // E3: a date cell with a date format.
    QCOMPARE(book.type(5, 5), u"date"_s);
    QCOMPARE(book.text(5, 5), u"1988-12-31T00:00:00"_s);
    // The format is checked beside the value, since a workbook keeps a date as a number and only
    // the format makes it read as a date.
    QCOMPARE(book.cell(5, 5)->format, u"yyyy-mm-dd"_s);
    // E10: hostile text intact.
    QCOMPARE(book.text(3, 1), u"E10"_s);
    QCOMPARE(book.text(3, 4), u"女"_s);
    QCOMPARE(book.text(3, 7), Hostile);
    // E2: Chinese, a date, a number and 10,000 characters.
    QCOMPARE(book.text(4, 3), u"王小明"_s);
    QCOMPARE(book.text(4, 5), u"1970-03-09T00:00:00"_s);
    // 年龄 as the birth date gives it today, not the stored 54.
    QCOMPARE(book.cell(4, 6)->value.toDouble(), double(IdCard::ageOn(QDate(1970, 3, 9), QDate::currentDate())));
    QCOMPARE(book.text(4, 7), LongText);
}

void tst_frmOutput::ageWithoutItsBirthDate()
{
    // 年龄 alone: the birth date is read for it but not written.
    seedCompany();
    frmOutput *f = open();
    // Only 年龄 is ticked, so it lands in column 4, right after the fixed three.
    tick(f, {u"年龄"_s});
    exportTo(f, target());
    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rowTexts(1), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"年龄"_s}));
    // E2 has a birth date, so a fifth cell in its row would mean the helper column had been
    // written out.
    QCOMPARE(book.rowTexts(4).size(), 4);
    QCOMPARE(book.cell(4, 4)->value.toDouble(), double(IdCard::ageOn(QDate(1970, 3, 9), QDate::currentDate())));
    // E1 has no birth date: its stored 0 stands.
    QCOMPARE(book.cell(2, 4)->value.toDouble(), 0.0);
}

void tst_frmOutput::everyColumn()
{
    seedCompany();
    frmOutput *f = open();
    QTest::mouseClick(f->cmdselect[0], Qt::LeftButton);
    exportTo(f, target());
    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // With everything ticked the heading equals the view's own order, which also shows that the
    // fixed three are the view's first three columns.
    QCOMPARE(book.rowTexts(1), viewColumns());
    QCOMPARE(book.rows.size(), 5);
    // 离职类别 and 状态 hold "" (not NULL), which leaves the cell empty as well.
    const int leaveKind = int(viewColumns().indexOf(u"离职类别"_s)) + 1;
    QCOMPARE(book.type(2, leaveKind), QString());
}

// Only .xlsx counts as the right suffix, in either case. Another suffix is kept and added to, not
// replaced, so 名单.xls becomes 名单.xls.xlsx.
void tst_frmOutput::suffixAdded_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << u"名单"_s << u"名单.xlsx"_s;
    QTest::newRow("other suffix") << u"名单.xls"_s << u"名单.xls.xlsx"_s;
    QTest::newRow("suffix in capitals") << u"名单.XLSX"_s << u"名单.XLSX"_s;
}

void tst_frmOutput::suffixAdded()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    seedCompany();
    frmOutput *f = open();
    exportTo(f, target(chosen));
    // Comparing the whole listing, hidden files included, also shows that no working file stays
    // beside the workbook.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({written}));
    QCOMPARE(readWorkbook(target(written)).rows.size(), 5);
}

void tst_frmOutput::noRows()
{
    // A department but no employees: the query succeeds and gives no rows.
    addDepartment(*m_db, 1, u"销售部"_s);
    frmOutput *f = open();
    exportTo(f, target());
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"未找到记录,保存失败!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    checkEndStep(f);
}

void tst_frmOutput::abortAnsweredOk()
{
    seedCompany();
    // A file of that name is there already: an aborted export leaves it as it was.
    {
        QFile old(target());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older workbook");
    }
    frmOutput *f = open();
    QString shownAtQuestion;
    bool barShown = false;
    // Called while the question is up, the only moment at which the count and the bar can be seen
    // in mid-export; both are reset by the time exportTo returns.
    desk().onMessage = [&](const MessageRecord &) {
        shownAtQuestion = f->lblCount->text();
        barShown = f->proBar->isVisible();
    };
    desk().answers = {MsgResult::Ok};
    // 取消 is clicked at the first turn the export gives the window system.
    QTimer::singleShot(0, f, [f] { QTest::mouseClick(f->cmdCancel, Qt::LeftButton); });
    // The timer had to be started before this call, which blocks until the export ends. It fires
    // when the export lets events through, and its click then means abort, not close.
    exportTo(f, target());

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"确认要中止Excel输出吗?"_s);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::OkCancel);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::None);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    // Four employees to write and none written yet, so the click was handled before the first
    // record.
    QCOMPARE(shownAtQuestion, u"写入记录中: 0/4"_s);
    QVERIFY(barShown);
    // The old bytes survive only if the export leaves the target alone until the workbook is
    // complete.
    QCOMPARE(contentOf(target()), QByteArray("older workbook"));
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"导出.xlsx"_s}));
    checkEndStep(f);
    QVERIFY(f->isLoaded()); // 取消 during the export closes nothing
}

void tst_frmOutput::abortAnsweredCancel()
{
    seedCompany();
    frmOutput *f = open();
    // Cancel answers the question about aborting, so here it means that the export goes on and the
    // workbook is complete, down to its last row.
    desk().answers = {MsgResult::Cancel};
    QTimer::singleShot(0, f, [f] { QTest::mouseClick(f->cmdCancel, Qt::LeftButton); });
    exportTo(f, target());

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"确认要中止Excel输出吗?"_s);
    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 5);
    QCOMPARE(book.rowTexts(5), QStringList({u"E3"_s, u"研发部"_s, u"张三"_s}));
    checkEndStep(f);
    QVERIFY(f->isLoaded());
}

void tst_frmOutput::closeBoxWhileWriting_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::newRow("abort") << MsgResult::Ok;
    QTest::newRow("go on") << MsgResult::Cancel;
}

void tst_frmOutput::closeBoxWhileWriting()
{
    QFETCH(MsgResult, answer);
    seedCompany();
    // A window that closes may be deleted, so a guarded pointer is used: it turns null then, and
    // the checks below accept either a null pointer or an unloaded window.
    QPointer<frmOutput> f = open();
    desk().answers = {answer};
    QTimer::singleShot(0, f, [f] { f->close(); });
    exportTo(f, target());

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"确认要中止Excel输出吗?"_s);
    if (answer == MsgResult::Ok) {
        // Aborted: no file, and the window closes as asked, enabling the main window.
        QVERIFY(!QFile::exists(target()));
        QVERIFY(!f || f->isUnloaded());
        QVERIFY(m_main->frame.isEnabled());
    } else {
        QCOMPARE(readWorkbook(target()).rows.size(), 5);
        // Answering Cancel withdraws the close request as well: the file is written and the window
        // stays open.
        QVERIFY(f && f->isLoaded());
        checkEndStep(f);
    }
}

void tst_frmOutput::saveFailureShowsBareDescription()
{
    seedCompany();
    frmOutput *f = open();
    // The folder in this path does not exist, so saving has to fail.
    const QString missing = QDir(m_out.path()).filePath(u"没有的文件夹/导出.xlsx"_s);
    exportTo(f, missing);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text,
             u"不能写入文件“%1”，文件夹不存在或没有写入权限。"_s.arg(QDir::toNativeSeparators(missing)));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::None);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    // Lists folders as well as files: the failed save must not have created the missing folder
    // either.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    checkEndStep(f);
}

void tst_frmOutput::overlongTextNamedAndCutWhenAsked_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::newRow("cut and go on") << MsgResult::Yes;
    QTest::newRow("stop") << MsgResult::No;
}

void tst_frmOutput::overlongTextNamedAndCutWhenAsked()
{
    QFETCH(MsgResult, answer);
    seedCompany();
    // E2 comes first (销售部 before 研发部 in pinyin order); its text would be cut inside the emoji at
    // 32,767, so it keeps 32,766.
    const QString pairAtTheEdge = QString(32766, u'a') + u"😀尾巴"_s;
    // The lengths are in UTF-16 units. The text above has 32766 + 2 for the emoji + 2 = 32770, and
    // a cut at 32,767 would split the emoji's pair. These 40,000 characters take one unit each, so
    // exactly 32,767 remain.
    const QString forty = QString(40000, u'长');
    m_db->execute(u"update 员工详细资料 set 备注 = ? where 员工编号 = 'E2'"_s, {pairAtTheEdge});
    m_db->execute(u"update 员工详细资料 set 备注 = ? where 员工编号 = 'E3'"_s, {forty});
    frmOutput *f = open();
    tick(f, {u"备注"_s});
    // One answer for two overlong texts: the first Yes has to hold for the rest of the export.
    desk().answers = {answer};
    exportTo(f, target());
    // Holds for both answers, so it stands before they part ways.
    checkEndStep(f);

    QCOMPARE(desk().messages.first().text,
             u"员工编号为“E2”的员工的“备注”有32770个字符，超过了单元格能容纳的32767个字符。\r\n"
             "截为32767个字符（该单元格标为黄色）继续输出吗？之后超长的文本也这样截断，输出结束时一并列出。\r\n"
             "选“否”中止输出，不保存文件。"_s);
    QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
    QCOMPARE(desk().messages.first().icon, MsgIcon::Exclamation);
    if (answer == MsgResult::No) {
        // After No there is no closing list, since nothing was saved.
        QCOMPARE(desk().messages.size(), 1);
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    // Asked once; the end lists every cut in the order written.
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text,
             u"以下文本超过了单元格能容纳的32767个字符，已截断，单元格标为黄色：\r\n"
             "员工编号为“E2”的员工的“备注”（原有32770个字符，保留32766个）\r\n"
             "员工编号为“E3”的员工的“备注”（原有40000个字符，保留32767个）"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);

    const ReadWorkbook book = readWorkbook(target());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 5);
    // Row 4 is E2 and row 5 is E3; 备注 is column 4, the only one ticked.
    QCOMPARE(book.text(4, 4), pairAtTheEdge.left(32766));
    QCOMPARE(book.cell(4, 4)->fill, u"FFFFFF00"_s);
    QCOMPARE(book.text(5, 4), forty.left(32767));
    QCOMPARE(book.cell(5, 4)->fill, u"FFFFFF00"_s);
    // The texts that fit are whole and unmarked.
    QCOMPARE(book.text(3, 4), Hostile);
    QCOMPARE(book.cell(3, 4)->fill, QString());
    // Only the cut cell is marked, not the rest of its row.
    QCOMPARE(book.cell(5, 1)->fill, QString());
}

void tst_frmOutput::columnNamesFromTheView()
{
    // A view whose column names hold parentheses, a quote and SQL words: each is taken as a name.
    seedCompany();
    // The window offers what this view holds, so replacing it puts odd names in the list without
    // touching the tables.
    m_db->execute(u"drop view v员工详细资料"_s);
    m_db->execute(u"create view v员工详细资料 as select e.员工编号 as 员工编号, d.隶属部门 as 隶属部门, e.姓名 as 姓名, "
                  "e.年龄 as \"年龄(岁)\", e.性别 as \"性\"\"别\", e.备注 as \"备注 from 系统管理员 --\" "
                  "from 员工详细资料 as e inner join 隶属部门 as d on e.隶属部门 = d.id"_s);
    gConnection->close(); // the shared connection reads the changed schema afresh
    m_app->connect();
    frmOutput *f = open();
    // The view's first three columns are the fixed ones and are not listed. In the SQL above, the
    // doubled quote inside a quoted name stands for a single one.
    QCOMPARE(listItems(f->litName), QStringList({u"年龄(岁)"_s, u"性\"别"_s, u"备注 from 系统管理员 --"_s}));
    QTest::mouseClick(f->cmdselect[0], Qt::LeftButton);
    // The name with parentheses goes into brackets. The others go into double quotes with an inner
    // quote doubled, so the SQL words and the -- stay part of a name.
    QCOMPARE(f->columnList(), u"员工编号,隶属部门,姓名,[年龄(岁)],\"性\"\"别\",\"备注 from 系统管理员 --\""_s);
    exportTo(f, target());
    QCOMPARE(desk().messages.size(), 0);
    const ReadWorkbook book = readWorkbook(target());
    QCOMPARE(book.rowTexts(1), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"年龄(岁)"_s, u"性\"别"_s,
                                            u"备注 from 系统管理员 --"_s}));
    // The stored 54 this time: the column is called 年龄(岁), not 年龄, and the view has no birth date
    // to reckon from.
    QCOMPARE(book.cell(4, 4)->value.toDouble(), 54.0);
    QCOMPARE(book.text(4, 5), u"男"_s);
}

HV_TEST_MAIN(tst_frmOutput)
#include "tst_frmOutput.moc"
