// 含下属部门: a department's list and the query bar's queries with the departments below it.
#include "MainFixture.h"
#include "support/TestMain.h"

namespace {

/// Five levels: 行政中心 > 人事部 > 招聘组 > 校园招聘 > 北京站, 行政中心 > 财务部 > 薪资组,
/// 生产中心 > 一车间. 行政中心 itself has nobody.
const QList<Dept> FiveLevels = {
    {1, u"行政中心"_s, u""_s, 1},   {2, u"生产中心"_s, u""_s, 1},   {3, u"人事部"_s, u"行政中心"_s, 2},
    {4, u"财务部"_s, u"行政中心"_s, 2}, {5, u"一车间"_s, u"生产中心"_s, 2}, {6, u"招聘组"_s, u"人事部"_s, 3},
    {7, u"薪资组"_s, u"财务部"_s, 3},   {8, u"校园招聘"_s, u"招聘组"_s, 4}, {9, u"北京站"_s, u"校园招聘"_s, 5},
};

// The third value is a department id from FiveLevels and names the one department an employee
// belongs to directly. The expected lists depend on this spread: four names contain 王, of which
// E01, E03 and E05 sit at or below 人事部 while E07 sits in 生产中心, so a scoped query and a
// company-wide one give different counts (3 and 4).
const QList<Employee> FiveLevelPeople = {
    {u"E01"_s, u"王一"_s, 3}, {u"E02"_s, u"李二"_s, 4}, {u"E03"_s, u"王三"_s, 6}, {u"E04"_s, u"张四"_s, 7},
    {u"E05"_s, u"王五"_s, 8}, {u"E06"_s, u"赵六"_s, 9}, {u"E07"_s, u"王七"_s, 2}, {u"E08"_s, u"孙八"_s, 5},
};

// Toggles the box with a real mouse click, so a second call unticks it again.
void tickSub(frmInfo *w)
{
    // By default QTest clicks the centre of a widget, which in a wide check box can lie beyond the
    // label, where a click does nothing. A point 8 pixels from the left edge lands on the
    // indicator.
    QTest::mouseClick(w->chkSub, Qt::LeftButton, {}, QPoint(8, w->chkSub->height() / 2));
}

} // namespace

// Each case builds its own fixture and seeds it before opening the window, so no case sees rows or
// settings changed by another.
class tst_frmInfoScope : public QObject {
    Q_OBJECT

private slots:
    // In the node keys the number of C's is the department's level and the digit tells apart
    // departments of that level: C1 is 行政中心, C2 is 生产中心, CC2 is 财务部.
    void subtreeLists_data()
    {
        QTest::addColumn<bool>("sub");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("status");
        // With no direct members, all six rows must come from below: E01 and E02 from level 2, E03
        // and E04 from level 3, E05 from level 4, E06 from level 5.
        QTest::newRow("level 1, nobody of its own") << true << u"C1"_s
            << QStringList{u"E01"_s, u"E02"_s, u"E03"_s, u"E04"_s, u"E05"_s, u"E06"_s}
            << u"[部门:行政中心及下属部门]共有6个人"_s;
        QTest::newRow("level 2, three levels below") << true << u"CC1"_s
            << QStringList{u"E01"_s, u"E03"_s, u"E05"_s, u"E06"_s} << u"[部门:人事部及下属部门]共有4个人"_s;
        QTest::newRow("level 3") << true << u"CCC1"_s << QStringList{u"E03"_s, u"E05"_s, u"E06"_s}
                                 << u"[部门:招聘组及下属部门]共有3个人"_s;
        QTest::newRow("level 4") << true << u"CCCC1"_s << QStringList{u"E05"_s, u"E06"_s}
                                 << u"[部门:校园招聘及下属部门]共有2个人"_s;
        QTest::newRow("level 5, a leaf") << true << u"CCCCC1"_s << QStringList{u"E06"_s}
                                         << u"[部门:北京站及下属部门]共有1个人"_s;
        QTest::newRow("another branch") << true << u"C2"_s << QStringList{u"E07"_s, u"E08"_s}
                                        << u"[部门:生产中心及下属部门]共有2个人"_s;
        QTest::newRow("side branch of level 2") << true << u"CC2"_s << QStringList{u"E02"_s, u"E04"_s}
                                                << u"[部门:财务部及下属部门]共有2个人"_s;
        // The same node as in the first row, now giving an empty list and a status without 及下属部门.
        QTest::newRow("unticked: its own people only") << false << u"C1"_s << QStringList{}
                                                       << u"[部门:行政中心]共有0个人"_s;
        QTest::newRow("unticked, level 2") << false << u"CC1"_s << QStringList{u"E01"_s} << u"[部门:人事部]共有1个人"_s;
        QTest::newRow("unticked, level 4") << false << u"CCCC1"_s << QStringList{u"E05"_s}
                                           << u"[部门:校园招聘]共有1个人"_s;
    }

    void subtreeLists()
    {
        QFETCH(bool, sub);
        QFETCH(QString, key);
        QFETCH(QStringList, numbers);
        QFETCH(QString, status);
        MainFixture fx;
        fx.seed(FiveLevels, FiveLevelPeople);
        frmInfo *w = fx.open();
        // With no stored setting the box starts unticked, which lets the single click in tickSub
        // stand for "ticked".
        QVERIFY(!w->chkSub->isChecked());
        if (sub)
            tickSub(w);
        QCOMPARE(w->mSubDepts, sub);
        clickNode(w, node(w, key));
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(gridHeaders(w), Schema::employeeColumns());
        QCOMPARE(panel(w, 1), status);
        // This button follows the list: disabled when the grid is empty, as for the unticked C1
        // row.
        QCOMPARE(w->cmdButton[1]->isEnabled(), !numbers.isEmpty());
        // The root still lists the whole company.
        clickNode(w, node(w, u"A"_s));
        // Holds with the box ticked or not, and the status gets no 及下属部门 for the root.
        QCOMPARE(gridNumbers(w).size(), 8);
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
    }

    // The op column is the operator index handed to chooseColumn; the rows use 0 for contains, 1
    // for comparison and 7 for pinyin.
    void queryWithinScope_data()
    {
        QTest::addColumn<bool>("sub");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("status");
        // The common tail of the status. Rows whose query is limited to a subtree put the
        // department in front of it; company-wide ones use it alone.
        const QString title = u"查询 [员工详细资料-姓名] 找到符合条件的记录%1条"_s;
        QTest::newRow("contains, within 人事部 and below") << true << u"CC1"_s << 0 << u"王"_s
            << QStringList{u"E01"_s, u"E03"_s, u"E05"_s} << u"[部门:人事部及下属部门]"_s + title.arg(3);
        QTest::newRow("pinyin, within 人事部 and below") << true << u"CC1"_s << 7 << u"wang"_s
            << QStringList{u"E01"_s, u"E03"_s, u"E05"_s} << u"[部门:人事部及下属部门]"_s + title.arg(3);
        QTest::newRow("comparison, within 行政中心 and below") << true << u"C1"_s << 1 << u"赵六"_s
            << QStringList{u"E06"_s} << u"[部门:行政中心及下属部门]"_s + title.arg(1);
        QTest::newRow("nobody there") << true << u"C2"_s << 1 << u"赵六"_s << QStringList{}
                                      << u"[部门:生产中心及下属部门]"_s + title.arg(0);
        // The text is a single space, which counts as no condition, so everybody in the scope is
        // listed.
        QTest::newRow("empty text: the whole scope") << true << u"CCC1"_s << 0 << u" "_s
            << QStringList{u"E03"_s, u"E05"_s, u"E06"_s} << u"[部门:招聘组及下属部门]"_s + title.arg(3);
        QTest::newRow("root selected: the whole company") << true << u"A"_s << 0 << u"王"_s
            << QStringList{u"E01"_s, u"E03"_s, u"E05"_s, u"E07"_s} << title.arg(4);
        // Without the tick the selected node does not limit a query: 人事部 is selected, yet E07 of
        // 生产中心 is found.
        QTest::newRow("unticked: the whole company") << false << u"CC1"_s << 0 << u"王"_s
            << QStringList{u"E01"_s, u"E03"_s, u"E05"_s, u"E07"_s} << title.arg(4);
        QTest::newRow("unticked, empty text: everybody") << false << u"CC1"_s << 0 << u""_s
            << QStringList{u"E01"_s, u"E02"_s, u"E03"_s, u"E04"_s, u"E05"_s, u"E06"_s, u"E07"_s, u"E08"_s}
            << title.arg(8);
    }

    void queryWithinScope()
    {
        QFETCH(bool, sub);
        QFETCH(QString, key);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QFETCH(QString, status);
        MainFixture fx;
        fx.seed(FiveLevels, FiveLevelPeople);
        frmInfo *w = fx.open();
        if (sub)
            tickSub(w);
        clickNode(w, node(w, key));
        chooseColumn(w, u"姓名"_s, op);
        // A different text first makes the next assignment a real change even in the row whose
        // text is empty. The query has to run from that change alone, since the grid is checked
        // before the button is clicked.
        w->txtFind->setText(u"x"_s);
        w->txtFind->setText(text);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(gridHeaders(w), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
        QCOMPARE(panel(w, 1), status);
        // The same query again from the button.
        QTest::mouseClick(w->cmdFind, Qt::LeftButton);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(panel(w, 1), status);
    }

    void tickingReloadsTheListAndIsKept()
    {
        MainFixture fx;
        fx.seed(FiveLevels, FiveLevelPeople);
        frmInfo *w = fx.open();
        QCOMPARE(GetSetting(appTitle(), u"Settings"_s, u"SubDepartments"_s), QString());
        clickNode(w, node(w, u"C1"_s));
        QCOMPARE(panel(w, 1), u"[部门:行政中心]共有0个人"_s);
        // No node is clicked again after this, so the list must reload from the tick itself.
        tickSub(w);
        QCOMPARE(gridNumbers(w), QStringList({u"E01"_s, u"E02"_s, u"E03"_s, u"E04"_s, u"E05"_s, u"E06"_s}));
        QCOMPARE(panel(w, 1), u"[部门:行政中心及下属部门]共有6个人"_s);
        QCOMPARE(GetSetting(appTitle(), u"Settings"_s, u"SubDepartments"_s), u"1"_s);

        // A query typed meanwhile follows the box both ways.
        chooseColumn(w, u"姓名"_s, 0);
        typeText(w->txtFind, u"王"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E01"_s, u"E03"_s, u"E05"_s}));
        tickSub(w);
        QCOMPARE(w->mSubDepts, false);
        // Unticking reruns the typed query over the whole company, which adds E07.
        QCOMPARE(gridNumbers(w), QStringList({u"E01"_s, u"E03"_s, u"E05"_s, u"E07"_s}));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录4条"_s);
        // Unticking stores "0"; the empty value seen at the start means the box was never touched.
        QCOMPARE(GetSetting(appTitle(), u"Settings"_s, u"SubDepartments"_s), u"0"_s);
        tickSub(w);
        QCOMPARE(panel(w, 1), u"[部门:行政中心及下属部门]查询 [员工详细资料-姓名] 找到符合条件的记录3条"_s);

    }

    void storedTickIsRead()
    {
        MainFixture fx;
        fx.seed(FiveLevels, FiveLevelPeople);
        // The setting has to be in place before the window opens, because that is when the box
        // takes its state.
        SaveSetting(appTitle(), u"Settings"_s, u"SubDepartments"_s, u"1"_s);
        frmInfo *w = fx.open();
        QVERIFY(w->chkSub->isChecked());
        QCOMPARE(w->mSubDepts, true);
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
        clickNode(w, node(w, u"CC1"_s));
        QCOMPARE(panel(w, 1), u"[部门:人事部及下属部门]共有4个人"_s);
    }

    void deleteInASubtreeList()
    {
        MainFixture fx;
        fx.seed(FiveLevels, FiveLevelPeople);
        frmInfo *w = fx.open();
        tickSub(w);
        clickNode(w, node(w, u"CCC1"_s));
        // Rows count from 0, and the list is E03, E05, E06.
        clickRow(w, 1); // E05 of 校园招聘
        // The replies to the two message boxes of the deletion, in order, set before the click
        // that brings them up.
        fx.desktop.answers = {MsgResult::Yes, MsgResult::Ok};
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        QCOMPARE(gridNumbers(w), QStringList({u"E03"_s, u"E06"_s}));
        // After a deletion the status names the scope without the 部门: prefix that a node click
        // gives.
        QCOMPARE(panel(w, 1), u"[招聘组及下属部门]共有2个人"_s);
        // The node of the employee's own department shows its own count.
        QCOMPARE(TreeView::text(node(w, u"CCCC1"_s)), u"校园招聘(0)"_s);
        // Still 1 for E03 alone: node counts leave out the departments below, even with the box
        // ticked.
        QCOMPARE(TreeView::text(node(w, u"CCC1"_s)), u"招聘组(1)"_s);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
HV_TEST_MAIN(tst_frmInfoScope)
#include "tst_frmInfoScope.moc"
