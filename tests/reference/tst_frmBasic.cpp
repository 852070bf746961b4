#include "support/AppFixture.h"
#include "support/ChildWindowCase.h"
#include "support/FixedDialogCheck.h"
#include "support/LayoutCheck.h"
#include "support/Grids.h"
#include "support/MainStandIn.h"
#include "support/MainWindowShown.h"
#include "support/NoticeCloser.h"
#include "support/CloseWays.h"
#include "support/TestMain.h"
#include "support/Typing.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "employee/frmEdit.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Twips.h"
#include "reference/frmBasic.h"
#include "shell/modManage.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

/// The enabled state of grid, 添加, 删除, 保存, 取消 and the value box, as "1" and "0".
QString stateOf(const frmBasic *f)
{
    QString state;
    // The casts give the list one element type; without them the braces mix pointers to different
    // widgets and the loop does not compile.
    for (const QWidget *w : {static_cast<QWidget *>(f->dgdFind), static_cast<QWidget *>(f->cmdEdit[0]),
                             static_cast<QWidget *>(f->cmdEdit[1]), static_cast<QWidget *>(f->cmdEdit[2]),
                             static_cast<QWidget *>(f->cmdEdit[3]), static_cast<QWidget *>(f->txtFind)})
        state += w->isEnabled() ? u'1' : u'0';
    return state;
}

// The states of the window (grid, 添加, 删除, 保存, 取消, value box).
const QString Browsing = u"111101"_s;
// No current row: the grid and 添加 work, but there is nothing to change or delete.
const QString BrowsingNothing = u"110000"_s;
// While a value is being added the grid is off, so the current row cannot move under the input.
const QString Adding = u"000111"_s;
// Saving an added value leaves 取消 on; pressing it goes back to Browsing.
const QString AfterAddSave = u"111111"_s;
const QString DesignTime = u"111101"_s; ///< an empty list of tables: nothing shown, buttons as built

} // namespace

// Lets QFETCH and addColumn carry the replies as QVariant.
Q_DECLARE_METATYPE(MsgResult)

class tst_frmBasic : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void layoutFits();
    void tablesListedTrimmedInStoredOrder();
    void addValue();
    void changeInPlace();
    void emptyOrBlankRefused_data();
    void emptyOrBlankRefused();
    void longValueCut_data();
    void longValueCut();
    void duplicatesAllowed();
    void deleteValue_data();
    void deleteValue();
    void deleteTheLastRows();
    void cancelAndTableChoiceDiscardInput();
    void emptyTable();
    void emptyListOfTables();
    void tableThatCannotBeOpened_data();
    void tableThatCannotBeOpened();
    void failedSaveLeavesNothingBehind();
    void enterAndEscClose_data();
    void enterAndEscClose();
    void closeWithChanges_data();
    void closeWithChanges();
    void employeeFormOffersValuesAtOnce();
    void openedFromTheMainWindow();

private:
    frmBasic *open();
    void choose(frmBasic *f, const QString &table);
    void clickRow(frmBasic *f, int row);
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QStringList values(const QString &table);
};

void tst_frmBasic::init()
{
    startCase();
    m_main = std::make_unique<MainStandIn>();
}

void tst_frmBasic::cleanup()
{
    endCase();
}

frmBasic *tst_frmBasic::open()
{
    // The tests go on asking isLoaded() or isUnloaded() after closing, so the object has to
    // outlive its window being closed.
    auto *f = new frmBasic;
    f->showForm();
    return f;
}

void tst_frmBasic::choose(frmBasic *f, const QString &table)
{
    // With the keyboard, as a user picks from a list that takes no typing.
    const int index = f->cboFind->findText(table);
    // A missing name gives -1. The check ends only choose(), not the test that called it.
    QVERIFY2(index >= 0, qPrintable(table));
    f->cboFind->setFocus(Qt::MouseFocusReason);
    // Home goes to the first entry whatever was chosen before, then one Down per step: index 2
    // takes two.
    QTest::keyClick(f->cboFind, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(f->cboFind, Qt::Key_Down);
    QCOMPARE(f->cboFind->currentText(), table);
}

void tst_frmBasic::clickRow(frmBasic *f, int row)
{
    clickCell(f->dgdFind, row);
}

QStringList tst_frmBasic::values(const QString &table)
{
    Recordset rs;
    // A table name cannot be bound as a parameter, so it is quoted as an identifier. With no order
    // by, the rows come as the table yields them, which the tests take as the order of adding.
    rs.open(u"select * from "_s + quoteIdentifier(table), *m_db, CursorType::Dynamic, LockType::ReadOnly);
    QStringList list;
    // Only the first column is read, the one the window edits.
    for (; !rs.eof(); rs.moveNext())
        list << rs.field(0).text();
    return list;
}

// ---------------------------------------------------------------------------------------------

void tst_frmBasic::windowAndControls()
{
    frmBasic *f = open();
    QVERIFY(!m_main->frame.isEnabled());
    // The transient parent ties the dialog to the main window for the window system, which keeps
    // it in front.
    QCOMPARE(f->windowHandle()->transientParent(), m_main->frame.windowHandle());
    QCOMPARE(f->windowTitle(), u"基本数据"_s);
    // The check returns its complaint as text, so an empty string is the pass.
    QCOMPARE(fixedDialogFault(f, 5310, 6075), QString());

    QCOMPARE(f->stbBasic->count(), 1);
    QCOMPARE(f->stbBasic->tabText(0), u" 基本数据"_s);
    // Icons have no comparison of their own, so both are rendered and the images compared.
    QCOMPARE(f->stbBasic->tabIcon(0).pixmap(16).toImage(), m_main->images.pixmap(8).toImage());
    QCOMPARE(f->FraButtom->title(), u"编辑"_s);
    QVERIFY(f->FraButtom->isAncestorOf(f->cboFind) && f->FraButtom->isAncestorOf(f->txtFind));
    QCOMPARE(f->lblFind[2]->text(), u"基本数据"_s);
    QCOMPARE(f->lblFind[2]->buddy(), f->cboFind);
    QCOMPARE(f->lblFind[0]->buddy(), f->txtFind);
    QVERIFY(!f->cboFind->isEditable());
    const QStringList captions = {u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f->cmdEdit[i]->text(), captions[i]);
        // The first four buttons sit in the edit frame; 关闭, index 4, is outside it.
        QCOMPARE(f->FraButtom->isAncestorOf(f->cmdEdit[i]), i < 4);
    }
    QVERIFY(f->cmdEdit[4]->isDefault());
    // Tab runs through the fields to the buttons.
    f->cboFind->setFocus(Qt::MouseFocusReason);
    for (QWidget *next : {static_cast<QWidget *>(f->txtFind), static_cast<QWidget *>(f->cmdEdit[0])}) {
        QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        QCOMPARE(f->focusWidget(), next);
    }

    // Loaded on the first table of the list, browsing its first value.
    QCOMPARE(itemsOf(f->cboFind), Schema::referenceTables());
    QCOMPARE(f->cboFind->currentIndex(), 0);
    QCOMPARE(f->strTableName, u"民族"_s);
    QCOMPARE(f->dgdFind->columnCaption(0), u"民族"_s);
    QCOMPARE(f->lblFind[0]->text(), u"民族"_s);
    QCOMPARE(f->dgdFind->model()->rowCount(), values(u"民族"_s).size());
    QCOMPARE(f->txtFind->text(), u"汉族"_s);
    QCOMPARE(stateOf(f), Browsing);
    QVERIFY(!f->blnAdding);

    // 关闭 closes; the main window comes back, the chosen table stays open in gRecordset2.
    click(f->cmdEdit[4]);
    QVERIFY(!f->isLoaded());
    QVERIFY(m_main->frame.isEnabled());
    QVERIFY(gRecordset2->isOpen());
    QCOMPARE(gRecordset2->fieldName(0), u"民族"_s);
}

void tst_frmBasic::layoutFits()
{
    frmBasic *f = open();
    // A long table name as the value's label still leaves the value box usable.
    choose(f, u"户口性质"_s);
    QWidget *frame = f->FraButtom;
    QCOMPARE(childrenPlacingFault(frame, 8), QString());
    // Buttons are left out here; their captions are measured below.
    for (QWidget *placed : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QPushButton *>(placed))
            QVERIFY2(placed->width() >= placed->minimumSizeHint().width(), placed->metaObject()->className());
    // Labels right-aligned in one column, the boxes in the next, lined up.
    QCOMPARE(f->lblFind[0]->geometry().right(), f->lblFind[2]->geometry().right());
    QCOMPARE(f->txtFind->x(), f->cboFind->x());
    // Each button shows its whole caption.
    for (QPushButton *button : f->cmdEdit)
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 8);
    // The grid shows several rows; 关闭 sits below the tab, inside the window.
    QVERIFY(f->dgdFind->height() > 5 * f->dgdFind->verticalHeader()->defaultSectionSize());
    QVERIFY(f->rect().contains(f->cmdEdit[4]->geometry()));
    QVERIFY(f->cmdEdit[4]->y() > f->stbBasic->geometry().bottom());
}

void tst_frmBasic::tablesListedTrimmedInStoredOrder()
{
    m_db->execute(u"delete from 可查询列表清单"_s);
    // The window reads its tables from this list, here with blanks and a tab around some names.
    for (const QString &name : {u" 学历 "_s, u"民族"_s, u"状态\t"_s})
        m_db->execute(u"insert into 可查询列表清单 (TableName) values (?)"_s, {name});
    frmBasic *f = open();
    QCOMPARE(itemsOf(f->cboFind), QStringList({u"学历"_s, u"民族"_s, u"状态"_s}));
    QCOMPARE(f->strTableName, u"学历"_s);
    QCOMPARE(f->txtFind->text(), values(u"学历"_s).first());
}

void tst_frmBasic::addValue()
{
    frmBasic *f = open();
    choose(f, u"学历"_s);
    // Taken before the change, so the later lists are compared whole and a change to a wrong row
    // also shows.
    const QStringList before = values(u"学历"_s);
    click(f->cmdEdit[0]);
    QVERIFY(f->blnAdding);
    QCOMPARE(stateOf(f), Adding);
    QVERIFY(f->txtFind->text().isEmpty());
    // The focus moves to the value box, so typing can begin at once.
    QCOMPARE(f->focusWidget(), f->txtFind);

    typeText(f->txtFind, u"  博士后 "_s);
    click(f->cmdEdit[2]);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    // The outer blanks are cut off before storing, and the row lands at the end.
    QCOMPARE(values(u"学历"_s), before + QStringList{u"博士后"_s});
    QCOMPARE(f->txtFind->text(), u"博士后"_s);
    QVERIFY(!f->blnAdding);
    QCOMPARE(stateOf(f), AfterAddSave);
    // The grid shows the new row as the current one.
    QCOMPARE(f->dgdFind->model()->rowCount(), before.size() + 1);
    // Rows count from 0, so the old size is the index of the new last row.
    QCOMPARE(f->dgdFind->currentIndex().row(), before.size());

    // A second save changes the new row, it adds nothing.
    retype(f->txtFind, u"博士后研究"_s);
    click(f->cmdEdit[2]);
    QCOMPARE(values(u"学历"_s), before + QStringList{u"博士后研究"_s});
    // 取消 after a save is browsing again.
    click(f->cmdEdit[3]);
    QCOMPARE(stateOf(f), Browsing);
    QCOMPARE(f->txtFind->text(), u"博士后研究"_s);
}

void tst_frmBasic::changeInPlace()
{
    frmBasic *f = open();
    choose(f, u"政治面貌"_s);
    QStringList expected = values(u"政治面貌"_s);
    // Row 2, not the first, so the test notices a save that goes to the wrong row.
    clickRow(f, 2);
    QCOMPARE(f->txtFind->text(), expected[2]);
    retype(f->txtFind, u"中共党员(退休)"_s);
    click(f->cmdEdit[2]);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    expected[2] = u"中共党员(退休)"_s;
    QCOMPARE(values(u"政治面貌"_s), expected);
    // The grid has to show the new value without being reloaded by the test.
    QCOMPARE(f->dgdFind->model()->index(2, 0).data().toString(), expected[2]);
    QCOMPARE(stateOf(f), Browsing);

    // Moving on shows the value of the row moved to.
    clickRow(f, 4);
    QCOMPARE(f->txtFind->text(), expected[4]);
}

void tst_frmBasic::emptyOrBlankRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::newRow("changing, empty") << false << QString();
    QTest::newRow("changing, blanks") << false << u"   "_s;
    QTest::newRow("adding, empty") << true << QString();
    QTest::newRow("adding, blanks and a tab") << true << u" \t "_s;
}

void tst_frmBasic::emptyOrBlankRefused()
{
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    frmBasic *f = open();
    choose(f, u"电脑水平"_s);
    const QStringList before = values(u"电脑水平"_s);
    // With row 1 current, the value restored later cannot be mistaken for the first row's, which
    // the window shows when opened.
    clickRow(f, 1);
    if (adding)
        click(f->cmdEdit[0]);
    retype(f->txtFind, typed);
    click(f->cmdEdit[2]);

    QCOMPARE(desk().messages.size(), 1);
    // The table's name is part of the message, so the text changes with the table chosen above.
    QCOMPARE(desk().lastMessage().text, u"修改的电脑水平不能保存为空值."_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(values(u"电脑水平"_s), before);
    // The field shows the current row's value again; adding stays adding.
    QCOMPARE(f->txtFind->text(), before[1]);
    QCOMPARE(f->blnAdding, adding);
    // The refusal changes no mode: an addition can be finished or cancelled as before.
    QCOMPARE(stateOf(f), adding ? Adding : Browsing);
}

void tst_frmBasic::longValueCut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString twenty = u"一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾"_s;
    QTest::newRow("as wide as the column") << twenty << twenty;
    // Trimming after the cut would let the two leading blanks take places, and only 18 characters
    // would be kept.
    QTest::newRow("longer, blanks trimmed first") << u"  "_s + twenty + u"多出来的字  "_s << twenty;
    // A character outside the basic plane counts once, as a user counts it, and is never halved.
    QTest::newRow("two-unit character at the edge") << twenty.left(19) + u"𠀀"_s << twenty.left(19) + u"𠀀"_s;
    // The 21st character takes two UTF-16 units and is dropped whole; 20 characters remain.
    QTest::newRow("two-unit character past the edge") << twenty + u"𠀀"_s << twenty;
    // 40 UTF-16 units but 20 characters, so nothing is cut.
    QTest::newRow("20 emoji") << u"😀"_s.repeated(20) << u"😀"_s.repeated(20);
    // The cut keeps 20 of 21 characters, which is 40 of 42 units; counting units would keep only
    // 10.
    QTest::newRow("21 Extension B") << u"𠮷"_s.repeated(21) << u"𠮷"_s.repeated(20);
}

void tst_frmBasic::longValueCut()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    frmBasic *f = open(); // 民族, a column 20 wide
    click(f->cmdEdit[0]);
    typeText(f->txtFind, typed);
    click(f->cmdEdit[2]);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(values(u"民族"_s).constLast(), stored);
    QCOMPARE(f->txtFind->text(), stored);
}

void tst_frmBasic::duplicatesAllowed()
{
    frmBasic *f = open();
    choose(f, u"外语语种"_s);
    const QStringList before = values(u"外语语种"_s);
    // The second pass starts in AfterAddSave, so 添加 has to begin another row instead of changing
    // the one just saved.
    for (int i = 0; i < 2; ++i) {
        click(f->cmdEdit[0]);
        typeText(f->txtFind, before.first());
        click(f->cmdEdit[2]);
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    }
    QCOMPARE(values(u"外语语种"_s), before + QStringList({before.first(), before.first()}));
}

void tst_frmBasic::deleteValue_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::newRow("yes") << MsgResult::Yes;
    QTest::newRow("no") << MsgResult::No;
}

void tst_frmBasic::deleteValue()
{
    QFETCH(MsgResult, answer);
    frmBasic *f = open();
    choose(f, u"学历"_s);
    QStringList expected = values(u"学历"_s);
    clickRow(f, 3);
    // The reply must be waiting before the click raises the question. The 删除成功! box after a Yes
    // has none queued for it.
    desk().answers = {answer};
    click(f->cmdEdit[1]);

    QCOMPARE(desk().messages.first().text, u"确认要删除吗?"_s);
    QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
    QCOMPARE(desk().messages.first().icon, MsgIcon::Information);
    QCOMPARE(desk().messages.first().title, u"Halvenor"_s);
    // No leaves the row, its value on screen and a single message.
    if (answer == MsgResult::No) {
        QCOMPARE(desk().messages.size(), 1);
        QCOMPARE(values(u"学历"_s), expected);
        QCOMPARE(f->txtFind->text(), expected[3]);
    } else {
        QCOMPARE(desk().messages.size(), 2);
        QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
        QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
        // From here index 3 means the value that followed the deleted one, which the window has to
        // show.
        expected.removeAt(3);
        QCOMPARE(values(u"学历"_s), expected);
        // On the row that followed, its value in the field.
        QCOMPARE(f->dgdFind->currentIndex().row(), 3);
        QCOMPARE(f->txtFind->text(), expected[3]);
    }
    QCOMPARE(stateOf(f), Browsing);
}

void tst_frmBasic::deleteTheLastRows()
{
    m_db->execute(u"delete from 户口性质"_s);
    for (const QString &v : {u"甲"_s, u"乙"_s})
        m_db->execute(u"insert into 户口性质 (户口性质) values (?)"_s, {v});
    frmBasic *f = open();
    choose(f, u"户口性质"_s);

    // The row at the end: nothing follows it, so nothing is current and nothing editable.
    clickRow(f, 1);
    // No reply is queued in this test, so it relies on the desk's default letting the question
    // pass as a Yes.
    click(f->cmdEdit[1]);
    QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
    QCOMPARE(values(u"户口性质"_s), QStringList{u"甲"_s});
    QCOMPARE(stateOf(f), BrowsingNothing);
    QVERIFY(f->txtFind->text().isEmpty());

    // Choosing the row left makes it editable again.
    clickRow(f, 0);
    QCOMPARE(f->txtFind->text(), u"甲"_s);
    QCOMPARE(stateOf(f), Browsing);

    // The table's last row.
    click(f->cmdEdit[1]);
    QVERIFY(values(u"户口性质"_s).isEmpty());
    QCOMPARE(f->dgdFind->model()->rowCount(), 0);
    QCOMPARE(stateOf(f), BrowsingNothing);
    QVERIFY(f->txtFind->text().isEmpty());
    // 添加 still works on the empty table.
    click(f->cmdEdit[0]);
    typeText(f->txtFind, u"丙"_s);
    click(f->cmdEdit[2]);
    QCOMPARE(values(u"户口性质"_s), QStringList{u"丙"_s});
}

void tst_frmBasic::cancelAndTableChoiceDiscardInput()
{
    frmBasic *f = open();
    const QStringList nations = values(u"民族"_s);
    // Row 1, so that 取消 has a place to return to other than the first row.
    clickRow(f, 1);
    click(f->cmdEdit[0]);
    typeText(f->txtFind, u"未保存"_s);
    click(f->cmdEdit[3]);
    QVERIFY(!f->blnAdding);
    QCOMPARE(stateOf(f), Browsing);
    QCOMPARE(f->txtFind->text(), nations[1]);
    QCOMPARE(values(u"民族"_s), nations);

    // Another table while adding: browsing that table, the input gone.
    click(f->cmdEdit[0]);
    typeText(f->txtFind, u"未保存"_s);
    // The table list stays usable while adding, although the grid does not.
    choose(f, u"状态"_s);
    QVERIFY(!f->blnAdding);
    QCOMPARE(stateOf(f), Browsing);
    QCOMPARE(f->strTableName, u"状态"_s);
    QCOMPARE(f->lblFind[0]->text(), u"状态"_s);
    QCOMPARE(f->dgdFind->columnCaption(0), u"状态"_s);
    QCOMPARE(f->txtFind->text(), values(u"状态"_s).first());
    QCOMPARE(values(u"民族"_s), nations);
    // Unlike closing, neither 取消 nor another table asks about the lost input.
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmBasic::emptyTable()
{
    m_db->execute(u"delete from 工资等级"_s);
    frmBasic *f = open();
    choose(f, u"工资等级"_s);
    QCOMPARE(f->dgdFind->model()->rowCount(), 0);
    // The table exists but holds no rows, so its caption still comes from the column.
    QCOMPARE(f->dgdFind->columnCaption(0), u"工资等级"_s);
    QCOMPARE(stateOf(f), BrowsingNothing);
    QVERIFY(f->txtFind->text().isEmpty());
    click(f->cmdEdit[0]);
    QCOMPARE(stateOf(f), Adding);
    typeText(f->txtFind, u"一级"_s);
    click(f->cmdEdit[2]);
    QCOMPARE(values(u"工资等级"_s), QStringList{u"一级"_s});
    QCOMPARE(stateOf(f), AfterAddSave);
}

void tst_frmBasic::emptyListOfTables()
{
    m_db->execute(u"delete from 可查询列表清单"_s);
    frmBasic *f = open();
    QCOMPARE(f->cboFind->count(), 0);
    QVERIFY(f->strTableName.isEmpty());
    QCOMPARE(f->dgdFind->model()->columnCount(), 0);
    // The same string as Browsing; the empty strTableName and the missing column tell the two
    // apart.
    QCOMPARE(stateOf(f), DesignTime);

    // The editing buttons never touch the list of tables (still open in gRecordset2).
    typeText(f->txtFind, u"民族"_s);
    // 添加, 保存, 删除, 取消 and 保存 again, so that saving is tried both after 添加 and after 取消.
    for (int i : {0, 2, 1, 3, 2})
        click(f->cmdEdit[i]);
    QVERIFY(desk().messages.isEmpty());
    QVERIFY(!f->blnAdding);
    QCOMPARE(stateOf(f), DesignTime);
    QVERIFY(values(u"可查询列表清单"_s).isEmpty());
    click(f->cmdEdit[4]);
    QVERIFY(!f->isLoaded());
    QVERIFY(m_main->frame.isEnabled());
}

void tst_frmBasic::tableThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << u"不存在的表"_s;
    // A name is an identifier, never SQL: this one names no table and drops nothing.
    QTest::newRow("name with quotes") << u"学历\"; drop table 民族; --"_s;
}

void tst_frmBasic::tableThatCannotBeOpened()
{
    QFETCH(QString, name);
    m_db->execute(u"delete from 可查询列表清单"_s);
    // The bad name is first in the list, so the window meets it while opening.
    for (const QString &table : {name, u"民族"_s})
        m_db->execute(u"insert into 可查询列表清单 (TableName) values (?)"_s, {table});
    // Read before the window opens, to show afterwards that 民族 was neither dropped nor changed.
    const QStringList nations = values(u"民族"_s);
    frmBasic *f = open();

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text,
             u"错误："_s + QString::number(ErrEngineBase + 1) + u"\r\n找不到表或查询“"_s + name
                 + u"”。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    // Nothing to edit, and the buttons that edit are off.
    QCOMPARE(f->dgdFind->model()->columnCount(), 0);
    // Only the grid is on. Unlike BrowsingNothing, 添加 is off too, because no table is open to add
    // to.
    QCOMPARE(stateOf(f), u"100000"_s);

    // The next table of the list opens as usual.
    choose(f, u"民族"_s);
    QCOMPARE(stateOf(f), Browsing);
    QCOMPARE(f->txtFind->text(), nations.first());
    QCOMPARE(values(u"民族"_s), nations);
    // Still the one message from opening; the good table adds none.
    QCOMPARE(desk().messages.size(), 1);
}

void tst_frmBasic::failedSaveLeavesNothingBehind()
{
    // A table that refuses a row with only its first column set.
    m_db->execute(u"create table 职称 (职称 VARCHAR(20), 级别 INTEGER NOT NULL)"_s);
    m_db->execute(u"insert into 职称 values ('工程师', 1)"_s);
    // Added at the end of the list, so the window still opens on its usual first table.
    m_db->execute(u"insert into 可查询列表清单 (TableName) values ('职称')"_s);
    frmBasic *f = open();
    choose(f, u"职称"_s);
    click(f->cmdEdit[0]);
    typeText(f->txtFind, u"高级工程师"_s);
    click(f->cmdEdit[2]);

    QCOMPARE(desk().messages.size(), 1);
    // 1299 is SQLite's extended code for a broken NOT NULL rule, 19 + 5 * 256; 级别 gets no value.
    // The engine's own wording after it is not compared.
    QVERIFY(desk().lastMessage().text.startsWith(u"错误："_s + QString::number(ErrEngineBase + 1299) + u"\r\n"_s));
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    QCOMPARE(values(u"职称"_s), QStringList{u"工程师"_s});
    // The grid holds no half-made row; the typed text stays, still adding.
    QCOMPARE(f->dgdFind->model()->rowCount(), 1);
    QCOMPARE(f->txtFind->text(), u"高级工程师"_s);
    QVERIFY(f->blnAdding);
    QCOMPARE(stateOf(f), Adding);
}

void tst_frmBasic::enterAndEscClose_data()
{
    // Kept as int in the table and cast back for keyClick.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

void tst_frmBasic::enterAndEscClose()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    frmBasic *f = open();
    // The key goes to the value box, not to a button, so it must be passed on to the dialog to
    // close it.
    f->txtFind->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(f->txtFind, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!f->isLoaded());
    QVERIFY(m_main->frame.isEnabled());
}

void tst_frmBasic::closeWithChanges_data()
{
    QTest::addColumn<QString>("change"); ///< none, changed, add, add nothing typed, changed to blanks
    QTest::addColumn<QString>("how");    ///< 关闭, Enter, Esc, close box
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("row2"); ///< the stored value of row 2 afterwards; empty: as before
    QTest::addColumn<QString>("added"); ///< the value added at the end; empty: none
    using R = MsgResult;
    const QString question = u"数据已修改,是否保存?"_s;
    QTest::newRow("unchanged, 关闭: no question") << u"none"_s << u"关闭"_s << QList<R>{} << QStringList{} << true << QString() << QString();
    // An empty value box after 添加 counts as nothing to save, so Esc closes without the question.
    QTest::newRow("adding, nothing typed, Esc: no question") << u"add nothing typed"_s << u"Esc"_s << QList<R>{} << QStringList{} << true << QString() << QString();
    QTest::newRow("changed, Enter, 是: saved") << u"changed"_s << u"Enter"_s << QList<R>{R::Yes}
        << QStringList{question, u"保存成功!"_s} << true << u"中共党员(退休)"_s << QString();
    // 否 throws the change away: one message, the window closed, the stored list as before.
    QTest::newRow("changed, Esc, 否: closed, nothing written") << u"changed"_s << u"Esc"_s << QList<R>{R::No}
        << QStringList{question} << true << QString() << QString();
    QTest::newRow("changed, close box, 取消: stays") << u"changed"_s << u"close box"_s << QList<R>{R::Cancel}
        << QStringList{question} << false << QString() << QString();
    QTest::newRow("adding, 关闭, 是: added") << u"add"_s << u"关闭"_s << QList<R>{R::Yes}
        << QStringList{question, u"保存成功!"_s} << true << QString() << u"群众(新)"_s;
    // The Yes is not enough: the refused save keeps the window open, and the refusal follows the
    // question as a second message.
    QTest::newRow("changed to blanks, 是: refused, stays") << u"changed to blanks"_s << u"关闭"_s << QList<R>{R::Yes}
        << QStringList{question, u"修改的政治面貌不能保存为空值."_s} << false << QString() << QString();
}

void tst_frmBasic::closeWithChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(QString, row2);
    QFETCH(QString, added);

    frmBasic *f = open();
    choose(f, u"政治面貌"_s);
    QStringList expected = values(u"政治面貌"_s);
    clickRow(f, 2);
    // Matches both add and add nothing typed; only the first types a value further down.
    if (change.startsWith(u"add"_s))
        click(f->cmdEdit[0]);
    if (change == u"changed"_s)
        retype(f->txtFind, u"中共党员(退休)"_s);
    if (change == u"changed to blanks"_s)
        retype(f->txtFind, u"   "_s);
    if (change == u"add"_s)
        retype(f->txtFind, u"群众(新)"_s);

    desk().answers = answers;
    closeTheWay(f, how, f->cmdEdit[4], f->txtFind);
    QCOMPARE(messageTexts(desk()), messages);
    QCOMPARE(f->isUnloaded(), closed);
    // The main window is enabled again exactly when the dialog has closed; a kept dialog keeps it
    // disabled.
    QCOMPARE(m_main->frame.isEnabled(), closed);
    // Without row2 and added the whole table has to be as it was before.
    if (!row2.isEmpty())
        expected[2] = row2;
    if (!added.isEmpty())
        expected << added;
    QCOMPARE(values(u"政治面貌"_s), expected);
}

void tst_frmBasic::employeeFormOffersValuesAtOnce()
{
    // A value added here, and one deleted here, while the employee form is not open yet.
    frmBasic *basic = open();
    click(basic->cmdEdit[0]);
    typeText(basic->txtFind, u"新增族"_s);
    click(basic->cmdEdit[2]);
    clickRow(basic, 0);
    // Read before the delete, after which the box shows the following row's value.
    const QString removed = basic->txtFind->text();
    click(basic->cmdEdit[1]);
    click(basic->cmdEdit[4]);
    // Taken after both changes; the employee form has to offer this list in this order.
    QStringList expected = values(u"民族"_s);
    QCOMPARE(expected.constLast(), u"新增族"_s);
    QVERIFY(!expected.contains(removed));

    auto *edit = new frmEdit;
    edit->showForm();
    edit->activateWindow();
    // Keyboard focus needs an active window, so the Tab below would be lost without the wait.
    QVERIFY(QTest::qWaitForWindowActive(edit));
    edit->stbEdit->setCurrentIndex(0);
    edit->cboPersonal[0]->setFocus(Qt::MouseFocusReason);
    // The list is compared once the box has got the focus by Tab, as in normal use.
    QTest::keyClick(edit->cboPersonal[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit->cboPersonal[1]);
    QCOMPARE(itemsOf(edit->cboPersonal[1]), expected);
}

void tst_frmBasic::openedFromTheMainWindow()
{
    m_main.reset();
    // These globals are in place before showMainWindow() runs.
    gUserName = u"admin"_s;
    gIsSuper = true;
    frmInfo *w = showMainWindow();
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // A closed frmBasic may still be in Form::forms(), so isLoaded() picks the open one. The cast
    // on null keeps one return type for the lambda.
    auto openBasic = [] {
        for (Form *form : Form::forms())
            if (auto *basic = qobject_cast<frmBasic *>(form); basic && basic->isLoaded())
                return basic;
        return static_cast<frmBasic *>(nullptr);
    };
    // The toolbar button and the menu entry lead to the same window. The second round also shows
    // that it opens again after being closed.
    for (QAction *action : {w->tbrButton(4), w->mnuBasic}) {
        action->trigger();
        frmBasic *f = openBasic();
        QVERIFY(f && f->isVisible());
        QVERIFY(!w->isEnabled());
        QCOMPARE(f->stbBasic->tabIcon(0).pixmap(16).toImage(), w->iltPic().pixmap(8).toImage());
        click(f->cmdEdit[4]);
        QVERIFY(!openBasic());
        QVERIFY(w->isEnabled());
    }
}

HV_TEST_MAIN(tst_frmBasic)
#include "tst_frmBasic.moc"
