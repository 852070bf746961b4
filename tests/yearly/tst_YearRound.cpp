/*
 * Checks the yearly work on the employees: the lists of birthdays, of the elderly and of those not
 * yet certified, and the records of certifications and deaths behind them. Every case starts from
 * the nine people and the one death that init stores, and the expected counts include that death
 * and its log entries. Days are passed in, never taken from the clock, so ages and limits stay
 * fixed. Refusals are checked twice, by their message and by what the tables hold afterwards. The
 * last two cases close the connection midway, to copy the database between engines and to reopen
 * it as an older version.
 */
#include "support/EngineStore.h"
#include "support/TestMain.h"

#include "copy/DataCopy.h"
#include "core/RuntimeError.h"
#include "data/DatabaseFile.h"
#include "data/ChangeLog.h"
#include "data/RowReader.h"
#include "data/Schema.h"
#include "data/SchemaVersion.h"
#include "statistics/StatisticsReport.h"
#include "yearly/YearRecords.h"
#include "yearly/YearRound.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// The people of the lists: number, department id, birth date, status.
struct Born {
    const char16_t *number;
    // Department 1 is the one the lists call 总部, as listsFollowTheScope shows.
    int department;
    // An invalid date stands for none and is stored as NULL by init.
    QDate birth;
    const char16_t *status;
};

const QList<Born> People = {
    {u"A001", 2, QDate(1948, 2, 29), u"退休"}, // a leap-day birthday
    {u"A002", 2, QDate(1927, 1, 10), u"退休"}, // turns 100
    {u"A003", 1, QDate(1946, 12, 31), u"退休"}, // turns 80 on the last day of the year
    {u"A004", 2, QDate(1937, 1, 2), u"退休"},  // turns 90, but died
    {u"A005", 2, QDate(1925, 1, 5), u"退休"},  // turns 102
    {u"A006", 1, QDate(1960, 1, 15), u"内退"}, // turns 67
    {u"A007", 2, QDate(), u"退休"},            // no birth date
    {u"A008", 2, QDate(1957, 6, 1), u"退休"},  // turns 70
    {u"A009", 1, QDate(1935, 3, 1), u"退休"},  // 91
};

/// A list as "number day age mark", one person each.
QStringList shown(const QList<YearPerson> &people)
{
    // The mark may be empty; trimming then removes the blank left at the end, as in "A006
    // 2027-01-15 67".
    QStringList out;
    for (const YearPerson &p : people)
        out << (p.number + u' ' + p.day.toString(u"yyyy-MM-dd"_s) + u' ' + QString::number(p.age) + u' ' + p.mark)
                   .trimmed();
    return out;
}

QStringList numbers(const QList<YearPerson> &people)
{
    QStringList out;
    for (const YearPerson &p : people)
        out << p.number;
    return out;
}

// Tells a NULL status from a missing employee, which the undo of a death needs: the person must
// still be there with the status NULL again.
QString statusOf(Connection &c, const QString &number)
{
    RowReader rows(c, u"select 状态 from 员工详细资料 where 员工编号 = ?"_s, {number});
    return rows.next() ? (rows.value(0).isNull() ? u"<NULL>"_s : rows.text(0)) : u"<none>"_s;
}

// Gives -1 when the query returns no row, so a failed read can't be taken for a count of 0.
qint64 countOf(Connection &c, const QString &sql, const QVariantList &params = {})
{
    RowReader rows(c, sql, params);
    return rows.next() ? rows.value(0).toLongLong() : -1;
}

// The day A002, born 1927-01-10, turns 100; a day earlier the same person is 99 and in another
// band.
const QDate Today(2027, 1, 10);

} // namespace

class tst_YearRound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { engineRows(); }
    void init();
    void cleanup();

    void birthdays_data();
    void birthdays();
    void birthdayWindowBounds();
    void elderly_data();
    void elderly();
    void uncertified();
    void listsFollowTheScope();
    void certificationRefusals_data();
    void certificationRefusals();
    void deathAndItsUndo();
    void deathRefusalsWriteNothing();
    void recordsTravelWithTheData();
    void olderDatabaseGetsTheTables();

private:
    std::unique_ptr<TwoDepartments> m_store;
    std::unique_ptr<Connection> m_db;
};

void tst_YearRound::init()
{
    SKIP_WITHOUT_SERVER();
    m_store = std::make_unique<TwoDepartments>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_store->connectionString);
    for (const Born &b : People)
        m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 状态) values (?, ?, ?, ?, ?)"_s,
                      {QString::fromUtf16(b.number), b.department, u"姓名"_s + QString::fromUtf16(b.number),
                       b.birth.isValid() ? QVariant(b.birth) : QVariant(), QString::fromUtf16(b.status)});
    // Part of every case's starting point: one row in 去世登记, the status 去世 for A004, and the
    // entries both leave in 变更记录.
    DeathRegister::record(*m_db, {u"A004"_s}, QDate(2026, 11, 3), u"病故"_s, Today);
}

void tst_YearRound::cleanup()
{
    // The connection is released before the store it was opened on.
    m_db.reset();
    m_store.reset();
}

void tst_YearRound::birthdays_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("expected");
    // The window counts its first day, so 30 days from 2026-12-20 end on 2027-01-18. The age is
    // the one reached on the birthday shown. A004's birthday on 2 January falls inside, but the
    // dead are left out.
    QTest::newRow("over the new year, 100 and beyond")
        << QDate(2026, 12, 20) << 30
        << QStringList{u"A003 2026-12-31 80 整寿"_s, u"A005 2027-01-05 102 百岁以上"_s, u"A002 2027-01-10 100 百岁"_s,
                       u"A006 2027-01-15 67"_s};
    // Ten days from 20 February end exactly on 1 March, where A001's birthday falls in a year
    // without the 29th: 2027 - 1948 = 79. On the same day the lower number comes first.
    QTest::newRow("29 February on 1 March of a common year")
        << QDate(2027, 2, 20) << 10 << QStringList{u"A001 2027-03-01 79"_s, u"A009 2027-03-01 92"_s};
    // One day less, and the list is empty: the birthday is moved on to 1 March, not back to 28
    // February.
    QTest::newRow("common year, window ends on 28 February") << QDate(2027, 2, 20) << 9 << QStringList{};
    QTest::newRow("29 February of a leap year") << QDate(2028, 2, 29) << 1 << QStringList{u"A001 2028-02-29 80 整寿"_s};
    QTest::newRow("the first day only") << QDate(2027, 6, 1) << 1 << QStringList{u"A008 2027-06-01 70 整寿"_s};
    // From 1 January, 365 days reach 31 December and A003's birthday on it. Seven of the nine
    // appear; A004 is dead and A007 has no birth date.
    QTest::newRow("a whole year, each once")
        << QDate(2027, 1, 1) << 365
        << QStringList{u"A005 2027-01-05 102 百岁以上"_s, u"A002 2027-01-10 100 百岁"_s, u"A006 2027-01-15 67"_s,
                       u"A001 2027-03-01 79"_s, u"A009 2027-03-01 92"_s, u"A008 2027-06-01 70 整寿"_s,
                       u"A003 2027-12-31 81"_s};
}

void tst_YearRound::birthdays()
{
    QFETCH(QDate, first);
    QFETCH(int, days);
    QFETCH(QStringList, expected);
    YearLists lists(*m_db);
    QCOMPARE(shown(lists.birthdays(first, days)), expected);
}

void tst_YearRound::birthdayWindowBounds()
{
    YearLists lists(*m_db);
    // The values just outside each end. The longest window allowed, 365 days, is taken in the
    // whole-year case above.
    for (int days : {0, YearLists::MaxDays + 1}) {
        try {
            lists.birthdays(Today, days);
            QFAIL("a window out of bounds was taken");
        } catch (const RuntimeError &error) {
            QCOMPARE(error.description(), u"提前天数应在 1 到 365 之间。"_s);
        }
    }
}

void tst_YearRound::elderly_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<qint64>>("bands");
    // The bands run from the youngest up: A003 in 80-89, A009 in 90-99, A002 and A005 in 100 and
    // over. The list itself runs from the oldest down, and the day shown is the day asked for, not
    // a birthday.
    QTest::newRow("the day A002 turns 100")
        << Today
        << QStringList{u"A005 2027-01-10 102 100岁及以上"_s, u"A002 2027-01-10 100 100岁及以上"_s,
                       u"A009 2027-01-10 91 90-99岁"_s, u"A003 2027-01-10 80 80-89岁"_s}
        << QList<qint64>{1, 1, 2};
    // A002 is still 99, which moves one person from the third band to the second: 1, 1, 2 becomes
    // 1, 2, 1.
    QTest::newRow("the day before")
        << Today.addDays(-1)
        << QStringList{u"A005 2027-01-09 102 100岁及以上"_s, u"A002 2027-01-09 99 90-99岁"_s,
                       u"A009 2027-01-09 91 90-99岁"_s, u"A003 2027-01-09 80 80-89岁"_s}
        << QList<qint64>{1, 2, 1};
    // A003 is 79 until the next day, so the first band is empty and the list one person shorter.
    // A005 is 101, with the birthday still to come on 5 January.
    QTest::newRow("before A003 turns 80")
        << QDate(2026, 12, 30)
        << QStringList{u"A005 2026-12-30 101 100岁及以上"_s, u"A002 2026-12-30 99 90-99岁"_s,
                       u"A009 2026-12-30 91 90-99岁"_s}
        << QList<qint64>{0, 2, 1};
}

void tst_YearRound::elderly()
{
    QFETCH(QDate, day);
    QFETCH(QStringList, expected);
    QFETCH(QList<qint64>, bands);
    const ElderlyList list = YearLists(*m_db).elderly(day);
    QCOMPARE(shown(list.people), expected);
    QCOMPARE((QList<qint64>{list.bands[0], list.bands[1], list.bands[2]}), bands);
}

void tst_YearRound::uncertified()
{
    const CertifyResult first =
        Certification::record(*m_db, {u"A003"_s, u"A009"_s}, QDate(2027, 1, 8), u"上门认证"_s, u"行动不便"_s, Today);
    QCOMPARE(first.added, 2);
    QCOMPARE(first.already, QStringList{});
    // A second certification in the same year is reported, not counted.
    const CertifyResult again =
        Certification::record(*m_db, {u"A003"_s, u"A006"_s}, QDate(2027, 1, 9), u"视频认证"_s, QString(), Today);
    // One person already certified does not stop the others: A006 is added while A003 is only
    // reported.
    QCOMPARE(again.added, 1);
    QCOMPARE(again.already, QStringList{u"A003"_s});
    QCOMPARE(countOf(*m_db, u"select count(*) from 资格认证 where 员工编号 = 'A003'"_s), 1);
    {
        // The first certification stands. The second call's date, 2027-1-9, and its way, 视频认证,
        // have not replaced it.
        RowReader row(*m_db, u"select 认证年度, 认证日期, 认证方式, 备注 from 资格认证 where 员工编号 = 'A003'"_s);
        QVERIFY(row.next());
        QCOMPARE((QStringList{row.text(0), row.text(1), row.text(2), row.text(3)}),
                 (QStringList{u"2027"_s, u"2027-1-8"_s, u"上门认证"_s, u"行动不便"_s}));
    }

    YearLists lists(*m_db);
    // By department name (总部 before 财务部 in the engines' order of text alike), then number.
    const QStringList in2027 = numbers(lists.uncertified(2027));
    // Nine people less A004, who is dead, and the three certified above. A007 stays in, since a
    // missing birth date matters only to the lists by age.
    QCOMPARE(in2027.size(), 5);
    for (const QString &gone : {u"A003"_s, u"A004"_s, u"A006"_s, u"A009"_s})
        QVERIFY2(!in2027.contains(gone), qPrintable(gone));
    // The certifications were all for 2027, so for 2026 only A004 is missing from the nine.
    QCOMPARE(numbers(lists.uncertified(2026)).size(), 8);
}

void tst_YearRound::listsFollowTheScope()
{
    YearLists lists(*m_db);
    // The condition names the department by its name, although init stored its number, and its
    // value is passed as a parameter. All three lists must keep to it.
    lists.setScope({u"隶属部门 = ?"_s, {u"总部"_s}});
    QCOMPARE(numbers(lists.elderly(Today).people), (QStringList{u"A009"_s, u"A003"_s}));
    QCOMPARE(numbers(lists.birthdays(QDate(2026, 12, 20), 30)), (QStringList{u"A003"_s, u"A006"_s}));
    // No certification is recorded in this case, so everyone in the department is listed, A006
    // with the status 内退 included.
    QCOMPARE(numbers(lists.uncertified(2027)), (QStringList{u"A003"_s, u"A006"_s, u"A009"_s}));
}

void tst_YearRound::certificationRefusals_data()
{
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("message");
    QTest::newRow("a date in the future") << QStringList{u"A001"_s} << Today.addDays(1) << u"本人到场"_s
                                          << u"认证日期不能晚于今天。"_s;
    QTest::newRow("no date") << QStringList{u"A001"_s} << QDate() << u"本人到场"_s << u"请输入认证日期。"_s;
    QTest::newRow("a way not offered") << QStringList{u"A001"_s} << Today << u"电话"_s
                                       << u"认证方式应为本人到场、视频认证、上门认证、其他之一。"_s;
    // The known number comes first, so a call that stored people as it went would leave a row for
    // A001 behind; the count of 0 in certificationRefusals rules that out.
    QTest::newRow("an unknown number among known ones")
        << QStringList{u"A001"_s, u"X999"_s} << Today << u"其他"_s << u"找不到员工编号为“X999”的员工。"_s;
}

void tst_YearRound::certificationRefusals()
{
    QFETCH(QStringList, people);
    QFETCH(QDate, date);
    QFETCH(QString, way);
    QFETCH(QString, message);
    // QFAIL returns from the function, so the count after the block is reached only when the
    // refusal came.
    try {
        Certification::record(*m_db, people, date, way, QString(), Today);
        QFAIL("the certification was taken");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), message);
    }
    QCOMPARE(countOf(*m_db, u"select count(*) from 资格认证"_s), 0);
}

void tst_YearRound::deathAndItsUndo()
{
    // A004's death (in init) set its status, added 去世 to the list and left the log's entries.
    QCOMPARE(statusOf(*m_db, u"A004"_s), u"去世"_s);
    QCOMPARE(countOf(*m_db, u"select count(*) from 状态 where 状态 = '去世'"_s), 1);
    // Empty when the person has no death record, which is how the undo is checked further down.
    const auto entry = DeathRegister::of(*m_db, u"A004"_s);
    QVERIFY(entry);
    QCOMPARE(entry->date, QDate(2026, 11, 3));
    QCOMPARE(entry->note, u"病故"_s);
    QCOMPARE(entry->formerStatus, u"退休"_s);
    // A new record is logged with one entry per filled field, so several are expected here; the
    // changed status is a single field and gives exactly one.
    QCOMPARE(countOf(*m_db, u"select count(*) from 变更记录 where 表名 = '去世登记' and 类别 = '新增' and 记录键 = 'A004'"_s) > 0,
             true);
    QCOMPARE(countOf(*m_db, u"select count(*) from 变更记录 where 表名 = '员工详细资料' and 类别 = '修改' and 字段 = '状态' and 记录键 = 'A004'"_s),
             1);

    // A second death in the list adds 去世 no second time; the record stays in the employees.
    DeathRegister::record(*m_db, {u"A002"_s}, Today, QString(), Today);
    QCOMPARE(countOf(*m_db, u"select count(*) from 状态 where 状态 = '去世'"_s), 1);
    QCOMPARE(countOf(*m_db, u"select count(*) from v员工详细资料 where 员工编号 in ('A002', 'A004')"_s), 2);
    YearLists lists(*m_db);
    QVERIFY(!numbers(lists.elderly(Today).people).contains(u"A002"_s));
    // 统计分析 counts them under 状态.
    const ReportResult byStatus = StatisticsReport(*m_db).run(ReportKind::Status);
    QStringList statuses;
    for (const ReportRow &row : byStatus.rows)
        statuses << row.label + u' ' + QString::number(row.count);
    // Of the nine, A002 and A004 are now 去世 and A006 is 内退, which leaves six 退休. A007 counts too,
    // as the birth date plays no part here.
    QCOMPARE(statuses, (QStringList{u"退休 6"_s, u"内退 1"_s, u"去世 2"_s}));

    // The undo gives back the status as stored before and the person's place in the lists.
    DeathRegister::undo(*m_db, u"A004"_s);
    QCOMPARE(statusOf(*m_db, u"A004"_s), u"退休"_s);
    QVERIFY(!DeathRegister::of(*m_db, u"A004"_s));
    // A004's birthday, 2 January, lies inside this window, so only the death had kept the person
    // off the list.
    QVERIFY(numbers(lists.birthdays(QDate(2026, 12, 20), 30)).contains(u"A004"_s));
    QVERIFY(numbers(lists.uncertified(2027)).contains(u"A004"_s));
    try {
        DeathRegister::undo(*m_db, u"A004"_s);
        QFAIL("a second undo was taken");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), u"员工编号为“A004”的员工没有去世登记。"_s);
    }

    // A status that was NULL comes back as NULL.
    m_db->execute(u"update 员工详细资料 set 状态 = null where 员工编号 = 'A007'"_s);
    // The former status kept with the record is NULL here, and the undo must not turn it into an
    // empty text.
    DeathRegister::record(*m_db, {u"A007"_s}, Today, QString(), Today);
    DeathRegister::undo(*m_db, u"A007"_s);
    QCOMPARE(statusOf(*m_db, u"A007"_s), u"<NULL>"_s);
}

void tst_YearRound::deathRefusalsWriteNothing()
{
    // The log already has entries from init, so it is compared with its size at the start rather
    // than with 0.
    const qint64 logged = countOf(*m_db, u"select count(*) from 变更记录"_s);
    // The checks inside return from the lambda only, so a refusal that fails does not keep the
    // following ones from running.
    const auto refused = [&](const QStringList &people, const QDate &date, const QString &message) {
        try {
            DeathRegister::record(*m_db, people, date, QString(), Today);
            QFAIL("the death was registered");
        } catch (const RuntimeError &error) {
            QCOMPARE(error.description(), message);
        }
    };
    // A006 could be registered and stands before the person who can't. The status 内退 checked below
    // shows that the whole call was dropped, not just its second half.
    refused({u"A006"_s, u"A004"_s}, Today, u"员工编号为“A004”的员工已登记去世。"_s);
    refused({u"A006"_s}, Today.addDays(1), u"去世日期不能晚于今天。"_s);
    refused({u"A006"_s, u"X1"_s}, Today, u"找不到员工编号为“X1”的员工。"_s);
    QCOMPARE(statusOf(*m_db, u"A006"_s), u"内退"_s);
    // The one row is A004's from init.
    QCOMPARE(countOf(*m_db, u"select count(*) from 去世登记"_s), 1);
    QCOMPARE(countOf(*m_db, u"select count(*) from 变更记录"_s), logged);
}

void tst_YearRound::recordsTravelWithTheData()
{
    FILE_ONLY("the case copies the file to the server and back");
    if (!TestServer::conninfo())
        QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()));
    Certification::record(*m_db, {u"A001"_s, u"A009"_s}, QDate(2027, 1, 3), u"视频认证"_s, u"子女协助"_s, Today);
    // The same queries run on either engine, and their fixed order makes the results comparable
    // line by line. NULL is written out, so a copy that turned it into an empty text would show.
    const auto rowsOf = [](Connection &c) {
        QStringList rows;
        for (const QString &sql : {u"select 员工编号, 认证年度, 认证日期, 认证方式, 备注, 登记人 from 资格认证 order by 员工编号"_s,
                                   u"select 员工编号, 去世日期, 备注, 原状态, 登记人 from 去世登记 order by 员工编号"_s,
                                   u"select 表名, 记录键, 字段 from 变更记录 where 表名 in ('资格认证', '去世登记') order by id"_s}) {
            RowReader reader(c, sql);
            while (reader.next()) {
                QStringList row;
                for (int i = 0; i < reader.fieldCount(); ++i)
                    row << (reader.value(i).isNull() ? u"NULL"_s : reader.text(i));
                rows << row.join(u'|');
            }
        }
        return rows;
    };
    const QStringList stored = rowsOf(*m_db);
    // Each certification fills five fields (number, year, date, way, note) and the death four
    // (number, date, note, former status), so the log has 2 * 5 + 4 = 14 entries.
    QCOMPARE(stored.size(), 2 + 1 + 14); // the log: every field but the empty account
    m_db->close();

    // To a server, and back into a new file that the restore's check takes.
    const QString server = TestServer::freshDatabase(u"hv_year_copy"_s);
    // The flag in each pair tells a server (true) from a file (false), and the text after it is
    // read accordingly.
    DataCopy::copy({false, m_store->dir->databasePath()}, {true, server});
    Connection onServer;
    onServer.open(u"Server="_s + Connection::quoteValue(server) + u';');
    // The log entries are compared too, so the copy must carry them over as they are, without
    // logging its own inserts into these tables.
    QCOMPARE(rowsOf(onServer), stored);
    // The server follows them in its own log too.
    onServer.execute(u"update 资格认证 set 备注 = '补记' where 员工编号 = 'A001'"_s);
    // Only the note changed, so a single entry is expected.
    QCOMPARE(countOf(onServer, u"select count(*) from 变更记录 where 表名 = '资格认证' and 类别 = '修改' and 新值 is not null"_s), 1);
    onServer.close();
    const QString back = m_store->dir->path() + u"/back.mdb"_s;
    DataCopy::copy({true, server}, {false, back});
    DatabaseFile::verify(back, DatabaseFile::Depth::Full);
    Connection file;
    file.open(u"Data Source="_s + back + u';');
    QCOMPARE(countOf(file, u"select count(*) from 资格认证"_s), 2);
    QCOMPARE(countOf(file, u"select count(*) from 去世登记"_s), 1);
}

void tst_YearRound::olderDatabaseGetsTheTables()
{
    // The database as the version before the tables left it.
    for (const QString &table : Schema::laterTables())
        m_db->execute(u"drop table "_s + table);
    // On the server, dropping a table takes its triggers along but not the functions they call, so
    // those are dropped by name. The version is kept in a table there and in user_version in the
    // file.
    if (onServer()) {
        for (const QString &table : Schema::laterTables())
            m_db->execute(u"drop function hv_logged_%1()"_s.arg(table));
        m_db->execute(u"update 数据库版本 set 版本 = 2"_s);
    } else {
        m_db->execute(u"pragma user_version = 2"_s);
    }
    m_db->close();

    // Opening is what brings the database up to date: it goes from version 2 to the current one,
    // and the two records below need the tables this creates.
    m_db->open(m_store->connectionString);
    QCOMPARE(m_db->schemaVersion(), SchemaVersion::Current);
    Certification::record(*m_db, {u"A001"_s}, Today, u"其他"_s, QString(), Today);
    DeathRegister::record(*m_db, {u"A002"_s}, Today, QString(), Today);
    // Neither record has a note or an account, so the certification logs four fields and the death
    // three. The keys are named because A004's older entries are still in the log.
    QCOMPARE(countOf(*m_db, u"select count(*) from 变更记录 where 表名 in ('资格认证', '去世登记') and 记录键 in ('A001', 'A002')"_s),
             7);
    // A second certification in the year is refused by the index too.
    try {
        // Written directly, past the check in Certification::record, so that only the database can
        // refuse it.
        m_db->execute(u"insert into 资格认证 (员工编号, 认证年度) values ('A001', 2027)"_s);
        QFAIL("a second row for the year was stored");
    } catch (const RuntimeError &) {
    }
}

HV_TEST_MAIN(tst_YearRound)
#include "tst_YearRound.moc"
