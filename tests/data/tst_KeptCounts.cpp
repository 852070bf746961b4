#include "support/EngineStore.h"
#include "support/TestMain.h"

#include "copy/DataCopy.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"
#include "data/server/PgSession.h"
#include "data/server/ServerHandle.h"
#include "data/server/ServerSchemaParts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

/// Employees whose values try the edges of a short search: ASCII case, CJK, digits, values
/// holding the wildcards, NULLs, a row without a number.
const QList<QVariantList> Employees = {
    {u"E01"_s, 1, u"王小明"_s, u"110101199001011234"_s, u"13800138000"_s},
    {u"e02"_s, 1, u"Élodie"_s, u"11010119900101123X"_s, QVariant()},
    {u"E03"_s, 2, u"王五"_s, u"11010119900101123x"_s, u"010-6275%"_s},
    {u"X04"_s, 2, u"ab_c"_s, QVariant(), u"1_3"_s},
    {u"E05"_s, 3, QVariant(), u"220101"_s, u"139"_s},
    {QVariant(), 1, u"王明"_s, u"330101"_s, u"13"_s},
    {u"E07"_s, 9, u"王外"_s, u"9"_s, u"9"_s}, // a department that does not exist: not in the view
    {u"E08"_s, QVariant(), u"王无"_s, u"8"_s, u"8"_s},
};

/// The departments 1 to 3 and the employees on the engine of the case (those of a department
/// that does not exist, or of none, with orphans).
struct KeptFile {
    EngineStore store;
    Connection conn;
    explicit KeptFile(bool orphans = false)
    {
        conn.open(store.connectionString);
        for (int id = 1; id <= 3; ++id)
            conn.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 层次) values (?, ?, '', 1)"_s,
                         {id, id == 3 ? u"销售部"_s : u"部%1"_s.arg(id)});
        for (const QVariantList &e : Employees)
            if (orphans || (e.at(1).isValid() && e.at(1).toInt() != 9))
                add(conn, e);
    }
    static void add(Connection &c, const QVariantList &employee)
    {
        c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s, employee);
    }
    sqlite3 *db() const { return Engine::liveDb(conn.handle()); }
    PGconn *server() const { return ServerHandle::sessionOf(conn.handle().get())->conn(); }
    /// The numbers of the view's rows that pass clause, sorted here (the engines place NULL apart).
    QStringList numbers(const QString &clause, const QVariantList &params)
    {
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 where "_s + clause, conn, CursorType::Static, LockType::ReadOnly, params);
        QStringList out;
        for (; !rs.eof(); rs.moveNext())
            out << (rs.field(0).value().isNull() ? u"NULL"_s : rs.field(0).text());
        std::sort(out.begin(), out.end());
        return out;
    }
    qint64 scalar(const QString &sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(sql, conn, CursorType::ForwardOnly, LockType::ReadOnly, params);
        return rs.field(0).value().toLongLong();
    }
    /// The kept counts by department name against the view's grouped count.
    void checkHeads() { checkHeads(conn); }
    static void checkHeads(Connection &c)
    {
        const std::optional<DepartmentHeads> kept = c.keptHeads();
        QVERIFY(kept);
        Recordset rs;
        rs.open(u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门"_s, c, CursorType::ForwardOnly,
                LockType::ReadOnly);
        QHash<QString, qint64> counted;
        qint64 total = 0;
        for (; !rs.eof(); rs.moveNext()) {
            counted.insert(rs.field(0).text(), rs.field(1).value().toLongLong());
            total += rs.field(1).value().toLongLong();
        }
        QHash<QString, qint64> nonZero;
        for (auto it = kept->byName.cbegin(); it != kept->byName.cend(); ++it)
            if (it.value() != 0)
                nonZero.insert(it.key(), it.value());
        QCOMPARE(nonZero, counted);
        QCOMPARE(kept->total, total);
        if (onServer())
            QVERIFY(ServerSchema::verifyKept(ServerHandle::sessionOf(c.handle().get())->conn()));
        else
            QVERIFY(KeptCounts::agrees(Engine::liveDb(c.handle())));
    }
};

} // namespace

class tst_KeptCounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { engineRows(); }
    void init()
    {
        SKIP_WITHOUT_SERVER();
        const QByteArray test = QTest::currentTestFunction();
        if (test == "numbersOfDigitsAndCapitalsSortPlainly")
            FILE_ONLY("the server orders the list through its pinyin index");
        if (test == "rarePiecesGoThroughTheTrigramIndex" || test == "nameListTakesItsKeysFromTheKeptTable"
            || test == "bulkAddCountsAsTheTrigger")
            FILE_ONLY("about the file's kept tables and trigram index");
        if (test == "twoClerksAtOnceKeepTheCounts" && !onServer())
            QSKIP("the file takes one writer at a time");
        if (test == "copyToTheServerCountsTheRows" && !onServer())
            QSKIP("about the copy to a server");
    }
    void shortSearchFindsTheScansRows_data();
    void shortSearchFindsTheScansRows();
    void rarePiecesGoThroughTheTrigramIndex_data();
    void rarePiecesGoThroughTheTrigramIndex();
    void employeesOutsideTheViewAreNotCounted();
    void writesKeepTheCounts();
    void bulkAddKeepsTheCounts();
    void bulkAddCountsAsTheTrigger_data();
    void bulkAddCountsAsTheTrigger();
    void disagreeingCountsAreRebuilt();
    void numbersOfDigitsAndCapitalsSortPlainly();
    void twoClerksAtOnceKeepTheCounts();
    void copyToTheServerCountsTheRows();
    void nameListTakesItsKeysFromTheKeptTable();
};

void tst_KeptCounts::shortSearchFindsTheScansRows_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("countKept"); // the file reads the count from its kept table
    QTest::addColumn<QStringList>("serverRows"); // where the server's LIKE finds others

    // The server's LIKE ignores the case of every letter, the file's that of ASCII letters only.
    const auto row = [](const char *name, const QString &column, const QString &typed, const QStringList &rows,
                        bool countKept, const std::optional<QStringList> &serverRows = {}) {
        QTest::newRow(name) << column << typed << rows << countKept << serverRows.value_or(rows);
    };
    row("CJK, one character", u"姓名"_s, u"王"_s, {u"E01"_s, u"E03"_s, u"NULL"_s}, true);
    row("CJK, two", u"姓名"_s, u"王五"_s, {u"E03"_s}, true);
    row("letter outside ASCII, lower case", u"姓名"_s, u"é"_s, {}, true, QStringList{u"e02"_s});
    row("letter outside ASCII, upper case", u"姓名"_s, u"ÉL"_s, {u"e02"_s}, true);
    row("ASCII case ignored", u"姓名"_s, u"AB"_s, {u"X04"_s}, true);
    row("underscore typed, a wildcard", u"姓名"_s, u"b_"_s, {u"X04"_s}, false);
    row("percent between pieces", u"姓名"_s, u"王%明"_s, {u"E01"_s, u"NULL"_s}, false);
    row("underscore between pieces", u"姓名"_s, u"王_明"_s, {u"E01"_s}, false);
    row("number, letter case", u"员工编号"_s, u"e0"_s, {u"E01"_s, u"E03"_s, u"E05"_s, u"e02"_s}, true);
    row("number, one digit", u"员工编号"_s, u"4"_s, {u"X04"_s}, true);
    row("ID card, x either case", u"身份证号"_s, u"3x"_s, {u"E03"_s, u"e02"_s}, true);
    row("ID card, digits", u"身份证号"_s, u"01"_s, {u"E01"_s, u"E03"_s, u"E05"_s, u"NULL"_s, u"e02"_s}, true);
    row("ID card, held by nobody", u"身份证号"_s, u"77"_s, {}, true);
    row("telephone, percent in the value", u"联系电话"_s, u"5%"_s, {u"E03"_s}, false);
    row("telephone, underscore matches one", u"联系电话"_s, u"1_"_s,
        {u"E01"_s, u"E03"_s, u"E05"_s, u"NULL"_s, u"X04"_s}, false);
    row("telephone, NULLs left out", u"联系电话"_s, u"13"_s, {u"E01"_s, u"E05"_s, u"NULL"_s}, true);
    row("telephone, backslash is no escape", u"联系电话"_s, u"\\_"_s, {}, true);
}

void tst_KeptCounts::shortSearchFindsTheScansRows()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(bool, countKept);
    QFETCH(QStringList, serverRows);
    if (onServer())
        rows = serverRows;
    KeptFile f;
    // With an employee without a number, then with every employee numbered (where a name search
    // without wildcards is the file's kept table's alone).
    for (const bool numbered : {false, true}) {
        if (numbered) {
            f.conn.execute(u"delete from 员工详细资料 where 员工编号 is null"_s);
            rows.removeAll(u"NULL"_s);
        }
        const QVariantList pattern = {u'%' + typed + u'%'};
        const QString scanned = quoteIdentifier(column) + u" like ?"_s;
        QCOMPARE(f.numbers(scanned, pattern), rows);

        // The server's index takes wildcards on all four columns; the file serves what its kept
        // tables or its trigram index can, and leaves the rest to the scan.
        const std::optional<IndexedCondition> condition = f.conn.indexedContains(column, typed);
        QVERIFY(!onServer() || condition.has_value());
        if (!condition)
            continue;
        QCOMPARE(f.numbers(condition->clause, condition->params), rows);
        if (onServer())
            continue;
        const std::optional<qint64> kept =
            KeptCounts::countOf(f.db(), "from v员工详细资料 where " + condition->clause.toUtf8(), condition->params);
        QCOMPARE(kept.has_value(), countKept);
        if (kept)
            QCOMPARE(*kept, qint64(rows.size()));
    }
}

void tst_KeptCounts::rarePiecesGoThroughTheTrigramIndex_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("extra"); // the column's values of more employees, split at |
    QTest::addColumn<QString>("route"); // index: its candidates; none: nothing read; scan: every row
    QTest::addColumn<int>("found");
    QTest::newRow("telephone, rare pair") << u"联系电话"_s << u"-6"_s << QString() << u"index"_s << 2;
    QTest::newRow("telephone, rare pair also a value of two") << u"联系电话"_s << u"-6"_s << u"-6"_s << u"scan"_s << 3;
    QTest::newRow("telephone, rare character") << u"联系电话"_s << u"-"_s << u"x-"_s << u"scan"_s << 4;
    QTest::newRow("telephone, rare character in longer values") << u"联系电话"_s << u"-"_s << u"x-1"_s << u"index"_s << 4;
    QTest::newRow("telephone, rare character at either end") << u"联系电话"_s << u"-"_s << u"-12|34-"_s << u"index"_s << 5;
    QTest::newRow("telephone, underscore after a rare piece") << u"联系电话"_s << u"-_2"_s << QString() << u"index"_s << 2;
    QTest::newRow("telephone, percent before a piece held by nobody") << u"联系电话"_s << u"1%Q"_s << QString() << u"none"_s << 0;
    QTest::newRow("telephone, common pieces") << u"联系电话"_s << u"0_8"_s << QString() << u"scan"_s << 199;
    QTest::newRow("ID card, rare letter either case") << u"身份证号"_s << u"X"_s << QString() << u"index"_s << 2;
    QTest::newRow("ID card, rare pair with a wildcard") << u"身份证号"_s << u"%3x"_s << u"A3X9"_s << u"index"_s << 3;
    QTest::newRow("number, underscore, rare letter") << u"员工编号"_s << u"x_4"_s << QString() << u"index"_s << 1;
    QTest::newRow("name, rarest piece first") << u"姓名"_s << u"王%b"_s << u"王Ab"_s << u"scan"_s << 1;
}

void tst_KeptCounts::rarePiecesGoThroughTheTrigramIndex()
{
    // Among 1,000 employees with common values a piece held by a few is looked for through the
    // trigram index, unless someone holds it in a value too short for a trigram; with an employee
    // without a number, then with every employee numbered.
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, extra);
    QFETCH(QString, route);
    QFETCH(int, found);
    KeptFile f;
    {
        Transaction t(f.conn);
        const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s;
        for (int i = 0; i < 1000; ++i)
            f.conn.execute(insert, {u"R%1"_s.arg(i, 3, 10, QChar(u'0')), 1 + i % 3, u"张%1"_s.arg(i),
                                    u"1101011990%1"_s.arg(i, 8, 10, QChar(u'0')), u"138%1"_s.arg(i, 8, 10, QChar(u'0'))});
        f.conn.execute(insert, {u"S01"_s, 1, u"李"_s, u"1"_s, u"010-62751234"_s});
        f.conn.execute(insert, {u"S02"_s, 2, u"李"_s, u"2"_s, u"0571-8888"_s});
        const QStringList extras = extra.split(u'|', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < extras.size(); ++i)
            f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, %1) values (?, 3, ?)"_s.arg(quoteIdentifier(column)),
                           {u"T0%1"_s.arg(i), extras.at(i)});
        t.commit();
    }
    for (const bool numbered : {false, true}) {
        if (numbered)
            f.conn.execute(u"delete from 员工详细资料 where 员工编号 is null"_s);
        const QStringList scanned = f.numbers(quoteIdentifier(column) + u" like ?"_s, {u'%' + typed + u'%'});
        QCOMPARE(scanned.size(), found);
        const std::optional<IndexedCondition> condition = f.conn.indexedContains(column, typed);
        if (route == u"scan") {
            QVERIFY(!condition || !condition->clause.contains(u" match "_s));
        } else {
            QVERIFY(condition);
            QCOMPARE(condition->clause.contains(u" match "_s), route == u"index");
            QCOMPARE(condition->clause.endsWith(u" and 0"_s), route == u"none");
        }
        if (condition)
            QCOMPARE(f.numbers(condition->clause, condition->params), scanned);
        found -= int(scanned.contains(u"NULL"_s));
    }
}

void tst_KeptCounts::employeesOutsideTheViewAreNotCounted()
{
    // An employee of a department that does not exist, or of none, is not in the view: the kept
    // totals leave them out, and a short count kept for every employee is not used.
    KeptFile f(true);
    f.checkHeads();
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QVERIFY(condition);
    QCOMPARE(f.numbers(condition->clause, condition->params), (QStringList{u"E01"_s, u"E03"_s, u"NULL"_s}));
    if (onServer())
        return;
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料", {}), std::optional<qint64>(6));
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where " + condition->clause.toUtf8(), condition->params),
             std::nullopt);
}

void tst_KeptCounts::writesKeepTheCounts()
{
    KeptFile f(true);
    f.checkHeads();
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 3 where 员工编号 = 'E01'"_s);
    f.conn.execute(u"update 员工详细资料 set 姓名 = '李王', 联系电话 = '777' where 员工编号 = 'E03'"_s);
    f.conn.execute(u"update 员工详细资料 set 员工编号 = 'E99' where 员工编号 = 'X04'"_s);
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 1 where 员工编号 = 'E05'"_s);
    // Into a department and out of one that does not exist, and from none.
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 9 where 员工编号 = 'E99'"_s);
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 2 where 员工编号 = 'E07'"_s);
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 3 where 员工编号 = 'E08'"_s);
    f.conn.execute(u"delete from 员工详细资料 where 员工编号 = 'e02'"_s);
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E10', 2, '王')"_s);
    f.checkHeads();
    // Several rows in one statement, and a transaction taken back.
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 2 where 隶属部门 = 1"_s);
    {
        Transaction t(f.conn);
        f.conn.execute(u"delete from 员工详细资料 where 隶属部门 = 2"_s);
        f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E11', 1, '赵')"_s);
    }
    f.checkHeads();
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QCOMPARE(f.numbers(condition->clause, condition->params),
             (QStringList{u"E01"_s, u"E03"_s, u"E07"_s, u"E08"_s, u"E10"_s, u"NULL"_s}));
    const std::optional<IndexedCondition> telephone = f.conn.indexedContains(u"联系电话"_s, u"77"_s);
    QVERIFY(telephone);
    QCOMPARE(f.numbers(telephone->clause, telephone->params), QStringList{u"E03"_s});
    if (onServer())
        return;
    // The file's short counts are read while every employee is in the view.
    f.conn.execute(u"delete from 员工详细资料 where 隶属部门 is null or 隶属部门 = 9"_s);
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where \"联系电话\" like ?", {u"%77%"_s}),
             std::optional<qint64>(1));
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where \"员工编号\" like ?", {u"%99%"_s}),
             std::optional<qint64>(0));
}

void tst_KeptCounts::bulkAddKeepsTheCounts()
{
    // Rows added in bulk are counted in one pass at the end on the file, as the trigger counts
    // them one by one (the server's triggers stay on).
    KeptFile f;
    {
        Transaction t(f.conn);
        f.conn.beginBulkAdd();
        // The file takes a name of any length; past 4,000 characters it stops keeping the short counts.
        const QString longName = onServer() ? QString(20, u'长') : QString(4001, u'长');
        const QVariantList rows[] = {
            {u"E20"_s, 1, u"王王"_s, u"11010119900101123X"_s, u"010"_s},
            {u"e21"_s, 3, u"Élodie王"_s, QVariant(), u"1_3"_s},
            {u"E22"_s, 2, longName, u"长长"_s, QVariant()},
            {u"E23"_s, QVariant(), u"王无"_s, u"8"_s, u"8"_s},
            {QVariant(), 2, u"李"_s, u"9"_s, u"9"_s},
        };
        for (const QVariantList &row : rows)
            KeptFile::add(f.conn, row);
        f.conn.endBulkAdd();
        t.commit();
    }
    f.checkHeads();
    if (!onServer())
        QVERIFY(KeptCounts::isPresent(f.db()));
    // The trigger is back: a row added alone afterwards is counted too.
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E30', 1, '王')"_s);
    f.checkHeads();
    // The file's name counts stop at the long name; the server's index takes it.
    const QStringList named = {u"E01"_s, u"E03"_s, u"E20"_s, u"E30"_s, u"NULL"_s, u"e21"_s};
    QCOMPARE(f.numbers(u"姓名 like '%王%'"_s, {}), named);
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QCOMPARE(condition.has_value(), onServer());
    if (condition)
        QCOMPARE(f.numbers(condition->clause, condition->params), named);

    // A bulk add rolled back leaves the counts and the trigger as they were.
    {
        Transaction t(f.conn);
        f.conn.beginBulkAdd();
        f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E40', 2, '赵')"_s);
    }
    if (!onServer())
        QVERIFY(KeptCounts::isPresent(f.db()));
    f.checkHeads();
}

void tst_KeptCounts::bulkAddCountsAsTheTrigger_data()
{
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<bool>("withoutIndex");
    const QString nul = u"A"_s + QChar(u'\0') + u"B"_s;
    const QList<QVariantList> texts{
        {u"Ab9"_s, 1, u"ÉLODIE Dupont"_s, u"11010119900101123X"_s, u"(010) 6275"_s},
        {u"AB10"_s, 2, u"𠀀王𠀁"_s, u"𠀀"_s, u""_s},
        {u"ab11"_s, 3, u"王王王"_s, nul, u"13800138000"_s},
        {u"Z12"_s, 1, QString(4002, u'长') + u"X"_s, QString(3999, u'1') + u"Ab"_s, QString(4001, u'z')},
        {QVariant(), 2, u"无号"_s, u"1"_s, u"2"_s},
        {u"Q13"_s, QVariant(), QVariant(), QVariant(), QVariant()},
    };
    QTest::newRow("texts") << texts << false;
    // The counts are set aside and caught up on even when the search index is not there.
    QTest::newRow("texts, a file without the search index") << texts << true;
    // Bytes are counted by the statements themselves.
    QTest::newRow("a value held as bytes") << QList<QVariantList>{
        {u"B14"_s, 1, u"王明"_s, QByteArray("\x01\xFF" "ab", 4), u"139"_s},
        {u"B15"_s, 2, u"李明"_s, u"5"_s, u"6"_s},
    } << false;
}

void tst_KeptCounts::bulkAddCountsAsTheTrigger()
{
    // The same rows added in bulk and one by one leave the kept tables exactly alike.
    QFETCH(QList<QVariantList>, rows);
    QFETCH(bool, withoutIndex);
    KeptFile bulk, single;
    if (withoutIndex) {
        for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
            bulk.conn.execute(u"drop trigger "_s + trigger);
        bulk.conn.execute(u"drop table 员工全文索引"_s);
    }
    {
        Transaction t(bulk.conn);
        bulk.conn.beginBulkAdd();
        for (const QVariantList &row : rows)
            bulk.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s, row);
        t.commit();
    }
    for (const QVariantList &row : rows)
        single.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s, row);
    const auto dump = [](KeptFile &f, const QString &sql) {
        Recordset rs;
        rs.open(sql, f.conn, CursorType::ForwardOnly, LockType::ReadOnly);
        QStringList out;
        for (; !rs.eof(); rs.moveNext()) {
            QStringList fields;
            for (int i = 0; i < rs.fieldCount(); ++i)
                fields << QString::fromLatin1(rs.field(i).value().toByteArray().toHex());
            out << fields.join(u' ');
        }
        return out;
    };
    for (const QString &sql : {u"select 部门, 人数 from 部门人数 order by 1"_s,
                               u"select cast(列 as blob), cast(词 as blob), 人数 from 短词计数 order by 1, 2"_s,
                               u"select cast(词 as blob), cast(员工编号 as blob) from 姓名短词 order by 1, 2"_s}) {
        const QStringList expected = dump(single, sql);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(dump(bulk, sql), expected);
    }
    QVERIFY(KeptCounts::agrees(bulk.db()));
}

void tst_KeptCounts::disagreeingCountsAreRebuilt()
{
    // Data another program wrote past the triggers: the check finds it, a rebuild mends it.
    KeptFile f;
    if (onServer()) {
        f.conn.execute(u"insert into hv_dept_heads (部门, 人数) values (1, 5)"_s);
        f.conn.execute(u"insert into hv_dept_heads (部门, 人数) values (NULL, 1)"_s);
        QVERIFY(!ServerSchema::verifyKept(f.server()));
        f.checkHeads();
        // A table emptied at once passes the row triggers by.
        f.conn.execute(u"truncate 员工详细资料"_s);
        f.checkHeads();
        QCOMPARE(f.conn.keptHeads()->total, qint64(0));
        return;
    }
    f.conn.execute(u"update 部门人数 set 人数 = 人数 + 5 where 部门 = 1"_s);
    f.conn.execute(u"delete from 姓名短词 where 员工编号 = 'E01'"_s);
    QVERIFY(!KeptCounts::agrees(f.db()));
    QVERIFY(KeptCounts::ensure(f.db(), true));
    f.checkHeads();
    QCOMPARE(f.scalar(u"select count(*) from 姓名短词 where 员工编号 = 'E01'"_s), qint64(5));
}

void tst_KeptCounts::numbersOfDigitsAndCapitalsSortPlainly()
{
    // Numbers of digits and capital letters come in the same order by pinyin as by their bytes,
    // so the list may take them from the number's index; one other number turns that off.
    KeptFile f;
    f.conn.execute(u"delete from 员工详细资料"_s);
    const QStringList numbers = {u"E10"_s, u"E9"_s, u"E010"_s, u"1"_s, u"A"_s, u"Z9"_s, u""_s, u"0A"_s,
                                 u"AA"_s, u"A0"_s, u"9Z"_s, u"E1"_s, u"E100"_s, u"10"_s, u"09"_s};
    for (const QString &number : numbers)
        f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门) values (?, 1)"_s, {number});
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门) values (NULL, 1)"_s);
    const auto order = [&](const QString &term) {
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 order by "_s + term, f.conn, CursorType::Static, LockType::ReadOnly);
        QStringList out;
        for (; !rs.eof(); rs.moveNext())
            out << (rs.field(0).value().isNull() ? u"NULL"_s : rs.field(0).text());
        return out;
    };
    QCOMPARE(order(u"员工编号"_s), order(u"员工编号 collate pinyin"_s));
    QVERIFY(f.conn.plainOrderIsPinyin(u"员工编号"_s));
    QVERIFY(!f.conn.plainOrderIsPinyin(u"姓名"_s));
    for (const QString &other : {u"e1"_s, u"E-1"_s, u"E_1"_s, u"编1"_s}) {
        f.conn.execute(u"update 员工详细资料 set 员工编号 = ? where 员工编号 = 'E1'"_s, {other});
        QVERIFY2(!f.conn.plainOrderIsPinyin(u"员工编号"_s), qPrintable(other));
        f.conn.execute(u"update 员工详细资料 set 员工编号 = 'E1' where 员工编号 = ?"_s, {other});
    }
    QVERIFY(f.conn.plainOrderIsPinyin(u"员工编号"_s));
    QVERIFY(KeptCounts::agrees(f.db()));
}

void tst_KeptCounts::twoClerksAtOnceKeepTheCounts()
{
    // Two sessions add, move and delete employees of the same departments in transactions open
    // side by side, in opposite orders: neither waits for the other (a wait would run into the
    // statement timeout), and the counts end right whichever commits or rolls back.
    KeptFile f;
    Connection other;
    other.open(f.store.connectionString);
    for (Connection *c : {&f.conn, &other})
        c->execute(u"select set_config('statement_timeout', '5000', false)"_s);
    const ServerConnect::Handle third = ServerConnect::open(Connection::serverInfo(f.store.connectionString));
    for (const bool keepOther : {true, false}) {
        f.conn.beginTrans();
        other.beginTrans();
        f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 1, '甲')"_s, {u"A%1"_s.arg(keepOther)});
        other.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 2, '乙')"_s, {u"B%1"_s.arg(keepOther)});
        f.conn.execute(u"update 员工详细资料 set 隶属部门 = 2 where 员工编号 = ?"_s, {u"A%1"_s.arg(keepOther)});
        other.execute(u"update 员工详细资料 set 隶属部门 = 1 where 员工编号 = ?"_s, {u"B%1"_s.arg(keepOther)});
        other.execute(u"update 员工详细资料 set 隶属部门 = 3 where 员工编号 = 'E01'"_s);
        f.conn.execute(u"delete from 员工详细资料 where 员工编号 = ?"_s, {keepOther ? u"E03"_s : u"E05"_s});
        // A fold meanwhile takes in what is committed and leaves the rest.
        ServerConnect::exec(third.get(), "SELECT hv_dept_heads_fold()");
        f.conn.commitTrans();
        if (keepOther)
            other.commitTrans();
        else
            other.rollbackTrans();
        f.checkHeads();
        KeptFile::checkHeads(other);
    }
    QCOMPARE(f.scalar(u"select count(*) from 员工详细资料 where 员工编号 = 'E01' and 隶属部门 = 3"_s), qint64(1));

    // Many changes are folded at the next read outside a transaction, into a row per department.
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门) select 'G' || g, 1 + g % 3 from generate_series(1, 1200) as g"_s);
    f.checkHeads();
    QVERIFY(f.scalar(u"select count(*) from hv_dept_heads"_s) <= 4);
    f.checkHeads();
}

void tst_KeptCounts::copyToTheServerCountsTheRows()
{
    // A copy (or a restore) brings the rows without the triggers: the counts are made from them.
    TestProgramDir dir;
    {
        Connection file;
        file.open(dir.connectionString());
        file.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 层次) values (1, '部1', '', 1), (2, '部2', '', 1)"_s);
        for (const QVariantList &e : Employees)
            KeptFile::add(file, e);
    }
    const QString conninfo = TestServer::freshDatabase(u"hv_kept_copy"_s);
    DataCopy::copy(DataCopy::Place::parse(dir.databasePath()), DataCopy::Place::parse(u"server:"_s + conninfo));
    Connection copied;
    copied.open(u"Server="_s + Connection::quoteValue(conninfo) + u';');
    QCOMPARE(copied.keptHeads()->total, qint64(5));
    KeptFile::checkHeads(copied);

    // In place of the rows there (a restore), with counts that had gone wrong.
    copied.execute(u"insert into hv_dept_heads (部门, 人数) values (1, 7)"_s);
    DataCopy::Options replace;
    replace.replace = true;
    DataCopy::copy(DataCopy::Place::parse(dir.databasePath()), DataCopy::Place::parse(u"server:"_s + conninfo), replace);
    KeptFile::checkHeads(copied);
    QCOMPARE(copied.keptHeads()->byName.value(u"部1"_s), qint64(3));
}

void tst_KeptCounts::nameListTakesItsKeysFromTheKeptTable()
{
    // More employees than the keys read at the open, numbered out of the order they were added
    // in: the list of a short name search takes its keys from the kept table and its rows through
    // pages, exactly as the scan lists them; with someone outside the view, from the employees.
    KeptFile f;
    f.conn.execute(u"delete from 员工详细资料 where 员工编号 is null"_s);
    {
        Transaction t(f.conn);
        for (int i = 0; i < 3000; ++i) {
            const int n = (i * 7919) % 3000;
            f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, ?, ?)"_s,
                           {u"N%1"_s.arg(n, 4, 10, QChar(u'0')), 1 + n % 3, (n % 3 ? u"王%1"_s : u"李%1"_s).arg(n)});
        }
        t.commit();
    }
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QVERIFY(condition);
    const QString from = u"from v员工详细资料 where %1 order by \"员工编号\""_s;
    const auto list = [&](const QString &clause, const QVariantList &params) {
        Recordset rs;
        rs.open(u"select 员工编号,隶属部门,姓名 "_s + from.arg(clause), f.conn, CursorType::Dynamic,
                LockType::Pessimistic, params);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext())
            rows << rs.field(0).text() + u'|' + rs.field(1).text() + u'|' + rs.field(2).text();
        rows << QString::number(rs.recordCount());
        return rows;
    };
    const QStringList scanned = list(u"姓名 like ?"_s, {u"%王%"_s});
    QCOMPARE(scanned.size(), 2000 + 2 + 1);
    for (const bool outsider : {false, true}) {
        if (outsider)
            f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('N0500A', 9, '王外')"_s);
        QCOMPARE(KeptCounts::keysetOf(f.db(), "\"员工编号\"", from.arg(condition->clause).toUtf8(), condition->params)
                     .has_value(),
                 !outsider);
        QCOMPARE(list(condition->clause, condition->params), scanned);
    }
}

HV_TEST_MAIN(tst_KeptCounts)
#include "tst_KeptCounts.moc"
