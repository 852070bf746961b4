// Ages from the birth date: the rule on a fixed day, and the stored column brought up to date
// in one event of the change log.
#include "support/EngineStore.h"
#include "support/TestMain.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "shell/AgeUpdate.h"
#include "text/Age.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Checks the age rule alone first, then updateStoredAges against a database. The stored-age tests
// each build a new EngineStore, so rows and log entries from one never reach another.
class tst_AgeUpdate : public QObject {
    Q_OBJECT

    QVariant storedAge(Connection &c, const QString &number)
    {
        // Reads the one age stored for number. The employee must exist, as the field is read
        // without testing for an empty result. The QVariant tells a missing age from 0, but
        // toInt() on it does not.
        Recordset rs;
        rs.open(u"select 年龄 from 员工详细资料 where 员工编号 = ?"_s, c, CursorType::ForwardOnly, LockType::ReadOnly,
                {number});
        return rs.field(0).value();
    }

private slots:
    // QtTest runs every test function once per row of this table, and init() before each of those
    // runs, so the skip is decided per run and not once for the class.
    void initTestCase_data() { engineRows(); }
    void init() { SKIP_WITHOUT_SERVER(); }

    void ageOnADay_data()
    {
        QTest::addColumn<QVariant>("birth");
        QTest::addColumn<QDate>("day");
        // -1 can stand for none because Age::on gives no age for a birth date after the day.
        QTest::addColumn<int>("age"); // -1: none
        // 2027 - 1955 is 72, but the birthday is a day away, so 71; the next row, on the day
        // itself, gives 72.
        QTest::newRow("day before the birthday") << QVariant(u"1955-05-05"_s) << QDate(2027, 5, 4) << 71;
        QTest::newRow("on the birthday") << QVariant(u"1955-05-05"_s) << QDate(2027, 5, 5) << 72;
        QTest::newRow("stored with a time") << QVariant(u"1955-05-05 00:00:00"_s) << QDate(2027, 1, 5) << 71;
        QTest::newRow("as a date") << QVariant(QDate(1955, 5, 5)) << QDate(2027, 1, 5) << 71;
        QTest::newRow("as the form shows it") << QVariant(u"1955-5-5"_s) << QDate(2027, 5, 5) << 72;
        // In a common year someone born on 29 February is a year older on 1 March, not on 28
        // February: 2027 - 1960 is 67, less one here, and the full 67 in the next row.
        QTest::newRow("29 February, 28 February of a common year") << QVariant(u"1960-02-29"_s) << QDate(2027, 2, 28) << 66;
        QTest::newRow("29 February, 1 March of a common year") << QVariant(u"1960-02-29"_s) << QDate(2027, 3, 1) << 67;
        QTest::newRow("29 February, its day in a leap year") << QVariant(u"1960-02-29"_s) << QDate(2028, 2, 29) << 68;
        QTest::newRow("empty") << QVariant() << QDate(2027, 1, 5) << -1;
        QTest::newRow("not a date") << QVariant(u"不详"_s) << QDate(2027, 1, 5) << -1;
        QTest::newRow("after the day") << QVariant(u"2030-01-01"_s) << QDate(2027, 1, 5) << -1;
        // From 198 to 2027 is more than 1800 years; an age of four digits is treated as none.
        QTest::newRow("more than three digits") << QVariant(u"0198-05-01"_s) << QDate(2027, 1, 5) << -1;
    }
    void ageOnADay()
    {
        QFETCH(QVariant, birth);
        QFETCH(QDate, day);
        QFETCH(int, age);
        const std::optional<int> got = Age::on(birth, day);
        QCOMPARE(got.value_or(-1), age);
        // Shown beside a stored age: the rule's age, else the stored value.
        QCOMPARE(Age::shown(birth, QVariant(74), day), age < 0 ? u"74"_s : QString::number(age));
    }

    // Four people cover the cases: a wrong age, no age, a right age and no birth date. Only the
    // first two are written, and both writes belong to a single event of the change log.
    void dailyUpdateIsOneEvent()
    {
        EngineStore store;
        Connection c;
        c.open(store.connectionString);
        // The department comes first because the employee rows below refer to it as 1.
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('总部', '', '', 1)"_s);
        const auto add = [&c](const QString &number, const QVariant &birth, const QVariant &age) {
            c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄) values (?, 1, '某人', ?, ?)"_s,
                      {number, birth, age});
        };
        // On 1 March 2027 the birthday in May is still to come, so the age is 71 and the stored 74
        // is wrong.
        add(u"E100020"_s, QDate(1955, 5, 5), 74);  // stale
        // 1 March is the first day in 2027 on which this person counts as 67.
        add(u"E2"_s, QDate(1960, 2, 29), QVariant()); // none stored
        add(u"E3"_s, QDate(1970, 1, 5), 57);       // right already
        add(u"E4"_s, QVariant(), 63);              // no birth date: stands
        const QDate day(2027, 3, 1);

        // The return value is the number of people written, not of people looked at.
        QCOMPARE(updateStoredAges(c, day), 2);
        QCOMPARE(storedAge(c, u"E100020"_s).toInt(), 71);
        QCOMPARE(storedAge(c, u"E2"_s).toInt(), 67);
        QCOMPARE(storedAge(c, u"E3"_s).toInt(), 57);
        QCOMPARE(storedAge(c, u"E4"_s).toInt(), 63);

        // The log is read without conditions and then narrowed to changes of 年龄, so other entries,
        // such as any from the inserts, do not affect the count.
        QList<ChangeLog::Entry> ages;
        for (const ChangeLog::Entry &e : ChangeLog::search(c, {}))
            if (e.field == u"年龄" && e.kind == u"修改")
                ages.append(e);
        QCOMPARE(ages.size(), 2);
        // Both entries carry the same event, and its note gives the number of people, 2.
        QCOMPARE(ages[0].event, ages[1].event);
        QCOMPARE(ages[0].note, u"年龄更新：2人"_s);

        // The same day again changes nothing and logs nothing.
        const qsizetype entries = ChangeLog::search(c, {}).size();
        QCOMPARE(updateStoredAges(c, day), 0);
        QCOMPARE(ChangeLog::search(c, {}).size(), entries);
    }

    void manyStaleAgesAreEachWritten()
    {
        // More people than one statement writes, and not a multiple of it: every stale age is
        // written, each person's own, and the rest stand.
        EngineStore store;
        Connection c;
        c.open(store.connectionString);
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('总部', '', '', 1)"_s);
        const int people = 1203;
        {
            // One transaction around all the inserts avoids a commit for each of the 1204 rows.
            Transaction t(c);
            for (int i = 0; i < people; ++i)
                c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 出生日期, 年龄) values (?, 1, ?, ?)"_s,
                          {u"N%1"_s.arg(i), QDate(1930 + i % 60, 1 + i % 12, 1 + i % 28), i % 7 ? QVariant(1) : QVariant()});
            // Born 30 June 1950, R is 76 on 5 January 2027, so this row is already right and must
            // not be counted.
            c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 出生日期, 年龄) values ('R', 1, '1950-06-30', 76)"_s);
            t.commit();
        }
        const QDate day(2027, 1, 5);
        QCOMPARE(updateStoredAges(c, day), people);
        Recordset rs;
        rs.open(u"select 员工编号, 出生日期, 年龄 from 员工详细资料"_s, c, CursorType::ForwardOnly, LockType::ReadOnly);
        int checked = 0;
        // Each row is compared with the rule for its own birth date, which would show an age
        // written to the wrong person. Dereferencing Age::on is valid because every row here has a
        // birth date that gives an age.
        for (; !rs.eof(); rs.moveNext(), ++checked)
            QCOMPARE(rs.field(2).value().toInt(), *Age::on(rs.field(1).value(), day));
        // Makes sure the loop saw all 1203 people and R; an empty result would otherwise pass.
        QCOMPARE(checked, people + 1);
        QCOMPARE(storedAge(c, u"R"_s).toInt(), 76);
        QCOMPARE(updateStoredAges(c, day), 0);
    }
};

HV_TEST_MAIN(tst_AgeUpdate)
#include "tst_AgeUpdate.moc"
