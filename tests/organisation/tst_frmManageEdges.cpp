// The department editor at its edges: another program holding Data.mdb or changing departments
// while the editor changes rows and saves, stored names with blanks around them, and closing
// the editor while it holds changes.
#include "OrgFixture.h"
#include "support/Grids.h"
#include "support/CloseWays.h"
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "main/frmInfo.h"
#include "organisation/frmManage.h"
#include "platform/DataGrid.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include <sqlite3.h>

namespace {

const QString RenameQuestion = u"如果修改部门名称,则所有属于此部门的员工的隶属\r\n部门都将同时被更改,确认要修改吗(Y/N)?"_s;
const QString CloseQuestion = u"数据已修改,是否保存?"_s;
const QString Cycle = u"上层部门不能是本部门或它的下层部门,请重新选择!"_s;

// SQLITE_BUSY is 5, so the number put in for %1 is ErrEngineBase plus 5. The tests compare the
// whole message text, so a different engine code or wording fails them.
const QString Busy = u"错误：%1\r\n数据库正被其他程序使用，暂时不能访问。请稍后再试。"_s.arg(ErrEngineBase + SQLITE_BUSY);

// Grid rows in id order: 0 销售部, 1 研发部, 2 研发一组, 3 自动化.
const QList<Dept> Depts = {
    {1, u"销售部"_s, u""_s, 1, u"负责销售"_s},
    {2, u"研发部"_s, u""_s, 1, u"产品研发"_s},
    {3, u"研发一组"_s, u"研发部"_s, 2},
    {4, u"自动化"_s, u"研发一组"_s, 3},
};

// Collects the entries in the order the box shows them, so that one comparison checks wording,
// order and missing or surplus entries together. An empty box gives an empty list.
QStringList names(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and around each data row, so every case
// starts from the same four departments. The departments are compared as text lines taken before
// and after an action, in the form id, name, parent, duties, level joined by "|".
class tst_frmManageEdges : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowChangeWhileTheFileIsHeld();
    void saveWhileTheFileIsHeld();
    void changedMeanwhileByAnotherProgram_data();
    void changedMeanwhileByAnotherProgram();
    void blankPaddedStoredParent();
    void closeWithChanges_data();
    void closeWithChanges();

private:
    FakeDesktop &desk() { return m_app->desktop; }
    frmManage *openEditor();
    // Takes the zero-based grid row, not the id: with the seeded departments row 2 is id 3. It
    // makes a real click, so the editor loads the row as it would for a user.
    void selectRow(frmManage *f, int row) { clickCell(f->dgdFind, row, 1); }
    void setName(frmManage *f, const QString &name);
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    /// Another program's connection to Data.mdb, holding it whole; the program gives up at once.
    std::unique_ptr<Connection> holdTheFile();

    // Owns the fixture. m_main is a plain pointer into what the fixture opened and must not be
    // used once this is reset.
    std::unique_ptr<OrgFixture> m_app;
    frmInfo *m_main = nullptr;
};

void tst_frmManageEdges::init()
{
    m_app = std::make_unique<OrgFixture>();
    m_app->seed(Depts, {{u"E001"_s, u"张三"_s, 2}});
    m_main = m_app->openMain();
    QVERIFY(m_main);
    // Drops whatever was recorded while the main window opened, so the message counts in the tests
    // start from zero.
    desk().clear();
}

// The borrowed window pointer is cleared before the fixture goes, so it never refers to a
// destroyed window.
void tst_frmManageEdges::cleanup()
{
    m_main = nullptr;
    m_app.reset();
}

// Opens the editor through the main window's toolbar and then looks it up through the fixture. The
// result is borrowed, and callers must not delete it.
frmManage *tst_frmManageEdges::openEditor()
{
    m_main->tbrButton(2)->trigger();
    return OrgFixture::find<frmManage>();
}

// Clears first, so the typed name replaces the loaded one instead of being added to it. The focus
// must be in the box before the keys are sent, as it would be for a user.
void tst_frmManageEdges::setName(frmManage *f, const QString &name)
{
    f->nameBox()->clear();
    f->nameBox()->setFocus();
    typeText(f->nameBox(), name);
}

// A busy timeout of 0 makes SQLite report a lock at once instead of waiting for it, which keeps
// the tests quick and the error certain. The exclusive transaction lasts as long as the returned
// connection leaves it open, so callers keep the pointer during the blocked action and roll back
// before going on. The timeout on gConnection stays at 0 afterwards.
std::unique_ptr<Connection> tst_frmManageEdges::holdTheFile()
{
    gConnection->execute(u"PRAGMA busy_timeout = 0"_s);
    auto other = std::make_unique<Connection>();
    other->open(m_app->dir.connectionString());
    other->execute(u"begin exclusive"_s);
    return other;
}

// A row change that fails halfway must leave no mixture of two departments, since a later 保存 would
// then write one department's values into another's row.
void tst_frmManageEdges::rowChangeWhileTheFileIsHeld()
{
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1); // 研发部
    {
        // The inner scope limits the lock to the failing click, so the 保存 further down finds the
        // file free again.
        const auto other = holdTheFile();
        selectRow(f, 3); // 自动化: its row cannot be read
        QCOMPARE(desk().messages.size(), 1);
        QCOMPARE(desk().lastMessage().text, Busy);
        QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
        other->execute(u"rollback"_s);
    }
    // Grid, fields, old name and parent list all still describe 研发部.
    QCOMPARE(gRecordset2->field(u"隶属部门"_s).text(), u"研发部"_s);
    QCOMPARE(f->dgdFind->currentIndex().row(), 1);
    QCOMPARE(f->nameBox()->text(), u"研发部"_s);
    QCOMPARE(f->dutiesBox()->toPlainText(), u"产品研发"_s);
    QCOMPARE(f->strOldName, u"研发部"_s);
    // The list leaves out 研发部 itself, which shows that it was built for this department and not
    // for 自动化. The departments below it are still offered; choosing one is refused only when
    // saving.
    QCOMPARE(names(f->cboUser), (QStringList{u"无上层"_s, u"销售部"_s, u"研发一组"_s, u"自动化"_s}));

    // 保存 now rewrites 研发部 as it is: no rename question, no row changed.
    desk().clear();
    click(f->cmdEdit[3]);
    // A single message is the proof here: had strOldName and the name box come to disagree, the
    // rename question would have been recorded as well.
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(m_app->departments(), before);
}

// A save that fails on the lock must write nothing and keep the typed name, and that name must not
// reach the table later by way of another row or on closing.
void tst_frmManageEdges::saveWhileTheFileIsHeld()
{
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1);
    setName(f, u"研发中心"_s);
    {
        const auto other = holdTheFile();
        click(f->cmdEdit[3]);
        QCOMPARE(desk().messages.size(), 1);
        QCOMPARE(desk().lastMessage().text, Busy);
        other->execute(u"rollback"_s);
    }
    QCOMPARE(m_app->departments(), before);
    QCOMPARE(f->nameBox()->text(), u"研发中心"_s); // what was typed stays

    // Once the file is free, saving another department writes only that one.
    desk().clear();
    // Moving to row 0 abandons the typed 研发中心. The save that follows rewrites 销售部 with its own
    // values, so the table must still equal the first snapshot.
    selectRow(f, 0);
    click(f->cmdEdit[3]);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(m_app->departments(), before);
    // Closing is checked separately, because a name still held as a change could be written at
    // that point.
    f->unload();
    QCOMPARE(m_app->departments(), before);
}

void tst_frmManageEdges::changedMeanwhileByAnotherProgram_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after"); ///< every department afterwards; empty: as before
    QTest::newRow("行政部 stored after 添加")
        << true << 0 << u"行政部"_s
        << u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (9, '行政部', '', '', 1)"_s
        << u"行政部已在隶属部门中存在,请重新输入!"_s << QStringList{};
    // 研发部 moves under 销售部 and so to level 2 while the editor still shows it at level 1. Saving
    // 研发一组 must use the stored level, giving 2 + 1 = 3, and take 自动化 below it along to 4.
    QTest::newRow("the parent's level changed: saved one below it as stored")
        << false << 2 << u"研发一组"_s << u"update 隶属部门 set 上层部门 = '销售部', 层次 = 2 where id = 2"_s
        << u"保存成功!"_s
        << QStringList{u"1|销售部||负责销售|1"_s, u"2|研发部|销售部|产品研发|2"_s, u"3|研发一组|研发部||3"_s,
                       u"4|自动化|研发一组||4"_s};
    QTest::newRow("the parent deleted")
        << false << 2 << u"研发一组"_s << u"delete from 隶属部门 where id = 2"_s
        << u"上层部门[研发部]已不存在,请重新选择!"_s << QStringList{};
}

void tst_frmManageEdges::changedMeanwhileByAnotherProgram()
{
    QFETCH(bool, adding);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    frmManage *f = openEditor();
    selectRow(f, row);
    if (adding)
        click(f->cmdEdit[1]);
    // In the rows that do not add, this types the name the department already has, so no rename
    // question comes up and one message is expected.
    setName(f, name);
    // Written over the fixture's own connection after the editor has loaded its row, so what the
    // editor shows is out of date when 保存 is clicked.
    m_app->own.execute(meanwhile);
    // Taken after the other program's change, so a refused save is measured against the table as
    // that program left it.
    const QStringList before = m_app->departments();
    click(f->cmdEdit[3]);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, message);
    QCOMPARE(m_app->departments(), after.isEmpty() ? before : after);
}

// Two blanks follow the stored parent name. The editor must match it to 研发部 without them, yet
// leave the stored text alone when nothing was changed.
void tst_frmManageEdges::blankPaddedStoredParent()
{
    m_app->own.execute(u"update 隶属部门 set 上层部门 = '研发部  ' where id = 3"_s);
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 2); // 研发一组: its parent preselected, the level below it
    QCOMPARE(f->cboUser->currentText(), u"研发部"_s);
    QCOMPARE(f->levelBox()->text(), u"2"_s);
    click(f->cmdEdit[3]); // unchanged: the stored row keeps its blanks
    QCOMPARE(desk().messages.value(0).text, u"保存成功!"_s);
    QCOMPARE(m_app->departments(), before);

    desk().clear();
    selectRow(f, 1); // 研发部 under its own grandchild
    // The chain upwards from 自动化 is 研发一组, then "研发部  ". The cycle is found only if the padded name
    // is recognised as 研发部.
    const int entry = f->cboUser->findText(u"自动化"_s);
    f->cboUser->setCurrentIndex(entry);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand to let the editor react as it would to a real pick.
    emit f->cboUser->activated(entry);
    click(f->cmdEdit[3]);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, Cycle);
    QCOMPARE(m_app->departments(), before);
}

void tst_frmManageEdges::closeWithChanges_data()
{
    QTest::addColumn<QString>("change"); ///< none, rename, duties, add, add duties only
    QTest::addColumn<QString>("how");    ///< 关闭, Enter, Esc, close box
    // Replies to the message boxes in the order they appear. A row may give fewer than it has
    // messages: the duties row answers the closing question and leaves the 保存成功! notice without
    // one.
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("changedRows"); ///< the rows that differ afterwards
    using R = MsgResult;
    const QStringList none;
    QTest::newRow("unchanged, 关闭: no question") << u"none"_s << u"关闭"_s << QList<R>{} << none << true << none;
    QTest::newRow("unchanged, Enter in 部门职责: closes") << u"none"_s << u"Enter duties"_s << QList<R>{} << none << true << none;
    // Two rows differ because the parent is stored by name: renaming 研发部 also rewrites the parent
    // of 研发一组. 自动化 names 研发一组 as its parent and stays as it was.
    QTest::newRow("renamed, 关闭, 是: saved, then closed")
        << u"rename"_s << u"关闭"_s << QList<R>{R::Yes, R::Ok}
        << QStringList{CloseQuestion, RenameQuestion, u"保存成功!"_s} << true
        << QStringList{u"2|研发中心||产品研发|1"_s, u"3|研发一组|研发中心||2"_s};
    QTest::newRow("renamed, Esc, 否: closed, nothing written")
        << u"rename"_s << u"Esc"_s << QList<R>{R::No} << QStringList{CloseQuestion} << true << none;
    QTest::newRow("renamed, close box, 取消: stays")
        << u"rename"_s << u"close box"_s << QList<R>{R::Cancel} << QStringList{CloseQuestion} << false << none;
    QTest::newRow("renamed, 是, rename question cancelled: stays")
        << u"rename"_s << u"关闭"_s << QList<R>{R::Yes, R::Cancel} << QStringList{CloseQuestion, RenameQuestion}
        << false << none;
    QTest::newRow("duties typed, Enter in 部门职责, 是: one line saved")
        << u"duties"_s << u"Enter duties"_s << QList<R>{R::Yes}
        << QStringList{CloseQuestion, u"保存成功!"_s} << true << QStringList{u"2|研发部||产品研发 新品|1"_s};
    QTest::newRow("adding, Enter in the name, 是: the new department saved")
        << u"add"_s << u"Enter"_s << QList<R>{R::Yes} << QStringList{CloseQuestion, u"保存成功!"_s} << true
        << QStringList{u"5|行政部|||1"_s};
    QTest::newRow("adding, no name, 是: refused, stays")
        << u"add duties only"_s << u"关闭"_s << QList<R>{R::Yes} << QStringList{CloseQuestion, u"未输入部门名称!"_s}
        << false << none;
}

void tst_frmManageEdges::closeWithChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(QStringList, changedRows);

    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1); // 研发部
    if (change == u"rename"_s)
        setName(f, u"研发中心"_s);
    // The prefix covers both "add" and "add duties only"; the second never gets a name, which is
    // what makes its save fail.
    if (change.startsWith(u"add"_s))
        click(f->cmdEdit[1]);
    if (change == u"add"_s)
        setName(f, u"行政部"_s);
    if (change == u"duties"_s || change == u"add duties only"_s) {
        f->dutiesBox()->setFocus();
        // The new text has to follow what is there, so that 产品研发 becomes 产品研发 新品, the value
        // expected in the table.
        f->dutiesBox()->moveCursor(QTextCursor::End);
        typeText(f->dutiesBox(), u" 新品"_s);
    }

    // Set before closing, because the questions are asked while closeTheWay is still running.
    desk().answers = answers;
    // The last argument is the widget the key goes to. The cast gives both branches one common
    // type, since pointers to two different widget classes have none of their own.
    closeTheWay(f, how, f->cmdEnd, how == u"Enter duties"_s ? static_cast<QWidget *>(f->dutiesBox()) : f->nameBox());
    QCOMPARE(messageTexts(desk()), messages);
    QCOMPARE(f->isUnloaded(), closed);
    // The main window is disabled while the editor is open, so it must be enabled again exactly
    // when the editor has really closed.
    QCOMPARE(m_main->isEnabled(), closed);
    // The Enter that asked to close must not also have put a line break into 部门职责 when the editor
    // stays open.
    if (!closed)
        QVERIFY(!f->dutiesBox()->toPlainText().contains(u'\n'));

    const QStringList after = m_app->departments();
    QStringList differ;
    // A changed row is listed once, with its new text, and an added row likewise, so an empty
    // result is expected wherever nothing was to be written.
    for (const QString &line : after)
        if (!before.contains(line))
            differ << line;
    QCOMPARE(differ, changedRows);
}

HV_TEST_MAIN(tst_frmManageEdges)
#include "tst_frmManageEdges.moc"
