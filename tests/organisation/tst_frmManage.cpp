/*
 * Drives the department editor from the main window and checks its fields, the department and
 * employee tables and the main window's tree after each action. Every test begins with the same
 * ten departments and six employees and an open main window; the helpers then select a grid row,
 * type a name, choose a parent and click, and the fake desktop records the messages. Saves and
 * deletes touch several rows, because departments name their parent by text and store their own
 * level, so many tests follow a change through the subtree. Triggers on the program's connection
 * make a chosen write fail, to check that such a change is undone as a whole. Data changed behind
 * the main window's back needs AddTreeView before the tree is compared.
 */
#include "OrgFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/Grids.h"
#include "support/TestMain.h"

#include "main/frmInfo.h"
#include "main/StatusPanels.h"
#include "organisation/frmManage.h"
#include "organisation/frmProperty.h"
#include "platform/TextBox.h"
#include "platform/DataGrid.h"
#include "platform/Twips.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

#include <sqlite3.h>

namespace {

const QString RenameQuestion = u"如果修改部门名称,则所有属于此部门的员工的隶属\r\n部门都将同时被更改,确认要修改吗(Y/N)?"_s;
const QString DeleteQuestion = u"确认要删除此记录吗?"_s;
const QString TooDeep = u"部门层次不能超过5层!"_s;

/// Makes the n-th row written from now on to 隶属部门 or 员工详细资料 (an insert, change or
/// delete on the program's connection) fail before it reaches the table, as a failing disk would.
void failNthWrite(int n)
{
    // The counter starts again at 0 on each call, but triggers that already exist keep their old
    // number. Call healWrites before asking for a different n.
    QString sql = u"create temp table if not exists fail_writes(n integer); delete from fail_writes; "
                  u"insert into fail_writes values (0);"_s;
    // Three operations on two tables give six triggers sharing one counter, so n counts writes
    // across both tables in the order they happen.
    for (const QString &table : {u"隶属部门"_s, u"员工详细资料"_s}) {
        for (const QString &op : {u"insert"_s, u"update"_s, u"delete"_s}) {
            // SQLite runs a trigger once per row, so one update of two sub-departments counts as
            // two writes. The two-argument arg fills %1 and %2 in one pass and leaves %3 for the
            // number.
            sql += u" create temp trigger if not exists \"fail_%1_%2\" before %2 on main.\"%1\" begin"
                   u" update fail_writes set n = n + 1;"
                   u" select raise(abort, '磁盘读写错误。') where (select n from fail_writes) = %3; end;"_s
                       .arg(table, op)
                       .arg(n);
        }
    }
    // Temporary triggers exist only on the connection that made them, so they must go to
    // gConnection; statements on the fixture's own connection are not hit.
    gConnection->execute(sql);
}

/// Lets every write through again.
void healWrites()
{
    // Drops the triggers and leaves the counter table, which the next failNthWrite resets. With
    // "if exists" it may also be called when nothing was set up.
    QString sql;
    for (const QString &table : {u"隶属部门"_s, u"员工详细资料"_s})
        for (const QString &op : {u"insert"_s, u"update"_s, u"delete"_s})
            sql += u"drop trigger if exists temp.\"fail_%1_%2\";"_s.arg(table, op);
    gConnection->execute(sql);
}
// The refusal when the chosen parent lies below the department itself, which would close the tree
// into a ring.
const QString Cycle = u"上层部门不能是本部门或它的下层部门,请重新选择!"_s;

// Two trees: 研发部 with two sub-departments and a sub-sub-department, and a chain of five
// levels 甲 > 乙 > 丙 > 丁 > 戊. The ids give the editor's row order.
const QList<Dept> StandardDepts = {
    {1, u"销售部"_s, u""_s, 1, u"负责销售"_s},
    {2, u"研发部"_s, u""_s, 1, u"产品研发"_s},
    {3, u"研发一组"_s, u"研发部"_s, 2},
    {4, u"测试(北京)"_s, u"研发部"_s, 2},
    {5, u"自动化"_s, u"研发一组"_s, 3},
    {6, u"甲"_s, u""_s, 1},
    {7, u"乙"_s, u"甲"_s, 2},
    {8, u"丙"_s, u"乙"_s, 3},
    {9, u"丁"_s, u"丙"_s, 4},
    {10, u"戊"_s, u"丁"_s, 5},
};

// The number is the department's id, not its name, so a rename leaves these rows untouched. 研发部
// (id 2) has two people of its own and three more further down.
const QList<Employee> StandardEmployees = {
    {u"E001"_s, u"张三"_s, 2}, {u"E002"_s, u"李四"_s, 2}, {u"E003"_s, u"王五"_s, 3},
    {u"E004"_s, u"赵六"_s, 4}, {u"E005"_s, u"钱七"_s, 5}, {u"E006"_s, u"孙八"_s, 1},
};

// Two blanks stand for one level, and the number counts the people directly in the department: 研发部
// shows 2, although its subtree holds five. Siblings follow the order of their ids.
const QStringList StandardOutline = {
    u"销售部(1)"_s, u"研发部(2)"_s, u"  研发一组(1)"_s, u"    自动化(1)"_s, u"  测试(北京)(1)"_s,
    u"甲(0)"_s, u"  乙(0)"_s, u"    丙(0)"_s, u"      丁(0)"_s, u"        戊(0)"_s,
};

/// The department names the grid shows, in row order.
QStringList gridNames(frmManage *f)
{
    // Column 0 is the hidden id, so the name is in column 1.
    return columnTexts(f->dgdFind, 1);
}

} // namespace

class tst_frmManage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensFromTheMainWindow_data();
    void opensFromTheMainWindow();
    void windowAndControls();
    void rowChangeFillsFieldsAndParentList();
    void levelFollowsTheParent();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void addDepartment();
    void saveUnchangedWritesTheSameValues();
    void cancelAfterAdd();
    void renameCarriesDirectSubDepartments();
    void moveCarriesDescendantLevels_data();
    void moveCarriesDescendantLevels();
    void ownDescendantRefusedAsParent_data();
    void ownDescendantRefusedAsParent();
    void deleteCascade();
    void deleteCancelled_data();
    void deleteCancelled();
    void deleteFailingHalfWayChangesNothing_data();
    void deleteFailingHalfWayChangesNothing();
    void saveFailingHalfWayChangesNothing();
    void deleteLastDepartment();
    void openAtDepartmentFromTree_data();
    void openAtDepartmentFromTree();
    void buildFiveLevelsRenameMovePrune();
    void enterAndEscClose_data();
    void enterAndEscClose();

private:
    FakeDesktop &desk() { return m_app->desktop; }
    frmManage *openEditor();
    void selectRow(frmManage *f, int row);
    void chooseParent(frmManage *f, const QString &name);
    void setName(frmManage *f, const QString &name);
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void rightClickNode(const QString &key);

    // Replaced for every test, so one test's deletions do not reach the next.
    std::unique_ptr<OrgFixture> m_app;
    // Set by init and used by each test to reach the menus, the toolbar and the tree; cleared
    // before the fixture is destroyed.
    frmInfo *m_main = nullptr;
};

void tst_frmManage::init()
{
    m_app = std::make_unique<OrgFixture>();
    m_app->seed(StandardDepts, StandardEmployees);
    // The tree is built from the standard data here. Tests that afterwards change tables through
    // the own connection and look at the tree have to rebuild it themselves.
    m_main = m_app->openMain();
    // A failed check in init keeps Qt Test from running the test function, which would otherwise
    // use a null window.
    QVERIFY(m_main);
    // Messages are counted exactly in the tests, so anything recorded during start-up is dropped.
    desk().clear();
}

void tst_frmManage::cleanup()
{
    m_main = nullptr;
    m_app.reset();
}

frmManage *tst_frmManage::openEditor()
{
    m_main->tbrButton(2)->trigger();
    return OrgFixture::find<frmManage>();
}

void tst_frmManage::selectRow(frmManage *f, int row)
{
    // Rows count from 0 and the standard ids from 1, so row 1 is 研发部 with id 2. The click goes to
    // column 1 because column 0 is hidden.
    clickCell(f->dgdFind, row, 1);
}

void tst_frmManage::chooseParent(frmManage *f, const QString &name)
{
    const int entry = f->cboUser->findText(name);
    // findText gives -1 for a missing entry. A failure returns from this helper only; the calling
    // test is marked failed but runs on.
    QVERIFY2(entry >= 0, qPrintable(name));
    f->cboUser->setCurrentIndex(entry);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user.
    // Without this line the editor would not hear of the new parent and the level would stay as it
    // was.
    emit f->cboUser->activated(entry);
}

void tst_frmManage::setName(frmManage *f, const QString &name)
{
    // Emptied first, so that the typed text replaces the old name instead of being added to it.
    f->nameBox()->clear();
    f->nameBox()->setFocus();
    typeText(f->nameBox(), name);
}

void tst_frmManage::rightClickNode(const QString &key)
{
    QVERIFY(popUpDepartmentMenu(m_main, key));
}

// ---------------------------------------------------------------------------------------------

void tst_frmManage::opensFromTheMainWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("menu 隶属部门") << u"menu"_s;
    QTest::newRow("toolbar 部门") << u"toolbar"_s;
    QTest::newRow("company pop-up 部门编辑") << u"popup"_s;
}

void tst_frmManage::opensFromTheMainWindow()
{
    QFETCH(QString, entry);
    if (entry == u"menu")
        m_main->mnuEdit[1]->trigger();
    else if (entry == u"toolbar")
        m_main->tbrButton(2)->trigger();
    else
        m_main->mnuPopMenuB[1]->trigger();
    frmManage *f = OrgFixture::find<frmManage>();
    QVERIFY(f && f->isVisible());
    QVERIFY(!m_main->isEnabled());
    // Opened this way, the editor starts on the first row with its fields already filled.
    QCOMPARE(f->nameBox()->text(), u"销售部"_s);
    click(f->cmdEnd);
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->isEnabled());
    // Opening and closing without a change asks nothing and reports nothing.
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmManage::windowAndControls()
{
    frmManage *f = openEditor();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), u"隶属部门"_s);
    QCOMPARE(fixedDialogFault(f, 5310, 6075), QString());
    QCOMPARE(f->stbManage->count(), 1);
    QCOMPARE(f->stbManage->tabText(0), u" 隶属部门"_s);
    QVERIFY(!f->stbManage->tabIcon(0).isNull());
    QCOMPARE(f->FraBottom->title(), u"编辑"_s);
    const QStringList captions = {f->lblUser[0]->text(), f->lblCboUser->text(), f->lblUser[1]->text(), f->lblUser[2]->text()};
    QCOMPARE(captions, (QStringList{u"隶属部门"_s, u"上层部门"_s, u"层次"_s, u"部门职责"_s}));
    QCOMPARE(maxCharacters(f->nameBox()), 16);
    // The level is worked out from the parent, so the user cannot type it.
    QVERIFY(!f->levelBox()->isEnabled());
    QCOMPARE(f->cmdEdit[1]->text(), u"添加(&A)"_s);
    QCOMPARE(f->cmdEdit[2]->text(), u"删除(&D)"_s);
    QCOMPARE(f->cmdEdit[3]->text(), u"保存(&S)"_s);
    QCOMPARE(f->cmdEdit[4]->text(), u"取消"_s);
    QCOMPARE(f->cmdEnd->text(), u"关闭(&C)"_s);

    // The grid: every column but id, the departments in id order.
    QCOMPARE(f->dgdFind->dataSource(), &*gRecordset2);
    QVERIFY(f->dgdFind->isColumnHidden(0));
    QStringList shown;
    // Starts at 1 to leave out the hidden id column.
    for (int c = 1; c < f->dgdFind->model()->columnCount(); ++c)
        shown << f->dgdFind->columnCaption(c);
    QCOMPARE(shown, (QStringList{u"隶属部门"_s, u"上层部门"_s, u"部门职责"_s, u"层次"_s}));
    QCOMPARE(gridNames(f).first(), u"销售部"_s);
    QCOMPARE(gridNames(f).size(), 10);

    // Browsing with a current record.
    QVERIFY(f->dgdFind->isEnabled());
    QVERIFY(f->cmdEdit[1]->isEnabled());
    QVERIFY(f->cmdEdit[2]->isEnabled());
    QVERIFY(f->cmdEdit[3]->isEnabled());
    // 取消 ends adding, so it is off while browsing.
    QVERIFY(!f->cmdEdit[4]->isEnabled());

    // Duties take at most 60 characters.
    f->dutiesBox()->setPlainText(QString(70, u'职'));
    QCOMPARE(f->dutiesBox()->toPlainText(), QString(60, u'职'));
    // A character that takes two units counts once and is never halved.
    f->dutiesBox()->setPlainText(QString(59, u'职') + u"𠀀𠀀"_s);
    // 59 characters and two surrogate pairs make 61 characters. Cutting to 60 keeps one whole
    // pair, which leaves 61 UTF-16 units; a cut by units would have stopped in the middle of it.
    QCOMPARE(f->dutiesBox()->toPlainText(), QString(59, u'职') + u"𠀀"_s);
    f->dutiesBox()->setPlainText(u"😀"_s.repeated(61));
    // 61 emoji are 122 units; the limit keeps 60 of them, 120 units, so it counts characters here
    // too.
    QCOMPARE(f->dutiesBox()->toPlainText(), u"😀"_s.repeated(60));
}

void tst_frmManage::rowChangeFillsFieldsAndParentList()
{
    // The blanks are there to show that the duties field displays the stored text trimmed.
    m_app->own.execute(u"update 隶属部门 set 部门职责 = '  写代码  ' where id = 3"_s);
    frmManage *f = openEditor();
    QCOMPARE(f->strOldName, u"销售部"_s);
    QCOMPARE(f->dutiesBox()->toPlainText(), u"负责销售"_s);

    selectRow(f, 2); // 研发一组
    // Besides the visible fields, the editor keeps the name as loaded, so that a changed name can
    // be told from an unchanged one.
    QCOMPARE(f->strOldName, u"研发一组"_s);
    QCOMPARE(f->nameBox()->text(), u"研发一组"_s);
    QCOMPARE(f->dutiesBox()->toPlainText(), u"写代码"_s);
    QCOMPARE(f->strParent, u"研发部"_s);
    // Every other department, in the grid's order, the stored parent chosen.
    QCOMPARE(itemsOf(f->cboUser), (QStringList{u"无上层"_s, u"销售部"_s, u"研发部"_s, u"测试(北京)"_s, u"自动化"_s,
                                               u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s}));
    // The list leaves out 研发一组 itself but does offer 自动化, which lies below it. Choosing a
    // descendant is therefore possible and has to be refused when saving.
    QCOMPARE(f->cboUser->currentText(), u"研发部"_s);
    QCOMPARE(f->levelBox()->text(), u"2"_s);
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmManage::levelFollowsTheParent()
{
    // The level field never shows the stored level but the one under the chosen parent.
    m_app->own.execute(u"update 隶属部门 set 层次 = 4 where id = 1"_s);
    frmManage *f = openEditor();
    // The row now stores level 4 but has no parent, so the field shows 1.
    QCOMPARE(f->levelBox()->text(), u"1"_s);
    chooseParent(f, u"丙"_s);
    // 丙 is at level 3, so a department under it is at 4.
    QCOMPARE(f->levelBox()->text(), u"4"_s);
    chooseParent(f, u"戊"_s);
    // 戊 is at level 5, which gives 6. The field shows even a level beyond the limit; the refusal
    // comes with the save.
    QCOMPARE(f->levelBox()->text(), u"6"_s);
    chooseParent(f, u"无上层"_s);
    QCOMPARE(f->levelBox()->text(), u"1"_s);

    // The level stored is the one shown under the parent.
    chooseParent(f, u"研发部"_s);
    click(f->cmdEdit[3]);
    // The fields read id, name, parent, duties, level. 研发部 is at level 1, so 2 is stored in place
    // of the 4 put there at the start.
    QCOMPARE(m_app->departments().first(), u"1|销售部|研发部|负责销售|2"_s);
    QCOMPARE(f->levelBox()->text(), u"2"_s);
}

void tst_frmManage::saveChecksInOrder_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QString>("message");
    // A null string means the name box is not checked, an empty one means it must be empty. In the
    // parent column, null leaves the parent as it is.
    QTest::addColumn<QString>("nameAfter");

    QTest::newRow("empty name") << 0 << u"   "_s << QString() << QList<MsgResult>{} << u"未输入部门名称!"_s << QString();
    QTest::newRow("name of another department")
        << 0 << u"研发部"_s << QString() << QList<MsgResult>{} << u"研发部已在隶属部门中存在,请重新输入!"_s << u""_s;
    // The name is the row's own, so neither the duplicate check nor the rename question gets in
    // the way of the depth check.
    QTest::newRow("level 6") << 0 << u"销售部"_s << u"戊"_s << QList<MsgResult>{} << TooDeep << u"销售部"_s;
    QTest::newRow("rename cancelled") << 0 << u"营销部"_s << QString() << QList<MsgResult>{MsgResult::Cancel}
                                      << RenameQuestion << u"营销部"_s;
}

void tst_frmManage::saveChecksInOrder()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QString, message);
    QFETCH(QString, nameAfter);

    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, row);
    setName(f, name);
    if (!parent.isNull())
        chooseParent(f, parent);
    // Queued after the editor is set up and just before the click, so that the answer goes to the
    // save.
    desk().answers = answers;
    click(f->cmdEdit[3]);

    // Exactly one box: the save stops at the first check that fails and reports nothing more.
    QCOMPARE(desk().messages.size(), 1);
    const MessageRecord &box = desk().lastMessage();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, u"Halvenor"_s);
    if (message == RenameQuestion) {
        QCOMPARE(box.buttons, MsgButtons::OkCancel);
        QCOMPARE(box.icon, MsgIcon::Information);
    } else {
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
    }
    if (!nameAfter.isNull())
        QCOMPARE(f->nameBox()->text(), nameAfter);
    // Whichever check stops it, the table is as before and the editor is still browsing, with the
    // grid enabled.
    QCOMPARE(m_app->departments(), before);
    QVERIFY(f->dgdFind->isEnabled());
}

void tst_frmManage::addDepartment()
{
    frmManage *f = openEditor();
    click(f->cmdEdit[1]);
    // While this flag is set the grid is locked, and 保存 inserts a new row instead of changing the
    // current one.
    QVERIFY(f->blnAdding);
    QVERIFY(!f->dgdFind->isEnabled());
    QVERIFY(!f->cmdEdit[1]->isEnabled());
    QVERIFY(!f->cmdEdit[2]->isEnabled());
    QVERIFY(f->cmdEdit[3]->isEnabled());
    QVERIFY(f->cmdEdit[4]->isEnabled());
    QCOMPARE(f->nameBox()->text(), QString());
    QCOMPARE(f->dutiesBox()->toPlainText(), QString());
    // No parent is chosen yet, so the new department starts at level 1.
    QCOMPARE(f->levelBox()->text(), u"1"_s);
    // While adding the parent list holds every department.
    QCOMPARE(f->cboUser->count(), 11);
    QCOMPARE(f->cboUser->itemText(1), u"销售部"_s);
    QCOMPARE(f->cboUser->itemText(10), u"戊"_s);
    // A row change while adding does nothing.
    f->dgdFind_RowColChange();
    // While browsing, the list holds 10 entries because the current department is left out. A row
    // change that took effect would therefore bring the count down from 11.
    QCOMPARE(f->cboUser->count(), 11);

    setName(f, u"  前端组 "_s);
    chooseParent(f, u"研发一组"_s);
    // 研发一组 is at level 2, so its new sub-department is at 3.
    QCOMPARE(f->levelBox()->text(), u"3"_s);
    f->dutiesBox()->setPlainText(u"  页面 "_s);
    click(f->cmdEdit[3]);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    // Name and duties are stored trimmed, and the new row takes id 11, after the ten existing
    // ones.
    QCOMPARE(m_app->departments().last(), u"11|前端组|研发一组|页面|3"_s);
    // SQLite may keep text in a numeric-looking field, and "3" would print the same as 3. typeof
    // shows that a number was stored.
    QCOMPARE(m_app->rows(u"select typeof(层次) from 隶属部门 where id = 11"_s), QStringList{u"integer"_s});
    QVERIFY(!f->blnAdding);
    QVERIFY(f->dgdFind->isEnabled());
    QVERIFY(f->cmdEdit[1]->isEnabled());
    QVERIFY(f->cmdEdit[2]->isEnabled());
    QVERIFY(!f->cmdEdit[4]->isEnabled());
    // The grid is read again and stands on its first row; the fields follow it.
    QCOMPARE(gRecordset2->absolutePosition(), 1);
    QCOMPARE(f->nameBox()->text(), u"销售部"_s);
    // The tree was rebuilt with the new department under its parent.
    QStringList outline = StandardOutline;
    // Index 4 is right behind 自动化: both are under 研发一组, and id 11 comes after id 5. Four blanks
    // stand for level 3.
    outline.insert(4, u"    前端组(0)"_s);
    QCOMPARE(treeOutline(m_main), outline);
    QCOMPARE(m_main->staInfo->text(2), u"公司部门数:11个"_s);
}

void tst_frmManage::saveUnchangedWritesTheSameValues()
{
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 4); // 自动化
    click(f->cmdEdit[3]);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(m_app->departments(), before);
    // quote() tells NULL from '', so this holds duties left empty to an empty string.
    QCOMPARE(m_app->rows(u"select quote(部门职责) from 隶属部门 where id = 5"_s), QStringList{u"''"_s});
}

void tst_frmManage::cancelAfterAdd()
{
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1);
    click(f->cmdEdit[1]);
    setName(f, u"新部门"_s);
    click(f->cmdEdit[4]);
    QVERIFY(!f->blnAdding);
    QVERIFY(f->dgdFind->isEnabled());
    QVERIFY(f->cmdEdit[1]->isEnabled());
    QVERIFY(f->cmdEdit[2]->isEnabled());
    QVERIFY(f->cmdEdit[3]->isEnabled());
    QVERIFY(!f->cmdEdit[4]->isEnabled());
    // Cancelling goes back to the row that was current before 添加, whereas a save of a new
    // department moves to the first row.
    QCOMPARE(f->nameBox()->text(), u"研发部"_s);
    // Back to the browsing list: 无上层 and the nine other departments.
    QCOMPARE(f->cboUser->count(), 10);
    QCOMPARE(m_app->departments(), before);
    // The typed name is dropped without a question.
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmManage::renameCarriesDirectSubDepartments()
{
    frmManage *f = openEditor();
    selectRow(f, 1); // 研发部
    setName(f, u"研发中心"_s);
    click(f->cmdEdit[3]);
    // No answer was queued, yet the rename went ahead: the fake desktop lets an unanswered
    // question pass as confirmed, so tests queue an answer just to stop an action.
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().messages.at(0).text, RenameQuestion);
    QCOMPARE(desk().messages.at(1).text, u"保存成功!"_s);

    QStringList expected = m_app->departments();
    // Sub-departments point to their parent by name, so ids 3 and 4 have to be rewritten with it.
    // 自动化 names 研发一组 as its parent and stays as it is.
    QCOMPARE(expected.mid(1, 4), (QStringList{u"2|研发中心||产品研发|1"_s, u"3|研发一组|研发中心||2"_s,
                                              u"4|测试(北京)|研发中心||2"_s, u"5|自动化|研发一组||3"_s}));
    // The employees still belong to it (by id), and the tree keeps the subtree under it.
    QCOMPARE(m_app->rows(u"select 员工编号 from v员工详细资料 where 隶属部门 = '研发中心' order by 员工编号"_s),
             (QStringList{u"E001"_s, u"E002"_s}));
    QStringList outline = StandardOutline;
    outline[1] = u"研发中心(2)"_s;
    QCOMPARE(treeOutline(m_main), outline);
}

void tst_frmManage::moveCarriesDescendantLevels_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QStringList>("levels"); // id|level for ids 1..10 after the save, or empty: refused
    QTest::addColumn<QStringList>("outline");

    // 研发部 goes from level 1 to 2, so 研发一组 and 测试(北京) go from 2 to 3 and 自动化 from 3 to 4. The chain
    // from 甲 down keeps its levels.
    QTest::newRow("研发部 under 销售部: the subtree one level down")
        << 1 << u"销售部"_s
        << QStringList{u"1"_s, u"2"_s, u"3"_s, u"3"_s, u"4"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}
        << QStringList{u"销售部(1)"_s, u"  研发部(2)"_s, u"    研发一组(1)"_s, u"      自动化(1)"_s,
                       u"    测试(北京)(1)"_s, u"甲(0)"_s, u"  乙(0)"_s, u"    丙(0)"_s, u"      丁(0)"_s,
                       u"        戊(0)"_s};
    // 丁 is at level 4, so 研发一组 itself would still fit at 5. The refusal comes from the deepest
    // descendant, so checking the moved department alone would not be enough.
    QTest::newRow("研发一组 under 丁: 自动化 would be level 6, refused")
        << 2 << u"丁"_s << QStringList{} << StandardOutline;
}

void tst_frmManage::moveCarriesDescendantLevels()
{
    QFETCH(int, row);
    QFETCH(QString, parent);
    QFETCH(QStringList, levels);
    QFETCH(QStringList, outline);

    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, row);
    chooseParent(f, parent);
    click(f->cmdEdit[3]);
    QCOMPARE(desk().messages.size(), 1);
    // An empty list stands for a refused move, where the table must be untouched.
    if (levels.isEmpty()) {
        QCOMPARE(desk().lastMessage().text, TooDeep);
        QCOMPARE(desk().lastMessage().icon, MsgIcon::None);
        QCOMPARE(m_app->departments(), before);
    } else {
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
        QCOMPARE(m_app->rows(u"select 层次 from 隶属部门 order by id"_s), levels);
        // Only the moved department changes its parent.
        QStringList parents;
        // Field 2 of the line, counted from 0, is the parent. Taken from the state before the
        // move, these give the expected parents once the moved row is replaced.
        for (const QString &line : before)
            parents << line.section(u'|', 2, 2);
        // Both lists are in id order with ids from 1, so the grid row serves as the index.
        parents[row] = parent == u"无上层" ? QString() : parent;
        QCOMPARE(m_app->rows(u"select 上层部门 from 隶属部门 order by id"_s), parents);
    }
    // Compared in both cases: the tree shows the new place after a move and is unchanged after a
    // refusal.
    QCOMPARE(treeOutline(m_main), outline);
}

void tst_frmManage::ownDescendantRefusedAsParent_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("parent");
    // Two levels down, so a check of direct sub-departments alone would miss it. The move would
    // also push 自动化 to level 6, so the ring has to be reported before the depth.
    QTest::newRow("a grandchild") << 1 << u"自动化"_s;
}

void tst_frmManage::ownDescendantRefusedAsParent()
{
    QFETCH(int, row);
    QFETCH(QString, parent);
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, row);
    chooseParent(f, parent);
    setName(f, u"改名"_s); // refused before the rename question
    click(f->cmdEdit[3]);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, Cycle);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::None);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(m_app->departments(), before);
    // The tree is checked as well, since a ring would leave the departments in it without a way up
    // to the root.
    QCOMPARE(treeOutline(m_main), StandardOutline);
}

void tst_frmManage::deleteCascade()
{
    frmManage *f = openEditor();
    selectRow(f, 1); // 研发部
    click(f->cmdEdit[2]);

    QCOMPARE(desk().messages.size(), 2);
    // Two questions come one after the other: a general one, then one that spells out what else
    // the delete affects.
    QCOMPARE(desk().messages.at(0).text, DeleteQuestion);
    QCOMPARE(desk().messages.at(0).buttons, MsgButtons::OkCancel);
    QCOMPARE(desk().messages.at(0).icon, MsgIcon::Information);
    // The sub-departments it lifts to the top are named beside the people it takes.
    QCOMPARE(desk().messages.at(1).text,
             u"如果删除此部门,则隶属于此部门的2名人员都将同时被清除,其下属部门研发一组、测试(北京)将成为顶层部门。确认吗?"_s);
    QCOMPARE(desk().messages.at(1).buttons, MsgButtons::OkCancel);
    QCOMPARE(desk().messages.at(1).icon, MsgIcon::Information);
    // Cancel is the preselected button, so a hasty Enter does not delete people.
    QCOMPARE(desk().messages.at(1).defaultButton, std::optional(MsgResult::Cancel));

    // The department and exactly its employees are gone; its direct sub-departments are
    // top-level now; the sub-sub-department keeps its parent and level.
    QCOMPARE(m_app->departments().mid(0, 4), (QStringList{u"1|销售部||负责销售|1"_s, u"3|研发一组|||1"_s,
                                                          u"4|测试(北京)|||1"_s, u"5|自动化|研发一组||3"_s}));
    QCOMPARE(m_app->departments().size(), 9);
    // E001 and E002 belonged to 研发部 directly and are gone. The people of its sub-departments stay,
    // since those departments stay.
    QCOMPARE(m_app->rows(u"select 员工编号 from 员工详细资料 order by 员工编号"_s),
             (QStringList{u"E003"_s, u"E004"_s, u"E005"_s, u"E006"_s}));
    QVERIFY(!m_app->own.inTransaction());
    // The delete runs in a transaction on the program's connection; one left open here would hold
    // a lock and take in later writes.
    QVERIFY(!gConnection->inTransaction());

    QVERIFY(f->dgdFind->isVisible());
    // The grid has been read again after the delete and stands on the first row, as the name box
    // shows.
    QCOMPARE(gridNames(f).size(), 9);
    QCOMPARE(f->nameBox()->text(), u"销售部"_s);
    QCOMPARE(treeOutline(m_main),
             (QStringList{u"销售部(1)"_s, u"研发一组(1)"_s, u"  自动化(1)"_s, u"测试(北京)(1)"_s, u"甲(0)"_s,
                          u"  乙(0)"_s, u"    丙(0)"_s, u"      丁(0)"_s, u"        戊(0)"_s}));
    QCOMPARE(m_main->staInfo->text(2), u"公司部门数:9个"_s);
    // Six employees less the two of the deleted department.
    QCOMPARE(m_main->staInfo->text(3), u"公司员工数:4个"_s);
}

void tst_frmManage::deleteCancelled_data()
{
    QTest::addColumn<QList<MsgResult>>("answers");
    // How many boxes must appear: a cancel at the first question must keep the second from being
    // asked.
    QTest::addColumn<int>("questions");
    QTest::newRow("first question") << QList<MsgResult>{MsgResult::Cancel} << 1;
    QTest::newRow("second question") << QList<MsgResult>{MsgResult::Ok, MsgResult::Cancel} << 2;
}

void tst_frmManage::deleteCancelled()
{
    QFETCH(QList<MsgResult>, answers);
    QFETCH(int, questions);
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1);
    desk().answers = answers;
    click(f->cmdEdit[2]);
    QCOMPARE(desk().messages.size(), questions);
    QCOMPARE(m_app->departments(), before);
    // Neither question may come after a write, so all six employees are still there whichever one
    // is cancelled.
    QCOMPARE(m_app->rows(u"select count(*) from 员工详细资料"_s), QStringList{u"6"_s});
    QVERIFY(f->dgdFind->isVisible());
    QVERIFY(f->cmdEdit[2]->isEnabled());
}

void tst_frmManage::deleteFailingHalfWayChangesNothing_data()
{
    QTest::addColumn<int>("failingWrite");
    // Writes of the delete of 研发部: the department, its two sub-departments, its two employees.
    QTest::newRow("the department") << 1;
    QTest::newRow("the first sub-department") << 2;
    QTest::newRow("the second sub-department") << 3;
    QTest::newRow("the first employee") << 4;
    QTest::newRow("the last employee") << 5;
}

void tst_frmManage::deleteFailingHalfWayChangesNothing()
{
    QFETCH(int, failingWrite);
    const QStringList before = m_app->departments();
    const QStringList employees = m_app->rows(u"select * from 员工详细资料 order by 员工编号"_s);
    frmManage *f = openEditor();
    selectRow(f, 1);
    // Set up after opening and selecting, so that the count starts with the delete's own first
    // write.
    failNthWrite(failingWrite);
    click(f->cmdEdit[2]);
    // Healed before the checks, so that the second delete further down runs undisturbed.
    healWrites();

    // Both questions and then the error; the failure shows up after the user has confirmed.
    QCOMPARE(desk().messages.size(), 3);
    const MessageRecord &box = desk().lastMessage();
    // The number is SQLite's extended result code for a trigger's abort, added to the program's
    // base for engine errors. The trigger's own text does not appear; the user gets a general
    // sentence.
    QCOMPARE(box.text, u"错误："_s + QString::number(ErrEngineBase + SQLITE_CONSTRAINT_TRIGGER)
                           + u"\r\n数据不符合数据库的规则，更改未能保存。"_s);
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.title, u"运行错误"_s);
    // Even when the fifth write fails, the four before it must be undone, which only works if all
    // five share one transaction.
    QCOMPARE(m_app->departments(), before);
    QCOMPARE(m_app->rows(u"select * from 员工详细资料 order by 员工编号"_s), employees);
    // The failed transaction must be closed as well, or the repeated delete could not start its
    // own.
    QVERIFY(!gConnection->inTransaction());

    // The grid is back, with every department, on the one the user meant to delete.
    QVERIFY(f->dgdFind->isVisible());
    QCOMPARE(gridNames(f).size(), 10);
    // A successful delete moves to the first row; a failed one stays on the department, so the
    // user can try again at once.
    QCOMPARE(gRecordset2->field(u"隶属部门"_s).text(), u"研发部"_s);
    QCOMPARE(f->nameBox()->text(), u"研发部"_s);
    QCOMPARE(treeOutline(m_main), StandardOutline);

    // And the delete still works once the disk is well again.
    desk().clear();
    // Nothing is selected again first: the row restored after the failure is the one deleted now.
    click(f->cmdEdit[2]);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(m_app->departments().size(), 9);
}

void tst_frmManage::saveFailingHalfWayChangesNothing()
{
    // A rename writes the department and then its two sub-departments; the second of those fails.
    const QStringList before = m_app->departments();
    frmManage *f = openEditor();
    selectRow(f, 1);
    setName(f, u"研发中心"_s);
    // Write 1 is 研发部 itself, write 2 is 研发一组 and write 3 is 测试(北京), so two rows have already been
    // changed when the failure comes.
    failNthWrite(3);
    click(f->cmdEdit[3]);
    healWrites();
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().messages.at(0).text, RenameQuestion);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    QCOMPARE(m_app->departments(), before);
    // The record goes back to the stored name while the box keeps the typed one, so the user can
    // save again without retyping.
    QCOMPARE(gRecordset2->field(u"隶属部门"_s).text(), u"研发部"_s);
    QCOMPARE(f->nameBox()->text(), u"研发中心"_s); // what the user typed stays
    QCOMPARE(treeOutline(m_main), StandardOutline);
}

void tst_frmManage::deleteLastDepartment()
{
    m_app->own.execute(u"delete from 隶属部门 where id > 1"_s);
    m_app->own.execute(u"delete from 员工详细资料"_s);
    // The rows were removed through the own connection, which the main window does not notice, so
    // its tree is rebuilt by hand.
    m_main->AddTreeView();
    frmManage *f = openEditor();
    click(f->cmdEdit[2]);
    QCOMPARE(m_app->departments(), QStringList());
    QCOMPARE(gridNames(f), QStringList());
    // Without a current record there is nothing to delete or to save, so both buttons are off.
    QVERIFY(!f->cmdEdit[2]->isEnabled());
    QVERIFY(!f->cmdEdit[3]->isEnabled());
    // The fields are not cleared: with no row left to load, the name of the deleted department
    // stays in the box.
    QCOMPARE(f->nameBox()->text(), u"销售部"_s);

    // With no departments at all, 添加 offers only "无上层" and the new department gets level 1.
    click(f->cmdEdit[1]);
    QCOMPARE(itemsOf(f->cboUser), QStringList{u"无上层"_s});
    setName(f, u"总部"_s);
    click(f->cmdEdit[3]);
    QCOMPARE(m_app->rows(u"select 隶属部门, 上层部门, 层次 from 隶属部门"_s), QStringList{u"总部||1"_s});
    // The saved department becomes the current record, which turns 删除 on again.
    QVERIFY(f->cmdEdit[2]->isEnabled());

    // 删除 without a current record.
    gRecordset2->moveLast();
    // One step past the last record leaves the recordset without a current one, while 删除 is still
    // enabled from before.
    gRecordset2->moveNext();
    desk().clear();
    click(f->cmdEdit[2]);
    // The missing record is reported at once; neither of the two delete questions is asked.
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"未找到要删除的记录!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::None);
}

void tst_frmManage::openAtDepartmentFromTree_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    // In these keys the number of Cs matches the department's level: CCC1 is 自动化 at level 3,
    // CCCCC1 is 戊 at level 5.
    QTest::newRow("the first row") << u"C1"_s << u"销售部"_s;
    QTest::newRow("a deeper department") << u"CCC1"_s << u"自动化"_s;
    // The tree shows this node as 测试(北京)(1). Taking the name up to the first parenthesis would
    // look for 测试 and find nothing, so only the count at the end may be removed.
    QTest::newRow("a name ending in parentheses") << u"CC2"_s << u"测试(北京)"_s;
    QTest::newRow("the last row") << u"CCCCC1"_s << u"戊"_s;
}

void tst_frmManage::openAtDepartmentFromTree()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    rightClickNode(key);
    m_main->mnuPopMenuA[0]->trigger();
    frmManage *f = OrgFixture::find<frmManage>();
    QVERIFY(f && f->isVisible());
    QVERIFY(!m_main->isEnabled());
    QCOMPARE(gRecordset2->field(u"隶属部门"_s).text(), name);
    // The grid counts rows from 0 and the recordset from 1, so both stand on the same department
    // when they differ by one.
    QCOMPARE(f->dgdFind->currentIndex().row(), gRecordset2->absolutePosition() - 1);
    QCOMPARE(f->strOldName, name);
    QCOMPARE(f->nameBox()->text(), name);
    // The department is missing from its own parent list, which shows that the list was built for
    // this row and not for the one the editor first opened on.
    QVERIFY(!itemsOf(f->cboUser).contains(name));
    QVERIFY(desk().messages.isEmpty());

    // Asked again while it is open (as the properties window's 编辑... does), the editor is
    // positioned again.
    selectRow(f, 1);
    QCOMPARE(f->nameBox()->text(), u"研发部"_s);
    m_main->mnuPopMenuA_Click(0);
    // The second call reuses the open editor rather than making another, and moves it back from
    // 研发部 to the department chosen in the tree.
    QCOMPARE(OrgFixture::find<frmManage>(), f);
    QCOMPARE(f->nameBox()->text(), name);
}

void tst_frmManage::buildFiveLevelsRenameMovePrune()
{
    m_app->own.execute(u"delete from 员工详细资料"_s);
    m_app->own.execute(u"delete from 隶属部门"_s);
    m_main->AddTreeView();
    frmManage *f = openEditor();
    // Adds one department through the editor. The parent has to exist already, since chooseParent
    // looks it up in the list; that is why the calls below go from the top down.
    const auto add = [&](const QString &name, const QString &parent) {
        click(f->cmdEdit[1]);
        setName(f, name);
        chooseParent(f, parent);
        click(f->cmdEdit[3]);
        // Inside a lambda a failed QCOMPARE leaves just the lambda, so the test carries on with
        // the next department.
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    };
    add(u"一"_s, u"无上层"_s);
    add(u"二"_s, u"一"_s);
    add(u"三"_s, u"二"_s);
    add(u"四"_s, u"三"_s);
    add(u"五"_s, u"四"_s);
    add(u"另"_s, u"无上层"_s);
    QCOMPARE(treeOutline(m_main), (QStringList{u"一(0)"_s, u"  二(0)"_s, u"    三(0)"_s, u"      四(0)"_s,
                                               u"        五(0)"_s, u"另(0)"_s}));
    // A sixth level is refused.
    click(f->cmdEdit[1]);
    setName(f, u"六"_s);
    chooseParent(f, u"五"_s);
    click(f->cmdEdit[3]);
    // 五 is at level 5, so 六 would be at 6.
    QCOMPARE(desk().lastMessage().text, TooDeep);
    // The refused save leaves the editor adding, with the grid locked. Cancelling unlocks it, so
    // that a row can be selected next.
    click(f->cmdEdit[4]);

    // Rename 三, then move 三 with its subtree under 另.
    selectRow(f, 2);
    setName(f, u"叁"_s);
    click(f->cmdEdit[3]);
    // Selected again because the name check and the move below depend on 叁 being the current row
    // after the save.
    selectRow(f, 2);
    QCOMPARE(f->nameBox()->text(), u"叁"_s);
    chooseParent(f, u"另"_s);
    click(f->cmdEdit[3]);
    // 叁 goes from level 3 to 2 and takes 四 and 五 with it, to 3 and 4. In the tree it stands below
    // 另, although its id is lower.
    QCOMPARE(treeOutline(m_main), (QStringList{u"一(0)"_s, u"  二(0)"_s, u"另(0)"_s, u"  叁(0)"_s, u"    四(0)"_s,
                                               u"      五(0)"_s}));
    // Joined in SQL as name, parent and level, so that one line shows a department's whole place
    // in the tree.
    QCOMPARE(m_app->rows(u"select 隶属部门 || ':' || 上层部门 || ':' || 层次 from 隶属部门 order by id"_s),
             (QStringList{u"一::1"_s, u"二:一:2"_s, u"叁:另:2"_s, u"四:叁:3"_s, u"五:四:4"_s, u"另::1"_s}));

    // Prune 叁: 四 goes to the top, 五 keeps its parent.
    selectRow(f, 2);
    click(f->cmdEdit[2]);
    // 四 now stands between 一 and 另 because top-level departments follow their ids, and 四 was added
    // before 另.
    QCOMPARE(treeOutline(m_main), (QStringList{u"一(0)"_s, u"  二(0)"_s, u"四(0)"_s, u"  五(0)"_s, u"另(0)"_s}));
    QCOMPARE(m_app->rows(u"select 隶属部门 || ':' || 上层部门 || ':' || 层次 from 隶属部门 order by id"_s),
             (QStringList{u"一::1"_s, u"二:一:2"_s, u"四::1"_s, u"五:四:4"_s, u"另::1"_s}));
}

void tst_frmManage::enterAndEscClose_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void tst_frmManage::enterAndEscClose()
{
    QFETCH(int, key);
    frmManage *f = openEditor();
    f->nameBox()->setFocus();
    // The key goes to the name field, where a user would press it. Enter closes the editor here
    // just as Esc does; it does not save.
    QTest::keyClick(f->nameBox(), Qt::Key(key));
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->isEnabled());
}

HV_TEST_MAIN(tst_frmManage)
#include "tst_frmManage.moc"
