// A department's delete: the question it asks, and 恢复 of its event bringing the department,
// its people and its sub-departments back, or nothing at all.
#include "support/Departments.h"
#include "support/EngineStore.h"
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "organisation/DepartmentRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Deletes departments through DepartmentRules, puts them back through
// ChangeLog::restoreDepartment, and compares both tables as lists of text lines. Before a test
// runs, init builds a new store, a connection to it, a tree of six departments and four people. A
// delete and its restore are linked by the event number that lastDeleteEvent reads from 变更记录, so
// it has to be read before another department is deleted. The tests cover the wording of the
// question, a full restore, a partial one, a changed id and refusals.
class tst_DepartmentRestore : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineStore> m_store;
    // Declared after the store, so it is destroyed before the store it is connected to.
    std::unique_ptr<Connection> m_db;

    Connection &db() { return *m_db; }

    void addPerson(const QString &number, int department)
    {
        // The name and telephone are built from the number, so rows mixed up by a restore would
        // show in people(). The birthday is a leap day, which has to come back unchanged too.
        db().execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 联系电话, 出生日期) values (?, ?, ?, ?, ?)"_s,
                     {number, department, u"某人"_s + number, u"电话"_s + number, QDate(1960, 2, 29)});
    }

    /// Every department as "id 名称 上层 层次 职责", by id.
    QStringList departments()
    {
        QStringList rows;
        Recordset rs;
        rs.open(u"select id, 隶属部门, 上层部门, 层次, 部门职责 from 隶属部门 order by id"_s, db(), CursorType::ForwardOnly,
                LockType::ReadOnly);
        // An empty column keeps its separators: "3 机加班组  1 " has two blanks where the parent is
        // missing and a trailing one for the missing duties.
        for (; !rs.eof(); rs.moveNext())
            rows << u"%1 %2 %3 %4 %5"_s.arg(rs.field(0).text(), rs.field(1).text(), rs.field(2).text(), rs.field(3).text(),
                                            rs.field(4).text());
        return rows;
    }

    /// Every employee as "编号 部门 姓名 电话 出生日期", by number.
    QStringList people()
    {
        QStringList rows;
        Recordset rs;
        rs.open(u"select 员工编号, 隶属部门, 姓名, 联系电话, 出生日期 from 员工详细资料 order by 员工编号"_s, db(),
                CursorType::ForwardOnly, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext())
            rows << u"%1 %2 %3 %4 %5"_s.arg(rs.field(0).text(), rs.field(1).text(), rs.field(2).text(), rs.field(3).text(),
                                            rs.field(4).text());
        return rows;
    }

    /// The event of the last delete of 隶属部门.
    qint64 lastDeleteEvent()
    {
        Recordset rs;
        rs.open(u"select max(事件) from 变更记录 where 表名 = '隶属部门' and 类别 = '删除'"_s, db(), CursorType::ForwardOnly,
                LockType::ReadOnly);
        // max() without a group by yields one row even when nothing matches, so no eof check is
        // needed before reading the field.
        return rs.field(0).value().toLongLong();
    }

private slots:
    // Rows added here are global data: Qt Test repeats the test functions for each of them, with
    // init and cleanup around every run.
    void initTestCase_data() { engineRows(); }
    void init()
    {
        SKIP_WITHOUT_SERVER();
        m_store = std::make_unique<EngineStore>();
        m_db = std::make_unique<Connection>();
        m_db->open(m_store->connectionString);
        // 一车间 with two sub-departments, one of which has one of its own; 二车间 beside it.
        addDepartments(db(), {{1, u"总厂"_s, {}, 1, u"管理"_s},
                              {2, u"一车间"_s, u"总厂"_s, 2, u"机械加工"_s},
                              {3, u"机加班组"_s, u"一车间"_s, 3},
                              {4, u"装配班组"_s, u"一车间"_s, 3},
                              {5, u"车床组"_s, u"机加班组"_s, 4},
                              {6, u"二车间"_s, u"总厂"_s, 2}});
        // The ids were given here: the server's next one follows them, as it would have given them.
        if (onServer())
            db().execute(u"select setval(pg_get_serial_sequence('隶属部门', 'id'), 6)"_s);
        // Two people are directly in 一车间, one is in 机加班组 and one in 车床组 below that, so direct
        // members can be told from those further down.
        addPerson(u"E1"_s, 2);
        addPerson(u"E2"_s, 2);
        addPerson(u"E3"_s, 3);
        addPerson(u"E4"_s, 5);
    }
    void cleanup()
    {
        // The connection goes first, while the store it was opened on still exists.
        m_db.reset();
        m_store.reset();
    }

    void deleteQuestion_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("question");
        QTest::newRow("people and two sub-departments")
            << 2 << u"如果删除此部门,则隶属于此部门的2名人员都将同时被清除,其下属部门机加班组、装配班组将成为顶层部门。确认吗?"_s;
        // Only direct members count: E3 makes the 1, while E4 in 车床组 is left out.
        QTest::newRow("one sub-department") << 3 << u"如果删除此部门,则隶属于此部门的1名人员都将同时被清除,其下属部门车床组将成为顶层部门。确认吗?"_s;
        // With nothing below, the clause about sub-departments is dropped and a comma leads
        // straight to 确认吗.
        QTest::newRow("none below") << 6 << u"如果删除此部门,则隶属于此部门的0名人员都将同时被清除,确认吗?"_s;
    }
    void deleteQuestion()
    {
        QFETCH(int, id);
        QFETCH(QString, question);
        QCOMPARE(DepartmentRules(db()).deleteQuestion(id), question);
    }

    void restoreBringsTheTreeBack()
    {
        const QStringList departmentsBefore = departments();
        const QStringList peopleBefore = people();
        DepartmentRules(db()).remove(2);
        // Only the direct sub-departments move to the top with level 1. 车床组 keeps its parent 机加班组
        // and its level 4, so the restore has nothing to mend there.
        QCOMPARE(departments(), QStringList({u"1 总厂  1 管理"_s, u"3 机加班组  1 "_s, u"4 装配班组  1 "_s,
                                             u"5 车床组 机加班组 4 "_s, u"6 二车间 总厂 2 "_s}));
        const qint64 event = lastDeleteEvent();

        const ChangeLog::DepartmentRestore done = ChangeLog::restoreDepartment(db(), event);
        QCOMPARE(done.id, 2);
        QCOMPARE(done.people, 2);
        QCOMPARE(done.movedBack, QStringList({u"机加班组"_s, u"装配班组"_s}));
        QCOMPARE(done.leftWhere, QStringList());
        QCOMPARE(departments(), departmentsBefore);
        QCOMPARE(people(), peopleBefore);

        // The restore is one event of its own.
        Recordset rs;
        // The delete's own event number is the lower bound, so only entries written by the restore
        // are counted.
        rs.open(u"select count(distinct 事件), min(说明) from 变更记录 where 事件 > ?"_s, db(), CursorType::ForwardOnly,
                LockType::ReadOnly, {event});
        QCOMPARE(rs.field(0).value().toInt(), 1);
        QCOMPARE(rs.field(1).text(), u"恢复事件%1删除的部门"_s.arg(event));
    }

    void movedSubDepartmentStaysWhereItIs()
    {
        DepartmentRules(db()).remove(2);
        // The delete left 装配班组 at the top; giving it a new parent means the restore must report it
        // in leftWhere and not pull it back.
        db().execute(u"update 隶属部门 set 上层部门 = '二车间', 层次 = 3 where id = 4"_s);
        const ChangeLog::DepartmentRestore done = ChangeLog::restoreDepartment(db(), lastDeleteEvent());
        QCOMPARE(done.movedBack, QStringList({u"机加班组"_s}));
        QCOMPARE(done.leftWhere, QStringList({u"装配班组"_s}));
        QVERIFY(departments().contains(u"4 装配班组 二车间 3 "_s));
        QVERIFY(departments().contains(u"3 机加班组 一车间 3 "_s));
    }

    void idTakenGetsAnother()
    {
        DepartmentRules(db()).remove(6);
        // Takes the freed id 6 under another name, so the id is the only clash.
        addDepartment(db(), 6, u"三车间"_s, u"总厂"_s, 2);
        const ChangeLog::DepartmentRestore done = ChangeLog::restoreDepartment(db(), lastDeleteEvent());
        QVERIFY(done.id != 6);
        QVERIFY(departments().contains(u"%1 二车间 总厂 2 "_s.arg(done.id)));
    }

    void refusedRestoreChangesNothing_data()
    {
        QTest::addColumn<QString>("after");   // what happens between the delete and the restore
        QTest::addColumn<QString>("message");
        // The number is taken in lower case, yet it still clashes with the deleted E2, and the
        // message shows the deleted spelling. Department 6 is outside the deleted one.
        QTest::newRow("a number taken") << u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('e2', 6, '新人')"_s
                                        << u"员工编号E2已被其他员工使用,部门一车间不能恢复!"_s;
        // No id is given here, so on the server this insert depends on the sequence that init
        // moved past 6.
        QTest::newRow("the name taken") << u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('一车间', '', '', 1)"_s
                                        << u"部门名称一车间已被其他部门使用,不能恢复!"_s;
        // A parent is held by name, so renaming row 1 is enough to make 总厂 missing although the
        // row is still there.
        QTest::newRow("the parent gone") << u"update 隶属部门 set 隶属部门 = '总公司' where id = 1"_s
                                         << u"上层部门总厂已不存在,部门一车间不能恢复!"_s;
    }
    void refusedRestoreChangesNothing()
    {
        QFETCH(QString, after);
        QFETCH(QString, message);
        DepartmentRules(db()).remove(2);
        db().execute(after);
        // Taken after the delete and the interfering statement, since a refusal must leave that
        // state, not the one before the delete.
        const QStringList departmentsBefore = departments();
        const QStringList peopleBefore = people();
        try {
            ChangeLog::restoreDepartment(db(), lastDeleteEvent());
            // QFAIL returns from the function, so the comparisons below run only after a refusal.
            QFAIL("the restore went through");
        } catch (const RuntimeError &error) {
            QCOMPARE(error.description(), message);
        }
        QCOMPARE(departments(), departmentsBefore);
        QCOMPARE(people(), peopleBefore);
    }
};

HV_TEST_MAIN(tst_DepartmentRestore)
#include "tst_DepartmentRestore.moc"
