// 高级查询: the window of condition rows, the grid it loads and the sets it remembers.
#include "main/MainFixture.h"
#include "platform/Fonts.h"
#include "support/TestMain.h"

#include "query/frmQuery.h"

namespace {

// Triggers the menu action and returns the first visible frmQuery listed in Form::forms(). The
// visibility test matters where a test opens the window several times: a hidden instance still
// listed there is passed over. Returns nullptr when none is showing, so a caller that skips
// QVERIFY relies on the window having opened.
frmQuery *openQuery(frmInfo *w)
{
    w->mnuQuery->trigger();
    for (Form *form : Form::forms())
        if (auto *query = qobject_cast<frmQuery *>(form); query && query->isVisible())
            return query;
    return nullptr;
}

// Sets one condition row as a user would, adding rows as needed. A failing QCOMPARE in here
// returns from this helper only: the test is marked failed, but its caller carries on with the
// next statement.
void fillRow(frmQuery *q, int row, const QString &join, const QString &column, int op, const QString &value)
{
    // Adds rows until index row exists: on a fresh window with one row, row 2 takes two clicks.
    while (q->cboField.size() <= row)
        QTest::mouseClick(q->cmdAdd, Qt::LeftButton);
    // The first row has nothing to be joined to, so join is ignored for row 0 and callers may pass
    // {}.
    if (row > 0)
        q->cboJoin[row]->setCurrentText(join);
    q->cboField[row]->setCurrentText(column);
    // On a combo box that is not editable, setCurrentText leaves the selection alone when no item
    // matches. Without this check a misspelt column would silently test another one.
    QCOMPARE(q->cboField[row]->currentText(), column);
    // op is an index into the operator list that windowAtOpen checks: 0 is Like, 1 is =, 4 is <=,
    // 5 is >=, 7 is 拼音.
    q->cboOp[row]->setCurrentIndex(op);
    // A row may already hold text, and typing would add to it.
    q->txtValue[row]->clear();
    typeText(q->txtValue[row], value);
}

} // namespace

// Each test builds its own MainFixture, seeds it with eight employees and opens the main window,
// then drives the query window by its controls. Results are read back from the main window: grid
// headers, employee numbers and the status panel.
class tst_frmQuery : public QObject {
    Q_OBJECT

private slots:
    void windowAtOpen()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        QVERIFY(q);
        QCOMPARE(q->windowTitle(), u"高级查询"_s);
        // The main window is disabled while the query window is open and must be enabled again
        // however that window closes, by Esc here, by 确定 and by 取消 in later tests.
        QVERIFY(!w->isEnabled());
        QCOMPARE(q->font().family(), Fonts::song(9).family());
        QCOMPARE(q->cboField.size(), 1);
        QVERIFY(!q->cboJoin[0]->isVisible());
        QCOMPARE(q->cboField[0]->count(), Schema::employeeColumns().size());
        QCOMPARE(q->cboField[0]->itemText(0), u"员工编号"_s);
        // The order of these texts is fixed as well as their wording, blanks included: conditions
        // hold the operator as an index, so a reordered list would change what op 1 or op 5 means
        // throughout these tests.
        QStringList ops;
        for (int i = 0; i < q->cboOp[0]->count(); ++i)
            ops << q->cboOp[0]->itemText(i);
        QCOMPARE(ops, QStringList({u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s, u"拼音 "_s}));
        QCOMPARE(q->cmdAdd->text(), u"添加条件(&A)"_s);
        QCOMPARE(q->cmdDelete->text(), u"删除条件(&D)"_s);
        QCOMPARE(q->cmdOK->text(), u"确定(&O)"_s);
        QCOMPARE(q->cmdCancel->text(), u"取消(&C)"_s);
        // A single row cannot be deleted; the button comes on once there are two, as
        // conditionsLoadTheGrid checks.
        QVERIFY(!q->cmdDelete->isEnabled());
        // The one entry is the blank first item; remembered sets are listed after it.
        QCOMPARE(q->cboRecent->count(), 1);
        QTest::keyClick(q, Qt::Key_Escape);
        QTRY_VERIFY(!q->isVisible());
        QVERIFY(w->isEnabled());
        // Leaving by Esc runs no query, so the panel still shows the whole company.
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
    }

    void conditionsLoadTheGrid_data()
    {
        QTest::addColumn<QString>("join");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("numbers");
        // The standing columns 员工编号, 隶属部门 and 姓名, then 职务 because a condition uses it. 姓名 is in a
        // condition too but is not repeated.
        const QStringList four = {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"职务"_s};
        // E005 alone meets both conditions. The other three rows of the 或 case meet just one of
        // them, which is why they are absent here.
        QTest::newRow("且") << u"且"_s << four << QStringList{u"E005"_s};
        QTest::newRow("或") << u"或"_s << four << QStringList{u"E001"_s, u"E003"_s, u"E004"_s, u"E005"_s};
    }

    // Runs 姓名 Like 王 joined to 职务 = 工程师 by 且 or 或, and checks that grid, panel and list scope all
    // describe the same result.
    void conditionsLoadTheGrid()
    {
        QFETCH(QString, join);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, numbers);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        fillRow(q, 0, {}, u"姓名"_s, 0, u"王"_s);
        fillRow(q, 1, join, u"职务"_s, 1, u"工程师"_s);
        QVERIFY(q->cmdDelete->isEnabled());
        QTest::keyClick(q->txtValue[1], Qt::Key_Return); // Enter presses 确定
        QTRY_VERIFY(!q->isVisible());
        QVERIFY(w->isEnabled());
        QCOMPARE(gridHeaders(w), headers);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(panel(w, 1), u"查询 [高级查询] 找到符合条件的记录%1条"_s.arg(numbers.size()));
        QVERIFY(fx.desktop.messages.isEmpty());
        // The roster's scope names the conditions.
        QCOMPARE(w->listScope(), u"高级查询：姓名 Like 王 %1 职务 = 工程师"_s.arg(join));
        // A header click sorts the same rows.
        w->dgdmain_HeadClick(2);
        QCOMPARE(panel(w, 1), u"查询 [高级查询] 找到符合条件的记录%1条"_s.arg(numbers.size()));
        // Only the number of rows is compared, since sorting may put them in an order other than
        // that of numbers.
        QCOMPARE(gridNumbers(w).size(), numbers.size());
    }

    void aRefusedConditionKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        // A lone space counts as no input. The message numbers conditions from 1, so the row at
        // index 1 is called the second.
        QTest::newRow("blank") << u"姓名"_s << 1 << u" "_s << u"第2个条件未输入查询内容!"_s;
        QTest::newRow("pinyin, not letters") << u"姓名"_s << 7 << u"王"_s << u"第2个条件：拼音查询只能输入字母!"_s;
    }

    // A refused set must leave everything as it was: the window open with both rows, the grid and
    // panel on the whole company, and nothing remembered.
    void aRefusedConditionKeepsTheWindow()
    {
        QFETCH(QString, column);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, text);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        fillRow(q, 0, {}, u"姓名"_s, 0, u"王"_s);
        fillRow(q, 1, u"且"_s, column, op, value);
        // The answer has to be queued before the click, because the message is raised and answered
        // while the click is handled.
        fx.desktop.answers = {MsgResult::Ok};
        QTest::mouseClick(q->cmdOK, Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.messages[0], text, MsgButtons::Ok, MsgIcon::Critical);
        QVERIFY(q->isVisible());
        QCOMPARE(q->cboField.size(), 2);
        QCOMPARE(gridNumbers(w).size(), 8);
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
        // Earlier tests in this class ran accepted searches, so this also relies on the remembered
        // sets starting empty for each fixture.
        QVERIFY(frmQuery::recentSets().isEmpty());
        QTest::mouseClick(q->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(w->isEnabled());
    }

    // The row to delete is the one holding the keyboard focus, although the click goes to a button
    // outside the rows.
    void deleteTakesTheFocusedRow()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        fillRow(q, 0, {}, u"员工编号"_s, 1, u"E001"_s);
        fillRow(q, 1, u"或"_s, u"员工编号"_s, 1, u"E002"_s);
        fillRow(q, 2, u"或"_s, u"员工编号"_s, 1, u"E003"_s);
        q->activateWindow();
        q->txtValue[1]->setFocus();
        // Focus needs an active window and may arrive later than the call. Without the wait, the
        // delete could find no focused row and follow the rule tested in
        // deleteWithoutASelectedRow.
        QTRY_VERIFY(q->txtValue[1]->hasFocus());
        QTest::mouseClick(q->cmdDelete, Qt::LeftButton);
        // The last member of a condition is true for 或 and false for 且, and false on the first
        // row. E003 moves up to index 1 and keeps its own join.
        QCOMPARE(q->conditions(), ConditionSet({{u"员工编号"_s, 1, u"E001"_s, false}, {u"员工编号"_s, 1, u"E003"_s, true}}));
        QTest::mouseClick(q->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(!q->isVisible());
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E003"_s}));
    }

    void deleteWithoutASelectedRow_data()
    {
        QTest::addColumn<QStringList>("values"); ///< the rows' typed values
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("messages");
        // Rows 1 and 3 are both empty; the later one is removed and row 1 stays.
        QTest::newRow("the last empty row goes") << QStringList{u"E001"_s, u""_s, u"E003"_s, u""_s}
                                                 << QStringList{u"E001"_s, u""_s, u"E003"_s} << QStringList{};
        QTest::newRow("an empty row in the middle")
            << QStringList{u"E001"_s, u""_s, u"E003"_s} << QStringList{u"E001"_s, u"E003"_s} << QStringList{};
        QTest::newRow("every row typed: none goes")
            << QStringList{u"E001"_s, u"E002"_s} << QStringList{u"E001"_s, u"E002"_s}
            << QStringList{u"请先选择要删除的条件!"_s};
    }

    // With the focus outside the rows, the last row without a value is deleted. If every row has
    // one, nothing is deleted and a message asks for a selection.
    void deleteWithoutASelectedRow()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, left);
        QFETCH(QStringList, messages);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        for (int r = 0; r < values.size(); ++r)
            fillRow(q, r, u"或"_s, u"员工编号"_s, 1, values[r]);
        q->activateWindow();
        // Puts the focus on a control that belongs to no condition row.
        q->cboRecent->setFocus();
        QTRY_VERIFY(q->cboRecent->hasFocus());
        QTest::mouseClick(q->cmdDelete, Qt::LeftButton);
        QStringList shown;
        for (const Condition &c : q->conditions())
            shown << c.value;
        QCOMPARE(shown, left);
        QStringList texts;
        for (const auto &m : fx.desktop.messages)
            texts << m.text;
        QCOMPARE(texts, messages);
    }

    void tabInReadingOrder()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        // With a second row 删除条件 is enabled; Tab skips disabled widgets, so with one row the
        // button would drop out of the cycle.
        QTest::mouseClick(q->cmdAdd, Qt::LeftButton);
        q->activateWindow();
        q->cboRecent->setFocus();
        QTRY_VERIFY(q->cboRecent->hasFocus());
        // cboJoin[0] is missing because it is hidden on the first row. The list ends with
        // cboRecent, where the walk started, so the cycle is shown to close.
        const QList<QWidget *> expected{q->cboField[0], q->cboOp[0],   q->txtValue[0], q->cboJoin[1],
                                        q->cboField[1], q->cboOp[1],   q->txtValue[1], q->cmdAdd,
                                        q->cmdDelete,   q->cmdOK,      q->cmdCancel,   q->cboRecent};
        for (QWidget *next : expected) {
            // The key goes to whichever widget has the focus now, since each Tab moves it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Remembered sets are listed newest first, at most ten, without duplicates. After E001 to E011
    // the oldest, E001, has dropped out; repeating E005 moves it ahead of E011 instead of listing
    // it twice.
    void lastTenOfferedAgain()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        for (int i = 1; i <= 11; ++i) {
            frmQuery *q = openQuery(w);
            QVERIFY(q);
            // The number is padded to three digits, so i = 7 gives E007 and i = 11 gives E011.
            fillRow(q, 0, {}, u"员工编号"_s, 5, u"E%1"_s.arg(i, 3, 10, QLatin1Char('0')));
            QTest::mouseClick(q->cmdOK, Qt::LeftButton);
            QTRY_VERIFY(!q->isVisible());
        }
        // The same set again moves to the front.
        frmQuery *q = openQuery(w);
        fillRow(q, 0, {}, u"员工编号"_s, 5, u"E005"_s);
        QTest::mouseClick(q->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(!q->isVisible());
        QCOMPARE(gridNumbers(w), QStringList({u"E005"_s, u"E006"_s, u"E007"_s, u"E008"_s}));

        q = openQuery(w);
        QStringList offered;
        for (int i = 0; i < q->cboRecent->count(); ++i)
            offered << q->cboRecent->itemText(i);
        QCOMPARE(offered, QStringList({u""_s, u"员工编号 >= E005"_s, u"员工编号 >= E011"_s, u"员工编号 >= E010"_s,
                                       u"员工编号 >= E009"_s, u"员工编号 >= E008"_s, u"员工编号 >= E007"_s,
                                       u"员工编号 >= E006"_s, u"员工编号 >= E004"_s, u"员工编号 >= E003"_s,
                                       u"员工编号 >= E002"_s}));
        // Chosen by name, the set comes back into the rows.
        fillRow(q, 1, u"或"_s, u"姓名"_s, 0, u"x"_s);
        // Index 0 is the blank entry, 1 is E005, 2 is E011, so 3 is E010. The second row filled
        // just before must vanish, as the recalled set has one condition.
        q->cboRecent->setCurrentIndex(3);
        // The handler is called directly because setCurrentIndex does not emit the activated
        // signal that a user's choice does.
        q->cboRecent_Click();
        QCOMPARE(q->cboField.size(), 1);
        QCOMPARE(q->conditions(), ConditionSet({{u"员工编号"_s, 5, u"E010"_s, false}}));
        QTest::mouseClick(q->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(!q->isVisible());
        // No seeded employee has a number from E010 up, which gives the empty result: a count of 0
        // and a disabled button.
        QCOMPARE(gridNumbers(w), QStringList());
        QCOMPARE(panel(w, 1), u"查询 [高级查询] 找到符合条件的记录0条"_s);
        QVERIFY(!w->cmdButton[1]->isEnabled());
    }

    // A set mixing 且 and 或 must survive being remembered and recalled: same columns, operators,
    // values and joins, and the same rows on screen.
    void aSetWithAndAndOrComesBack()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        frmQuery *q = openQuery(w);
        fillRow(q, 0, {}, u"隶属部门"_s, 1, u"销售部"_s);
        fillRow(q, 1, u"且"_s, u"姓名"_s, 7, u"wang"_s);
        fillRow(q, 2, u"或"_s, u"合同终止日期"_s, 4, u"2000-1-1"_s);
        const ConditionSet set = q->conditions();
        QTest::mouseClick(q->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(!q->isVisible());
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E003"_s}));
        QCOMPARE(gridHeaders(w), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"合同终止日期"_s}));
        q = openQuery(w);
        // The newest set follows the blank entry. Its text is built from the rows in order, with
        // the date as typed, 2000-1-1, not padded.
        QCOMPARE(q->cboRecent->itemText(1), u"隶属部门 = 销售部 且 姓名 拼音 wang 或 合同终止日期 <= 2000-1-1"_s);
        q->cboRecent->setCurrentIndex(1);
        q->cboRecent_Click();
        QCOMPARE(q->conditions(), set);
        // isVisibleTo asks whether the join box would show if q were shown, so the check concerns
        // the recalled row itself and not the state of the window.
        QVERIFY(q->cboJoin[1]->isVisibleTo(q));
        QCOMPARE(q->cboJoin[2]->currentText(), u"或"_s);
    }
};

HV_TEST_MAIN(tst_frmQuery)
#include "tst_frmQuery.moc"
