// A record set larger than its page cache: rows read in pages, writes to rows whose page is no
// longer held, rows another connection deletes meanwhile, and positions at a hundred thousand rows.

#include "ErrorOf.h"
#include "support/EngineStore.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "Generator.h"
#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/RowReader.h"
#include "data/Recordset.h"

#include <QtTest>

namespace {

/// More departments than the page cache holds (ids 1..Rows, names 部门0001...).
constexpr int Rows = 3000;

struct ManyDepartments {
    EngineStore store;
    Connection conn;

    ManyDepartments()
    {
        conn.open(store.connectionString);
        Transaction t(conn);
        for (int i = 1; i <= Rows; ++i)
            conn.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, '', ?, 1)"_s,
                         {name(i), u"职责%1"_s.arg(i)});
        t.commit();
    }
    static QString name(int id) { return u"部门%1"_s.arg(id, 4, 10, QChar(u'0')); }
    /// A value read through a connection of its own, so it shows what the file holds.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) const
    {
        Connection other;
        other.open(store.connectionString);
        RowReader rows(other, sql, params);
        return rows.next() ? rows.value(0) : QVariant();
    }
};

/// ManyDepartments with Rows employees E00001... listed through the view (departments 1..7).
struct ManyEmployees : ManyDepartments {
    ManyEmployees()
    {
        Transaction t(conn);
        for (int i = 1; i <= Rows; ++i)
            conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, ?, ?)"_s,
                         {number(i), 1 + i % 7, u"员工%1"_s.arg(i)});
        t.commit();
    }
    static QString number(int i) { return u"E%1"_s.arg(i, 5, 10, QChar(u'0')); }
};

/// Visits every row, so that every page has been read and the first ones have left the cache.
void walkToTheEnd(Recordset &rs)
{
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        rs.field(1).value();
}

} // namespace

class tst_RecordsetPaging : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { engineRows(); }
    void init() { SKIP_WITHOUT_SERVER(); }
    void pastTheCacheAndBack();
    void writeOutsideTheCache_data();
    void writeOutsideTheCache();
    void rowsDeletedByAnotherConnection();
    void sqlOrderKept_data();
    void sqlOrderKept();
    void positionsAndBookmarksAtAHundredThousand();
    void keysStillComing_data();
    void keysStillComing();
    void keysThatCannotNameRows_data();
    void keysThatCannotNameRows();
    void readsLargeResultsInPieces();
    void limitedAndItsEnds_data();
    void limitedAndItsEnds();
};

void tst_RecordsetPaging::pastTheCacheAndBack()
{
    ManyDepartments c;
    Recordset rs;
    rs.open(u"select id, 隶属部门, 部门职责 from 隶属部门 order by 隶属部门 desc"_s, c.conn);
    QCOMPARE(rs.recordCount(), Rows);
    QStringList first;
    for (int row = 0; row < 5; ++row)
        first << rs.textAt(row, 1);
    QCOMPARE(first, (QStringList{c.name(3000), c.name(2999), c.name(2998), c.name(2997), c.name(2996)}));

    walkToTheEnd(rs);
    QVERIFY(rs.eof());
    rs.moveLast();
    QCOMPARE(rs[u"隶属部门"_s].text(), c.name(1));
    QCOMPARE(rs[u"部门职责"_s].text(), u"职责1"_s);
    rs.setAbsolutePosition(1500);
    QCOMPARE(rs[u"id"_s].value().toInt(), 1501);
    for (rs.moveFirst(); rs.absolutePosition() <= 5; rs.moveNext())
        QCOMPARE(rs[u"隶属部门"_s].text(), first.at(rs.absolutePosition() - 1));
    // Only a bounded part of the rows is held, whatever was visited.
    QVERIFY2(rs.bytesHeld() < 200 * 1024, QByteArray::number(qulonglong(rs.bytesHeld())));
}

void tst_RecordsetPaging::writeOutsideTheCache_data()
{
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("remove");
    QTest::newRow("update") << int(LockType::Pessimistic) << false;
    QTest::newRow("delete") << int(LockType::Pessimistic) << true;
    QTest::newRow("batch update") << int(LockType::BatchOptimistic) << false;
    QTest::newRow("batch delete") << int(LockType::BatchOptimistic) << true;
}

void tst_RecordsetPaging::writeOutsideTheCache()
{
    QFETCH(int, lock);
    QFETCH(bool, remove);
    ManyDepartments c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn, CursorType::Dynamic, LockType(lock));
    rs.setAbsolutePosition(10);
    const Bookmark tenth = rs.bookmark();
    walkToTheEnd(rs);
    rs.setBookmark(tenth); // its page was read again after leaving the cache
    QCOMPARE(rs[u"隶属部门"_s].text(), c.name(10));
    if (remove) {
        rs.deleteCurrent();
        rs.moveNext();
        QCOMPARE(rs[u"隶属部门"_s].text(), c.name(11));
        QCOMPARE(rs.absolutePosition(), 10);
        QCOMPARE(rs.recordCount(), Rows - 1);
    } else {
        rs[u"部门职责"_s] = u"改过"_s;
        rs.update();
    }
    walkToTheEnd(rs);
    rs.updateBatch();
    QCOMPARE(c.scalar(u"select count(*) from 隶属部门"_s).toInt(), remove ? Rows - 1 : Rows);
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 10"_s), remove ? QVariant() : QVariant(u"改过"_s));
    QCOMPARE(c.scalar(u"select count(*) from 隶属部门 where 部门职责 = ?"_s, {u"改过"_s}).toInt(), remove ? 0 : 1);
    if (!remove) {
        rs.setBookmark(tenth);
        QCOMPARE(rs[u"部门职责"_s].text(), u"改过"_s);
    }
    QCOMPARE(errorOf([&] { rs.setBookmark(tenth); }), remove ? long(ErrInvalidArgument) : 0L);
}

void tst_RecordsetPaging::rowsDeletedByAnotherConnection()
{
    ManyDepartments c;
    // Employees listed through the view, keyed by their number.
    {
        Transaction t(c.conn);
        for (int i = 1; i <= Rows; ++i)
            c.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, ?, ?)"_s,
                           {u"E%1"_s.arg(i, 5, 10, QChar(u'0')), 1 + i % 7, u"员工%1"_s.arg(i)});
        t.commit();
    }
    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 员工编号"_s, c.conn);
    QCOMPARE(rs.recordCount(), Rows);
    const int name = rs.fieldIndex(u"姓名"_s);
    QCOMPARE(rs.textAt(1, name), u"员工2"_s); // on screen: its page is held
    {
        Connection other;
        other.open(c.store.connectionString);
        QCOMPARE(other.execute(u"delete from 员工详细资料 where 员工编号 in ('E00002', 'E02500')"_s), 2);
    }
    // The row on screen reads as it was read; the one whose page comes later reads as deleted.
    QCOMPARE(rs.textAt(1, name), u"员工2"_s);
    QCOMPARE(rs.recordCount(), Rows);
    rs.setAbsolutePosition(2500);
    QCOMPARE(errorOf([&] { rs[u"姓名"_s].value(); }), long(ErrRecordDeleted));
    QCOMPARE(rs.textAt(2499, name), QString());
    rs.moveNext();
    QCOMPARE(rs[u"姓名"_s].text(), u"员工2501"_s);
    rs.requery();
    QCOMPARE(rs.recordCount(), Rows - 2);

    // A row of the table that another connection deleted takes no write.
    Recordset table;
    table.open(u"select * from 隶属部门 order by id"_s, c.conn);
    walkToTheEnd(table);
    c.conn.execute(u"delete from 员工详细资料"_s);
    {
        Connection other;
        other.open(c.store.connectionString);
        QCOMPARE(other.execute(u"delete from 隶属部门 where id = 2"_s), 1);
    }
    table.setAbsolutePosition(2);
    QCOMPARE(errorOf([&] { table.field(1).value(); }), long(ErrRecordDeleted));
    table[u"部门职责"_s] = u"招聘"_s;
    QCOMPARE(errorOf([&] { table.update(); }), long(ErrRecordDeleted));
    table.cancelUpdate();
    QCOMPARE(errorOf([&] { table.deleteCurrent(); }), long(ErrRecordDeleted));
}

void tst_RecordsetPaging::sqlOrderKept_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names"); // 隶属部门 of the first three rows
    const QString a = ManyDepartments::name(1), b = ManyDepartments::name(2), last = ManyDepartments::name(3000);
    // An alias that shadows a column, a position and an expression sort by what the statement says.
    QTest::newRow("alias shadowing a column")
        << u"select id as 层次, 隶属部门 from 隶属部门 order by 层次 desc"_s
        << QStringList{last, ManyDepartments::name(2999), ManyDepartments::name(2998)};
    QTest::newRow("position") << u"select id, 隶属部门 from 隶属部门 order by 2 desc"_s
                              << QStringList{last, ManyDepartments::name(2999), ManyDepartments::name(2998)};
    QTest::newRow("expression") << u"select * from 隶属部门 order by id % 1000, id"_s
                                << QStringList{ManyDepartments::name(1000), ManyDepartments::name(2000), last};
    QTest::newRow("two columns") << u"select * from 隶属部门 order by 层次 desc, id desc"_s
                                 << QStringList{last, ManyDepartments::name(2999), ManyDepartments::name(2998)};
    QTest::newRow("no order") << u"select 隶属部门 from 隶属部门"_s << QStringList{a, b, ManyDepartments::name(3)};
    // The first page is read by its keys from the table the statement names, as it names it.
    QTest::newRow("table alias and a condition")
        << u"select d.id, d.隶属部门 from 隶属部门 as d where d.层次 = 1 and d.id > 0 order by d.id desc"_s
        << QStringList{last, ManyDepartments::name(2999), ManyDepartments::name(2998)};
    QTest::newRow("bracketed names, alias without AS")
        << u"select [隶属部门], [id] from [隶属部门] d where [层次] = 1 order by [id] % 1000, [id]"_s
        << QStringList{ManyDepartments::name(1000), ManyDepartments::name(2000), last};
}

void tst_RecordsetPaging::sqlOrderKept()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    ManyDepartments c;
    Recordset rs;
    rs.open(sql, c.conn);
    QCOMPARE(rs.recordCount(), Rows);
    const int name = rs.fieldIndex(u"隶属部门"_s);
    QCOMPARE((QStringList{rs.textAt(0, name), rs.textAt(1, name), rs.textAt(2, name)}), names);
}

void tst_RecordsetPaging::positionsAndBookmarksAtAHundredThousand()
{
    FILE_ONLY("the generator of large data writes a file");
    TestProgramDir dir;
    generateCompany(dir.databasePath(), 100000, 1000, 7);
    Connection conn;
    conn.open(dir.connectionString());
    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 员工编号"_s, conn);
    QCOMPARE(rs.recordCount(), 100000);
    QVERIFY2(rs.bytesHeld() < 8 * 1024 * 1024, QByteArray::number(qulonglong(rs.bytesHeld())));

    const auto numberAt = [&conn](int position) {
        RowReader rows(conn, u"select 员工编号 from v员工详细资料 order by 员工编号 limit 1 offset ?"_s, {position - 1});
        return rows.next() ? rows.text(0) : QString();
    };
    QList<Bookmark> marks;
    const QList<int> positions{1, 64, 65, 50000, 99999, 100000};
    for (const int position : positions) {
        rs.setAbsolutePosition(position);
        QCOMPARE(rs.absolutePosition(), position);
        QCOMPARE(rs[u"员工编号"_s].text(), numberAt(position));
        marks << rs.bookmark();
    }
    rs.moveLast();
    QCOMPARE(rs.absolutePosition(), 100000);
    rs.moveNext();
    QVERIFY(rs.eof());
    for (qsizetype i = positions.size() - 1; i >= 0; --i) {
        rs.setBookmark(marks.at(i));
        QCOMPARE(rs.absolutePosition(), positions.at(i));
        QCOMPARE(rs[u"员工编号"_s].text(), numberAt(positions.at(i)));
    }
}

void tst_RecordsetPaging::readsLargeResultsInPieces()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    c.beginTrans();
    PreparedStatement insert(c, u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 2, ?)"_s);
    for (int i = 0; i < 2500; ++i)
        insert.execute({u"E%1"_s.arg(i, 5, 10, QChar(u'0')), u"员工%1"_s.arg(i)});
    c.commitTrans();

    // More rows than the record set keeps at once: read in pages by key, in the query's order.
    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 员工编号 desc"_s, c);
    QCOMPARE(rs.recordCount(), 2500);
    QCOMPARE(rs.textAt(0, 0), u"E02499"_s);
    QCOMPARE(rs.textAt(2499, 0), u"E00000"_s);
    rs.setAbsolutePosition(1300);
    QCOMPARE(rs[u"姓名"_s].text(), u"员工1200"_s);

    RowReader reader(c, u"select 员工编号 from 员工详细资料 order by 员工编号"_s);
    int rows = 0;
    QString last;
    while (reader.next()) {
        last = reader.text(0);
        ++rows;
    }
    QCOMPARE(rows, 2500);
    QCOMPARE(last, u"E02499"_s);
    QCOMPARE(reader.fieldCount(), 1);
}


void tst_RecordsetPaging::keysStillComing_data()
{
    // What happens after an open that read only the keys of its first pages, before any other
    // row was asked for; then the last row is read.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("last");  // 员工编号 of the last row, empty when it cannot be read
    QTest::addColumn<long>("error");    // raised reading the last row's 姓名
    QTest::newRow("nothing") << u"nothing"_s << ManyEmployees::number(Rows) << 0L;
    QTest::newRow("idle time") << u"idle"_s << ManyEmployees::number(Rows) << 0L;
    QTest::newRow("another connection inserts after the last")
        << u"other inserts"_s << ManyEmployees::number(Rows) << 0L;
    QTest::newRow("another connection deletes the last") << u"other deletes"_s << QString() << long(ErrRecordDeleted);
    QTest::newRow("the same connection deletes the last") << u"same deletes"_s << QString() << long(ErrRecordDeleted);
    QTest::newRow("the connection closes") << u"close"_s << QString() << long(ErrObjectClosed);
}

void tst_RecordsetPaging::keysStillComing()
{
    QFETCH(QString, situation);
    QFETCH(QString, last);
    QFETCH(long, error);
    ManyEmployees c;
    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 员工编号"_s, c.conn);
    QCOMPARE(rs.recordCount(), Rows);
    const Bookmark first = rs.bookmark();
    const int number = rs.fieldIndex(u"员工编号"_s);

    const QString lastNumber = ManyEmployees::number(Rows);
    if (situation == u"idle") {
        QTest::qWait(50);
    } else if (situation == u"other inserts" || situation == u"other deletes") {
        // The write is not held up by the keys still to be read.
        Connection other;
        other.open(c.store.connectionString);
        if (!onServer())
            other.execute(u"PRAGMA busy_timeout = 0"_s);
        if (situation == u"other inserts")
            QCOMPARE(other.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E99999', 1, '新人')"_s), 1);
        else
            QCOMPARE(other.execute(u"delete from 员工详细资料 where 员工编号 = ?"_s, {lastNumber}), 1);
    } else if (situation == u"same deletes") {
        QCOMPARE(c.conn.execute(u"delete from 员工详细资料 where 员工编号 = ?"_s, {lastNumber}), 1);
    } else if (situation == u"close") {
        c.conn.close();
    }

    // The rows are those of the open: as many, in the same places, under the same bookmarks.
    QCOMPARE(rs.recordCount(), Rows);
    rs.moveLast();
    QCOMPARE(rs.absolutePosition(), Rows);
    const Bookmark end = rs.bookmark();
    QCOMPARE(end, first + Rows - 1);
    rs.setBookmark(first);
    QCOMPARE(rs.absolutePosition(), 1);
    rs.setBookmark(end);
    QCOMPARE(errorOf([&] { rs[u"姓名"_s].value(); }), error);
    if (situation == u"close") {
        // The keys were all read before the connection went; the rows' pages cannot be now.
        QCOMPARE(errorOf([&] { rs.textAt(Rows - 2, number); }), long(ErrObjectClosed));
    } else {
        QCOMPARE(rs.textAt(Rows - 1, number), last);
        QCOMPARE(rs.textAt(Rows - 2, number), ManyEmployees::number(Rows - 1));
    }
    rs.moveNext();
    QVERIFY(rs.eof());
    QCOMPARE(rs.absolutePosition(), int(PosEOF));
}

void tst_RecordsetPaging::keysThatCannotNameRows_data()
{
    // Keys from a unique column whose later rows share a key or have none: the rows are then
    // copied, whether the first page or the last row is asked for first.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("withoutNumbers"); // the last employees by name have no number
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("middle");
    QTest::addColumn<QStringList>("rows"); // 员工编号/second column of rows 0, 1, middle and the last
    const QString twice = u"select e.员工编号, d.隶属部门 from 员工详细资料 as e inner join 隶属部门 as d on d.id <= 2 "
                          "order by d.id, e.员工编号"_s;
    const QStringList twiceRows{u"E00001/部门0001"_s, u"E00002/部门0001"_s, u"E00001/部门0002"_s,
                                ManyEmployees::number(Rows) + u"/部门0002"_s};
    QTest::newRow("shared, first page first") << twice << false << false << 2 * Rows << Rows << twiceRows;
    QTest::newRow("shared, last row first") << twice << false << true << 2 * Rows << Rows << twiceRows;
    const QString nulls = u"select 员工编号, 姓名 from 员工详细资料 order by 姓名"_s;
    const QStringList nullRows{u"E00001/员工1"_s, u"E00010/员工10"_s, u"E00100/员工100"_s, u"/员工999"_s};
    QTest::newRow("none, first page first") << nulls << true << false << Rows << 2 << nullRows;
    QTest::newRow("none, last row first") << nulls << true << true << Rows << 2 << nullRows;
}

void tst_RecordsetPaging::keysThatCannotNameRows()
{
    QFETCH(QString, sql);
    QFETCH(bool, withoutNumbers);
    QFETCH(bool, lastFirst);
    QFETCH(int, count);
    QFETCH(int, middle);
    QFETCH(QStringList, rows);
    ManyEmployees c;
    if (withoutNumbers) // 员工99 and 员工990...员工999: after the first pages
        c.conn.execute(u"update 员工详细资料 set 员工编号 = NULL where 姓名 >= '员工99'"_s);
    Recordset rs;
    rs.open(sql, c.conn);
    QCOMPARE(rs.recordCount(), count);
    const auto shown = [&rs](int row) { return rs.textAt(row, 0) + u'/' + rs.textAt(row, 1); };
    const QString last = lastFirst ? shown(count - 1) : QString();
    QStringList seen{shown(0), shown(1), shown(middle)};
    seen << (lastFirst ? last : shown(count - 1));
    QCOMPARE(seen, rows);
    rs.moveLast();
    QCOMPARE(rs.absolutePosition(), count);
    QCOMPARE(rs.recordCount(), count);
}

void tst_RecordsetPaging::limitedAndItsEnds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first"); // 隶属部门 of the first and the last row
    QTest::addColumn<QString>("last");
    QTest::newRow("LIMIT below the rows") << u"select * from 隶属部门 order by 隶属部门 desc limit 1500"_s << 1500
                                          << ManyDepartments::name(3000) << ManyDepartments::name(1501);
    QTest::newRow("LIMIT and OFFSET") << u"select * from 隶属部门 order by id limit 1500 offset 1000"_s << 1500
                                      << ManyDepartments::name(1001) << ManyDepartments::name(2500);
    QTest::newRow("LIMIT above the rows") << u"select * from 隶属部门 order by id LIMIT 5000"_s << Rows
                                          << ManyDepartments::name(1) << ManyDepartments::name(Rows);
    QTest::newRow("no LIMIT") << u"select * from 隶属部门 order by id"_s << Rows << ManyDepartments::name(1)
                              << ManyDepartments::name(Rows);
}

void tst_RecordsetPaging::limitedAndItsEnds()
{
    QFETCH(QString, sql);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    ManyDepartments c;
    Recordset rs;
    rs.open(sql, c.conn);
    // Right after the open, while the keys may still be coming: the count the statement gives,
    // and a mark one past the last row names no row.
    QCOMPARE(rs.recordCount(), count);
    const Bookmark mark = rs.bookmark();
    QCOMPARE(errorOf([&] { rs.setBookmark(mark + count); }), long(ErrInvalidArgument));
    QCOMPARE(errorOf([&] { rs.setBookmark(mark - 1); }), long(ErrInvalidArgument));
    QCOMPARE(rs[u"隶属部门"_s].text(), first);
    rs.setBookmark(mark + count - 1);
    QCOMPARE(rs[u"隶属部门"_s].text(), last);
    QCOMPARE(rs.absolutePosition(), count);

    walkToTheEnd(rs);
    QCOMPARE(rs.recordCount(), count);
    rs.moveLast();
    QCOMPARE(rs[u"隶属部门"_s].text(), last);
    QCOMPARE(errorOf([&] { rs.setBookmark(rs.bookmark() + 1); }), long(ErrInvalidArgument));
    QCOMPARE(rs[u"隶属部门"_s].text(), last);
}

HV_TEST_MAIN(tst_RecordsetPaging)
#include "tst_RecordsetPaging.moc"
