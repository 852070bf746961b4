/*
 * Opens the department properties window from the main window's tree menu and checks what it shows
 * and what closing it does. Before each test, init seeds a new fixture with the same departments
 * and employees and opens the main window on them. openProperties then selects a node by key and
 * triggers the menu entry, so most tests take the same path as a user. The main window stays
 * disabled while the properties window is up, and the closing tests check that it is enabled
 * again.
 */
#include "OrgFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/TestMain.h"

#include "main/frmInfo.h"
#include "organisation/frmManage.h"
#include "organisation/frmProperty.h"
#include "platform/Twips.h"
#include "shell/modManage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>

namespace {

// The fields are id, name, name of the upper department, level and duties. Two names carry
// parentheses of their own, one set of duties holds just spaces, and the last two rows give no
// duties, so the fallback texts and the parsing of names are both exercised.
const QList<Dept> Depts = {
    {1, u"销售部"_s, u""_s, 1, u"负责销售"_s},
    {2, u"研发部"_s, u""_s, 1, u"  "_s},
    {3, u"研发(北京)"_s, u"研发部"_s, 2, u"北京的研发"_s},
    {4, u"财务(一)部"_s, u""_s, 1},
    {5, u"空部门"_s, u"研发(北京)"_s, 3},
};

// The third field is the department id from Depts. E003 stands before E001 on purpose: the
// expected list for department 3 is E003, E001, E005, so a window that sorted by number would
// fail.
const QList<Employee> Employees = {
    {u"E003"_s, u"王五"_s, 3, u"工程师"_s}, {u"E001"_s, u"张三"_s, 3}, {u"E002"_s, u"李四"_s, 2, u"经理"_s},
    {u"E004"_s, u"赵六"_s, 4}, {u"E005"_s, u"钱七"_s, 3, u"组长"_s},
};

// Flattens the three columns of each row into one string, so a whole list fits into one
// comparison. An employee without a job title keeps the last bar, as in "E001|张三|".
QStringList listRows(const frmProperty *p)
{
    QStringList rows;
    for (int i = 0; i < p->lvwProperty->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = p->lvwProperty->topLevelItem(i);
        rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    return rows;
}

} // namespace

class tst_frmProperty : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void summaryOfTheNode_data();
    void summaryOfTheNode();
    void onlyForDepartmentNodesWithCounts();
    void dutiesInTwoLines_data();
    void dutiesInTwoLines();
    void editOpensTheEditorAtTheDepartment();
    void closeEnablesTheMainWindow_data();
    void closeEnablesTheMainWindow();

private:
    FakeDesktop &desk() { return m_app->desktop; }
    frmProperty *openProperties(const QString &key);

    std::unique_ptr<OrgFixture> m_app;
    // Points to the window that openMain returned. cleanup resets it before the fixture goes, so
    // no test starts with a stale pointer.
    frmInfo *m_main = nullptr;
};

void tst_frmProperty::init()
{
    m_app = std::make_unique<OrgFixture>();
    m_app->seed(Depts, Employees);
    m_main = m_app->openMain();
    QVERIFY(m_main);
    // Drops whatever was recorded while the main window opened, so that a later check for no
    // messages speaks about the test's own steps.
    desk().clear();
}

void tst_frmProperty::cleanup()
{
    m_main = nullptr;
    m_app.reset();
}

// Returns null when the menu doesn't pop up for the key or no properties window is found, so
// callers check the pointer first. A key has one C per level and then a number within that level:
// CC1 is the first department of level 2, id 3, and C3 is the third of level 1, id 4.
frmProperty *tst_frmProperty::openProperties(const QString &key)
{
    if (!popUpDepartmentMenu(m_main, key))
        return nullptr;
    m_main->mnuPopMenuA[1]->trigger();
    return OrgFixture::find<frmProperty>();
}

void tst_frmProperty::windowAndControls()
{
    frmProperty *p = openProperties(u"C2"_s);
    QVERIFY(p && p->isVisible());
    QVERIFY(!m_main->isEnabled());
    // fixedDialogFault answers with text, and an empty string means that it found nothing wrong
    // with the size and style.
    QCOMPARE(fixedDialogFault(p, 4950, 5400), QString());
    QCOMPARE(p->stbProperty->tabText(0), u" 属性"_s);
    QVERIFY(!p->stbProperty->tabIcon(0).isNull());
    const QStringList captions = {p->Label1->text(), p->lblTxt[0]->text(), p->lblTxt[1]->text(), p->lblTxt[2]->text(),
                                  p->lblTxt[3]->text()};
    QCOMPARE(captions, (QStringList{u"部门名称:"_s, u"部门职责:"_s, u"上层部门:"_s, u"人员数量:"_s, u"员工信息:"_s}));
    for (const QLabel *value : p->lblProperty)
        QCOMPARE(value->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xC0));
    QVERIFY(p->lblProperty[1]->wordWrap());
    QVERIFY(p->lblProperty[1]->height() >= 2 * p->lblProperty[1]->fontMetrics().lineSpacing());
    // Labels and values each in one column.
    for (const QLabel *label : {p->lblTxt[0], p->lblTxt[1], p->lblTxt[2]})
        QCOMPARE(label->x(), p->Label1->x());
    for (const QLabel *value : p->lblProperty)
        QCOMPARE(value->x(), p->lblProperty[0]->x());
    // A twip is 1/1440 inch, so 315 twips make 21 pixels at 96 dpi. Converting here keeps the
    // expectation valid at another resolution.
    QCOMPARE(p->imgPic->size(), QSize(Twips::toPx(315), Twips::toPx(315)));
    QVERIFY(p->imgPic->hasScaledContents());

    const QTreeWidgetItem *header = p->lvwProperty->headerItem();
    QCOMPARE((QStringList{header->text(0), header->text(1), header->text(2)}),
             (QStringList{u"员工编号"_s, u"姓名"_s, u"职务"_s}));
    QCOMPARE(p->lvwProperty->columnWidth(0), Twips::toPx(1200));
    QCOMPARE(p->lvwProperty->columnWidth(1), Twips::toPx(1200));
    QCOMPARE(p->lvwProperty->columnWidth(2), Twips::toPx(1600));
    // The etched separators: a grey line over a white one, under the name and under the count.
    QCOMPARE(p->Line2->y(), p->Line1->y() + 1);
    QCOMPARE(p->Line7->y(), p->Line4->y() + 1);
    // bottom() is the last pixel row inside the label, so a strict comparison is enough to keep
    // the line clear of it.
    QVERIFY(p->Line1->y() > p->lblProperty[0]->geometry().bottom());
    QVERIFY(p->Line1->y() < p->lblTxt[0]->y());
    QVERIFY(p->Line4->y() > p->lblProperty[3]->geometry().bottom());
    QVERIFY(p->Line4->y() < p->lblTxt[3]->y());
    QCOMPARE(p->cmdEdit->text(), u"编辑..."_s);
    QCOMPARE(p->cmdExit->text(), u"关闭(&C)"_s);
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmProperty::summaryOfTheNode_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("values"); // name, duties, parent, count
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("level");

    // Three employees point to id 3, hence the count "3". The name must survive whole although it
    // ends like a node text with a count appended.
    QTest::newRow("a name that itself ends in parentheses")
        << u"CC1"_s << QStringList{u"研发(北京)"_s, u"北京的研发"_s, u"研发部"_s, u"3"_s}
        << QStringList{u"E003|王五|工程师"_s, u"E001|张三|"_s, u"E005|钱七|组长"_s} << 2;
    QTest::newRow("parentheses inside the name")
        << u"C3"_s << QStringList{u"财务(一)部"_s, u"无介绍"_s, u"无上层"_s, u"1"_s} << QStringList{u"E004|赵六|"_s} << 1;
    // The seeded duties are two spaces, which have to count as none and give the same text as
    // duties left out.
    QTest::newRow("blank duties, top level")
        << u"C2"_s << QStringList{u"研发部"_s, u"无介绍"_s, u"无上层"_s, u"1"_s} << QStringList{u"E002|李四|经理"_s} << 1;
    QTest::newRow("no employees") << u"CCC1"_s << QStringList{u"空部门"_s, u"无介绍"_s, u"研发(北京)"_s, u"0"_s}
                                  << QStringList{} << 3;
}

void tst_frmProperty::summaryOfTheNode()
{
    QFETCH(QString, key);
    QFETCH(QStringList, values);
    QFETCH(QStringList, list);
    QFETCH(int, level);
    frmProperty *p = openProperties(key);
    QVERIFY(p);
    // strDeptName feeds the title check as well, so a name cut at its first parenthesis would show
    // up here before the labels are compared.
    QCOMPARE(p->strDeptName, values.at(0));
    QCOMPARE(p->windowTitle(), u"属性-"_s + values.at(0));
    QStringList shown;
    for (const QLabel *value : p->lblProperty)
        shown << value->text();
    QCOMPARE(shown, values);
    // Only the department's own employees, in the view's order, each with its icon.
    QCOMPARE(listRows(p), list);
    for (int i = 0; i < p->lvwProperty->topLevelItemCount(); ++i)
        QVERIFY(!p->lvwProperty->topLevelItem(i)->icon(0).isNull());
    // The level picture: image level + 1 of the main window's list.
    QCOMPARE(p->imgPic->pixmap().toImage(), m_main->iltPic().pixmap(level + 1, p->imgPic->width()).toImage());
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmProperty::dutiesInTwoLines_data()
{
    QTest::addColumn<QString>("duties");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided"); ///< the whole text only in the tooltip
    QTest::newRow("one line") << u"北京的研发"_s << 1 << false;
    QTest::newRow("two lines") << u"负责北京地区产品的研发与测试工作以及售后技术支持"_s << 2 << false;
    QTest::newRow("60 characters")
        << u"负责公司全部产品的需求分析、总体设计、编码实现、单元测试、集成测试、系统测试、上线部署及售后技术支持工作，并培训新员工。"_s.left(60)
        << 2 << true;
    // Both characters need a surrogate pair. The literal holds 10 of them, so six repeats give 60
    // characters but 120 QChars, and a limit counted in QChars would see twice the length.
    QTest::newRow("60 characters of Extension B and emoji")
        << QString(u"𠮷😀𠮷😀𠮷😀𠮷😀𠮷😀"_s).repeated(6) << 2 << true;
}

void tst_frmProperty::dutiesInTwoLines()
{
    QFETCH(QString, duties);
    QFETCH(int, lines);
    QFETCH(bool, elided);
    // init has already opened the main window on the seeded duties, so the new text can appear
    // only if it is read from the database after this point.
    m_app->own.execute(u"update 隶属部门 set 部门职责 = ? where 隶属部门 = '研发(北京)'"_s, {duties});
    frmProperty *p = openProperties(u"CC1"_s);
    QVERIFY(p);
    const QLabel *label = p->lblProperty[1];
    const QStringList shown = label->text().split(u'\n');
    QCOMPARE(shown.size(), lines);
    // The label's text already contains its line breaks, so each piece is measured alone against
    // the width left inside the margins.
    for (const QString &line : shown)
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
    QVERIFY(label->height() >= lines * label->fontMetrics().lineSpacing());
    if (elided) {
        QVERIFY(shown.last().endsWith(u'…'));
        // Joining the lines and chopping the ellipsis must leave a beginning of the original text,
        // which proves that wrapping neither lost nor added a character before the cut.
        QVERIFY(duties.startsWith(QString(shown.join(QString())).chopped(1)));
        QCOMPARE(label->toolTip(), duties);
    } else {
        QCOMPARE(shown.join(QString()), duties);
        QCOMPARE(label->toolTip(), QString());
    }
}

void tst_frmProperty::onlyForDepartmentNodesWithCounts()
{
    // The company node, and any node while head counts are hidden, has no properties window.
    gSelNode = m_main->tvwManage().findNode(u"A"_s);
    m_main->mnuPopMenuA_Click(1);
    QVERIFY(!OrgFixture::find<frmProperty>());
    m_main->chkCount->setChecked(false);
    // With counts hidden the node's text is the bare name, which still ends in parentheses. A
    // check that took a closing parenthesis for a head count would open the window here.
    gSelNode = m_main->tvwManage().findNode(u"CC1"_s);
    QCOMPARE(TreeView::text(gSelNode), u"研发(北京)"_s);
    m_main->mnuPopMenuA_Click(1);
    QVERIFY(!OrgFixture::find<frmProperty>());
    // Opening the window disables the main window, so a request that opens nothing must not leave
    // it disabled.
    QVERIFY(m_main->isEnabled());
}

void tst_frmProperty::editOpensTheEditorAtTheDepartment()
{
    frmProperty *p = openProperties(u"CC1"_s);
    QVERIFY(p);
    QTest::mouseClick(p->cmdEdit, Qt::LeftButton);
    frmManage *f = OrgFixture::find<frmManage>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->nameBox()->text(), u"研发(北京)"_s);
    // The editor's record set has to stand on the same department, id 3, because showing the right
    // name alone would not prove which row is current.
    QCOMPARE(gRecordset2->field(u"id"_s).value().toInt(), 3);
    QVERIFY(p->isLoaded()); // it stays open behind the editor
    QVERIFY(!m_main->isEnabled());
    QVERIFY(desk().messages.isEmpty());

    // The editor's close leaves the main window disabled behind the properties window, whose
    // own close enables it.
    f->cmdEnd->click();
    QVERIFY(f->isUnloaded());
    QVERIFY(p->isLoaded());
    QVERIFY(!m_main->isEnabled());
    p->cmdExit->click();
    QVERIFY(m_main->isEnabled());
}

void tst_frmProperty::closeEnablesTheMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("关闭") << u"button"_s;
    QTest::newRow("Enter") << u"enter"_s;
    QTest::newRow("Esc") << u"esc"_s;
}

void tst_frmProperty::closeEnablesTheMainWindow()
{
    QFETCH(QString, how);
    frmProperty *p = openProperties(u"C1"_s);
    QVERIFY(p);
    if (how == u"button")
        QTest::mouseClick(p->cmdExit, Qt::LeftButton);
    else
        QTest::keyClick(p->lvwProperty, how == u"enter" ? Qt::Key_Return : Qt::Key_Escape);
    QVERIFY(p->isUnloaded());
    QVERIFY(m_main->isEnabled());
}

HV_TEST_MAIN(tst_frmProperty)
#include "tst_frmProperty.moc"
