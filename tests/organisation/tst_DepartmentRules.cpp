/*
 * Tests the department rules on a real database: plan() checks an edit and works out what it would
 * change, save() writes a plan, and remove() deletes a department. Departments refer to their
 * parent by name and store their own level, so a rename has to reach the direct children and a
 * move has to reach every level below. Each case starts from the same ten departments and three
 * employees. The data rows can run SQL first, standing for a change by another program, to show
 * that decisions rest on what is stored now and not on what the edit carries. Results are compared
 * as text rows of the whole department table.
 */
#include "support/Departments.h"
#include "support/RaisedBy.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "organisation/DepartmentRules.h"

#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// 研发部 with two sub-departments and a sub-sub-department, and a chain of five levels.
const QList<Dept> Standard = {
    {1, u"销售部"_s, u""_s, 1, u"负责销售"_s}, {2, u"研发部"_s, u""_s, 1, u"产品研发"_s},
    {3, u"研发一组"_s, u"研发部"_s, 2},        {4, u"测试(北京)"_s, u"研发部"_s, 2},
    {5, u"自动化"_s, u"研发一组"_s, 3},        {6, u"甲"_s, u""_s, 1},
    {7, u"乙"_s, u"甲"_s, 2},                  {8, u"丙"_s, u"乙"_s, 3},
    {9, u"丁"_s, u"丙"_s, 4},                  {10, u"戊"_s, u"丁"_s, 5},
};

} // namespace

// QtTest runs init() and cleanup() around every data row too, so no row sees what another one
// wrote.
class tst_DepartmentRules : public QObject {
    Q_OBJECT

private slots:
    void init();
    // The connection goes before the directory that holds its file; the members are declared in
    // the order that gives the same sequence on destruction.
    void cleanup() { m_db.reset(); m_dir.reset(); }

    void checksInOrder_data();
    void checksInOrder();
    void saves_data();
    void saves();
    void addTopAndBelow();
    void deleteCascade();
    void changeOfAVanishedDepartment();
    void firstWriteFailsWhileTheFileIsHeld();

private:
    /// Every department as id|name|parent|duties|level, by id.
    QStringList departments();
    DepartmentRules::Edit editOf(int id, const QString &name, const QString &parent, const QString &level);

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;
};

void tst_DepartmentRules::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    addDepartments(*m_db, Standard);
    // Employees refer to their department by id, unlike departments, which name their parent. E1
    // and E3 belong to 研发部 (2), E2 to 研发一组 (3); deleteCascade() relies on this split.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 离职类别, 状态, 照片路径) values "
                  "('E1', '张三', 2, '', '', ''), ('E2', '李四', 3, '', '', ''), ('E3', '王五', 2, '', '', '')"_s);
}

QStringList tst_DepartmentRules::departments()
{
    Recordset rs;
    // The added typeof column shows that the level is stored as an integer, although an edit
    // carries it as text.
    rs.open(u"select id, 隶属部门, 上层部门, 部门职责, 层次, typeof(层次) from 隶属部门 order by id"_s, *m_db,
            CursorType::Static, LockType::ReadOnly);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList values;
        // A null is spelled out so that it can't pass for an empty string, which is how a
        // top-level department stores its parent.
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << (rs.field(i).isNull() ? u"NULL"_s : rs.field(i).text());
        out << values.join(u'|');
    }
    return out;
}

// Builds the edit a window would hand over. The old name and the duties come from Standard and not
// from the database, so a change made meanwhile stays unknown to the edit. Id 0 means adding: the
// edit's id stays unset, and no old name or duties are filled in.
DepartmentRules::Edit tst_DepartmentRules::editOf(int id, const QString &name, const QString &parent,
                                                  const QString &level)
{
    DepartmentRules::Edit edit;
    edit.adding = id == 0;
    if (id != 0)
        edit.id = id;
    for (const Dept &d : Standard)
        if (d.id == id) {
            edit.oldName = d.name;
            edit.duties = d.duties;
        }
    edit.name = name;
    edit.topLevel = parent == DepartmentRules::NoParent;
    edit.parent = parent;
    edit.level = level;
    return edit;
}

void tst_DepartmentRules::checksInOrder_data()
{
    using Focus = DepartmentRules::Plan::Focus;
    QTest::addColumn<QString>("meanwhile"); ///< what another program changed before the save
    QTest::addColumn<int>("id"); ///< 0: adding
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("renames");
    const QString none = DepartmentRules::NoParent;
    const QString tooDeep = u"部门层次不能超过5层!"_s;
    const QString cycle = u"上层部门不能是本部门或它的下层部门,请重新选择!"_s;
    // Rows that break two rules at once fix the order of the checks: name first, then cycle, then
    // depth. Here the name is blank and level 6 is too deep, and only the name is reported.
    QTest::newRow("blank name before a too deep level") << QString() << 1 << u"  "_s << u"戊"_s << u"6"_s << u"未输入部门名称!"_s << int(Focus::Name) << false;
    QTest::newRow("another's name, trimmed") << QString() << 1 << u" 研发部 "_s << none << u"1"_s << u"研发部已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    // No department in Standard has this name; it is refused all the same, with the message for a
    // name in use.
    QTest::newRow("无上层 itself") << QString() << 1 << u"无上层"_s << none << u"1"_s << u"无上层已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    QTest::newRow("used name before a cycle") << QString() << 2 << u"甲"_s << u"自动化"_s << u"4"_s << u"甲已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    // 自动化 lies under 研发一组, which lies under 研发部, so the check has to climb more than one step to
    // find the cycle.
    QTest::newRow("a grandchild as parent") << QString() << 2 << u"研发部"_s << u"自动化"_s << u"4"_s << cycle << int(Focus::Parent) << false;
    QTest::newRow("cycle before a too deep level") << QString() << 6 << u"改名"_s << u"戊"_s << u"6"_s << cycle << int(Focus::Parent) << false;
    QTest::newRow("level 6") << QString() << 1 << u"销售部"_s << u"戊"_s << u"6"_s << tooDeep << int(Focus::None) << false;
    // 丁 is on level 4, so 销售部 lands on 5, the deepest level allowed, and has nothing below it.
    QTest::newRow("level 5 passes") << QString() << 1 << u"销售部"_s << u"丁"_s << u"5"_s << QString() << int(Focus::None) << false;
    // 研发一组 itself would fit on level 5, but its child 自动化 would land on 6. The depth check covers
    // everything below the department, not just the one being edited.
    QTest::newRow("a sub-department would reach 6") << QString() << 3 << u"研发一组"_s << u"丁"_s << u"5"_s << tooDeep << int(Focus::None) << false;
    // A top-level department gets level 1 whatever the field says, so the 9 is not too deep.
    QTest::newRow("top level whatever the field shows") << QString() << 7 << u"乙"_s << none << u"9"_s << QString() << int(Focus::None) << false;
    QTest::newRow("rename asks") << QString() << 2 << u"研发中心"_s << none << u"1"_s << QString() << int(Focus::None) << true;
    // Names are compared after trimming: this is neither a duplicate of itself nor a rename.
    QTest::newRow("blanks around the own name") << QString() << 2 << u" 研发部 "_s << none << u"1"_s << QString() << int(Focus::None) << false;
    const QString xingzheng = u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (11, '行政部', '', '', 1)"_s;
    QTest::newRow("a name stored by another program after 添加")
        << xingzheng << 0 << u"行政部"_s << none << u"1"_s << u"行政部已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    QTest::newRow("a name stored by another program meanwhile, when renaming")
        << xingzheng << 1 << u"行政部"_s << none << u"1"_s << u"行政部已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    // The stored name is trimmed for the comparison as well, not only the one typed.
    QTest::newRow("a stored name with blanks around it")
        << u"update 隶属部门 set 隶属部门 = ' 甲  ' where id = 6"_s << 0 << u"甲"_s << none << u"1"_s
        << u"甲已在隶属部门中存在,请重新输入!"_s << int(Focus::Name) << false;
    QTest::newRow("a name another program gave up is free")
        << u"update 隶属部门 set 隶属部门 = '甲方' where id = 6"_s << 1 << u"甲"_s << none << u"1"_s << QString()
        << int(Focus::None) << true;
    // 研发部 is now stored on level 4, which puts 研发一组 on 5 and its child 自动化 on 6. Going by the
    // field's 2, the child would reach only 3 and the edit would pass.
    QTest::newRow("the parent's stored level, not the field's")
        << u"update 隶属部门 set 层次 = 4 where id = 2"_s << 3 << u"研发一组"_s << u"研发部"_s << u"2"_s << tooDeep
        << int(Focus::None) << false;
    // 丁 is stored on level 4, so the result is 5 and the field's 7 has no effect.
    QTest::newRow("the field's level too deep, the stored one not")
        << QString() << 1 << u"销售部"_s << u"丁"_s << u"7"_s << QString() << int(Focus::None) << false;
    QTest::newRow("a parent deleted by another program")
        << u"delete from 隶属部门 where id = 1"_s << 6 << u"甲"_s << u"销售部"_s << u"2"_s
        << u"上层部门[销售部]已不存在,请重新选择!"_s << int(Focus::Parent) << false;
    // Both links on the way from 自动化 up to 研发部 are padded, one after the name and one before it.
    // Without trimming at each step the climb would stop early and miss the cycle.
    QTest::newRow("a blank-padded stored parent: the grandchild still refused")
        << u"update 隶属部门 set 上层部门 = '研发部  ' where id = 3; update 隶属部门 set 上层部门 = ' 研发一组' where id = 5"_s
        << 2 << u"研发部"_s << u"自动化"_s << u"4"_s << cycle << int(Focus::Parent) << false;
    QTest::newRow("a blank-padded stored parent: the child still refused")
        << u"update 隶属部门 set 上层部门 = '研发部  ' where id = 3"_s << 2 << u"研发部"_s << u"研发一组"_s << u"3"_s
        << cycle << int(Focus::Parent) << false;
}

void tst_DepartmentRules::checksInOrder()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, level);
    QFETCH(QString, refusal);
    QFETCH(int, focus);
    QFETCH(bool, renames);
    if (!meanwhile.isEmpty())
        m_db->execute(meanwhile);
    // Taken after the other program's change, so the last comparison shows that planning alone
    // writes nothing, whether the edit is refused or not.
    const QStringList before = departments();
    const DepartmentRules::Plan plan = DepartmentRules(*m_db).plan(editOf(id, name, parent, level));
    QCOMPARE(plan.refusal, refusal);
    QCOMPARE(int(plan.focus), focus);
    // The name is to be cleared only when it is already in use; a blank name gets the focus
    // without it.
    QCOMPARE(plan.clearName, refusal.contains(u"已在隶属部门中存在"_s));
    QCOMPARE(plan.renames, renames);
    QCOMPARE(departments(), before);
}

void tst_DepartmentRules::saves_data()
{
    QTest::addColumn<QString>("meanwhile"); ///< what another program changed before the save
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("changed"); ///< the rows that differ afterwards, by id
    const QString none = DepartmentRules::NoParent;
    QTest::newRow("unchanged") << QString() << 5 << u"自动化"_s << u"研发一组"_s << u"3"_s << QStringList{};
    // 自动化 is not listed: its parent 研发一组 keeps its name, so a rename stops at the direct children.
    QTest::newRow("rename carries the direct sub-departments")
        << QString() << 2 << u"研发中心"_s << none << u"1"_s
        << QStringList{u"2|研发中心||产品研发|1|integer"_s, u"3|研发一组|研发中心||2|integer"_s,
                       u"4|测试(北京)|研发中心||2|integer"_s};
    // 研发部 goes from level 1 to 2 and everything below follows by one, 自动化 from 3 to 4. The parent
    // names below stay as they are, because no name changed.
    QTest::newRow("move takes every level below along")
        << QString() << 2 << u"研发部"_s << u"销售部"_s << u"2"_s
        << QStringList{u"2|研发部|销售部|产品研发|2|integer"_s, u"3|研发一组|研发部||3|integer"_s,
                       u"4|测试(北京)|研发部||3|integer"_s, u"5|自动化|研发一组||4|integer"_s};
    // The field's 3 is ignored for a top-level department: 乙 goes from 2 to 1, and the chain below
    // follows down to 戊, from 5 to 4.
    QTest::newRow("to the top: the chain one level up")
        << QString() << 7 << u"乙"_s << none << u"3"_s
        << QStringList{u"7|乙|||1|integer"_s, u"8|丙|乙||2|integer"_s, u"9|丁|丙||3|integer"_s,
                       u"10|戊|丁||4|integer"_s};
    // 销售部 now stands on 2, so 研发部 gets 3 and not the field's 2, its children 4 and 自动化 5, just
    // within the limit. The change to 销售部 itself is not listed, since it precedes the snapshot.
    QTest::newRow("the level from the parent's level stored now")
        << u"update 隶属部门 set 层次 = 2 where id = 1"_s << 2 << u"研发部"_s << u"销售部"_s << u"2"_s
        << QStringList{u"2|研发部|销售部|产品研发|3|integer"_s, u"3|研发一组|研发部||4|integer"_s,
                       u"4|测试(北京)|研发部||4|integer"_s, u"5|自动化|研发一组||5|integer"_s};
    // The parent stays the same, but its stored level 2 puts 研发一组 on 3 and 自动化 on 4. The sibling
    // 测试(北京) keeps its level 2, as only the edited department and those below it are touched.
    QTest::newRow("only the level changes: still a move, the levels below follow")
        << u"update 隶属部门 set 层次 = 2 where id = 2"_s << 3 << u"研发一组"_s << u"研发部"_s << u"2"_s
        << QStringList{u"3|研发一组|研发部||3|integer"_s, u"5|自动化|研发一组||4|integer"_s};
    // The padded link is found and replaced by the new name without blanks.
    QTest::newRow("rename reaches a child whose stored parent is blank-padded")
        << u"update 隶属部门 set 上层部门 = '研发部  ' where id = 3"_s << 2 << u"研发中心"_s << none << u"1"_s
        << QStringList{u"2|研发中心||产品研发|1|integer"_s, u"3|研发一组|研发中心||2|integer"_s,
                       u"4|测试(北京)|研发中心||2|integer"_s};
}

void tst_DepartmentRules::saves()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, level);
    QFETCH(QStringList, changed);
    if (!meanwhile.isEmpty())
        m_db->execute(meanwhile);
    const QStringList before = departments();
    const DepartmentRules rules(*m_db);
    const DepartmentRules::Plan plan = rules.plan(editOf(id, name, parent, level));
    QCOMPARE(plan.refusal, QString());
    rules.save(plan);
    QStringList differ;
    const QStringList after = departments();
    // Rows are paired by position, which works because saving a change to an existing department
    // neither adds nor removes rows.
    for (int i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            differ << after[i];
    QCOMPARE(differ, changed);
    // A transaction left open would keep the changes uncommitted, though this same connection
    // would already read them back.
    QVERIFY(!m_db->inTransaction());
}

void tst_DepartmentRules::addTopAndBelow()
{
    const DepartmentRules rules(*m_db);
    DepartmentRules::Edit edit;
    edit.adding = true;
    edit.name = u"  前端组 "_s;
    edit.topLevel = false;
    edit.parent = u"研发一组"_s;
    // 研发一组 is on level 2, so the new department is expected on 3.
    edit.level = QString::number(DepartmentRules::levelBelow(2));
    edit.duties = u"  页面 "_s;
    rules.save(rules.plan(edit));
    // The same edit is used again with the parent 研发一组 still in it: topLevel takes precedence, so
    // the parent is stored empty and the level as 1 despite the 3.
    edit.name = u"总务"_s;
    edit.topLevel = true;
    edit.level = u"3"_s;
    edit.duties = QString();
    rules.save(rules.plan(edit));
    // Skips the ten departments of Standard. The name and the duties arrive trimmed, and the new
    // ids continue from 10.
    QCOMPARE(departments().mid(10), (QStringList{u"11|前端组|研发一组|页面|3|integer"_s, u"12|总务|||1|integer"_s}));
}

void tst_DepartmentRules::deleteCascade()
{
    // Pictures of everyone: those of the department's people go with them.
    m_db->execute(u"insert into 员工照片 (员工编号, 照片) select 员工编号, x'01' from 员工详细资料"_s);
    // The direct sub-departments 3 and 4 move to the top with an empty parent and level 1, while
    // 自动化 further down keeps both its parent and its level 3. E1 and E3 are deleted with their
    // department; E2 belongs to 研发一组 and stays.
    DepartmentRules(*m_db).remove(2);
    QCOMPARE(departments().mid(0, 4), (QStringList{u"1|销售部||负责销售|1|integer"_s, u"3|研发一组|||1|integer"_s,
                                                   u"4|测试(北京)|||1|integer"_s, u"5|自动化|研发一组||3|integer"_s}));
    QCOMPARE(departments().size(), 9);
    Recordset rs;
    rs.open(u"select 员工编号 from 员工详细资料 order by 员工编号"_s, *m_db, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(0).text(), u"E2"_s);
    rs.close();
    rs.open(u"select 员工编号 from 员工照片 order by 员工编号"_s, *m_db, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(0).text(), u"E2"_s);
    QVERIFY(!m_db->inTransaction());
}

void tst_DepartmentRules::changeOfAVanishedDepartment()
{
    const DepartmentRules rules(*m_db);
    DepartmentRules::Edit edit = editOf(1, u"销售部"_s, DepartmentRules::NoParent, u"1"_s);
    // A change without an id has no record to work on, so planning itself raises the error instead
    // of returning a refusal.
    edit.id.reset();
    QCOMPARE(raisedBy([&] { (void)rules.plan(edit); }).number(), long(ErrNoCurrentRecord));
    // Planned while the department still exists and saved after it is gone, so the error has to
    // come from save().
    const DepartmentRules::Plan plan = rules.plan(editOf(1, u"销售部"_s, DepartmentRules::NoParent, u"1"_s));
    m_db->execute(u"delete from 隶属部门 where id = 1"_s);
    // Taken after the deletion, to show that neither failing call changed any of the remaining
    // departments.
    const QStringList before = departments();
    QCOMPARE(raisedBy([&] { rules.save(plan); }).number(), long(ErrRecordDeleted));
    QCOMPARE(raisedBy([&] { rules.remove(1); }).number(), long(ErrRecordDeleted));
    QCOMPARE(departments(), before);
}

void tst_DepartmentRules::firstWriteFailsWhileTheFileIsHeld()
{
    // Another program holds Data.mdb between the checks and the write: the rename reaches no
    // row, neither then nor with the next save once the file is free again.
    m_db->execute(u"PRAGMA busy_timeout = 0"_s);
    const DepartmentRules rules(*m_db);
    // Planned before the file is locked, so the failure can come only from the write. With the
    // busy timeout at 0, SQLite reports the lock at once instead of waiting.
    const DepartmentRules::Plan rename = rules.plan(editOf(2, u"研发中心"_s, DepartmentRules::NoParent, u"1"_s));
    const QStringList before = departments();
    {
        Connection other;
        other.open(m_dir->connectionString());
        other.execute(u"begin exclusive"_s);
        // Engine errors are raised as a base number plus the SQLite result code.
        QCOMPARE(raisedBy([&] { rules.save(rename); }).number(), long(ErrEngineBase + SQLITE_BUSY));
        other.execute(u"rollback"_s);
    }
    QVERIFY(!m_db->inTransaction());
    QCOMPARE(departments(), before);
    // An unrelated rename, of a department without children. If anything of the failed save were
    // still pending, it would be written along with this one and show up as a second changed row.
    rules.save(rules.plan(editOf(1, u"销售一部"_s, DepartmentRules::NoParent, u"1"_s)));
    QStringList expected = before;
    expected[0] = u"1|销售一部||负责销售|1|integer"_s;
    QCOMPARE(departments(), expected);
}

HV_TEST_MAIN(tst_DepartmentRules)
#include "tst_DepartmentRules.moc"
