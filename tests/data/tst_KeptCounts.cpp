#include "support/TestMain.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"

#include <QTemporaryDir>
#include <QtTest>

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

struct KeptFile {
    QTemporaryDir dir;
    QString path = dir.filePath(u"Data.mdb"_s);
    Connection conn;
    explicit KeptFile(bool orphans = false)
    {
        Schema::createDatabase(path, u"pelko"_s);
        conn.open(u"Data Source="_s + path + u';');
        for (int id = 1; id <= 3; ++id)
            conn.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 层次) values (?, ?, '', 1)"_s,
                         {id, id == 3 ? u"销售部"_s : u"部%1"_s.arg(id)});
        for (const QVariantList &e : Employees)
            if (orphans || (e.at(1).isValid() && e.at(1).toInt() != 9))
                conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s, e);
    }
    sqlite3 *db() const { return Engine::liveDb(conn.handle()); }
    QStringList numbers(const QString &clause, const QVariantList &params)
    {
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 where "_s + clause + u" order by 员工编号"_s, conn,
                CursorType::Static, LockType::ReadOnly, params);
        QStringList out;
        for (; !rs.eof(); rs.moveNext())
            out << (rs.field(0).value().isNull() ? u"NULL"_s : rs.field(0).text());
        return out;
    }
    qint64 scalar(const QString &sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(sql, conn, CursorType::ForwardOnly, LockType::ReadOnly, params);
        return rs.field(0).value().toLongLong();
    }
    /// The kept counts by department name against the view's grouped count.
    void checkHeads()
    {
        const std::optional<DepartmentHeads> kept = conn.keptHeads();
        QVERIFY(kept);
        Recordset rs;
        rs.open(u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门"_s, conn, CursorType::ForwardOnly,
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
        QVERIFY(KeptCounts::agrees(db()));
    }
};

} // namespace

class tst_KeptCounts : public QObject {
    Q_OBJECT
private slots:
    void shortSearchFindsTheScansRows_data();
    void shortSearchFindsTheScansRows();
    void employeesOutsideTheViewAreNotCounted();
    void writesKeepTheCounts();
    void bulkAddKeepsTheCounts();
    void bulkAddCountsAsTheTrigger_data();
    void bulkAddCountsAsTheTrigger();
    void disagreeingCountsAreRebuilt();
    void numbersOfDigitsAndCapitalsSortPlainly();
};

void tst_KeptCounts::shortSearchFindsTheScansRows_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("countKept"); // the count is read from the kept table
    QTest::newRow("CJK, one character") << u"姓名"_s << u"王"_s << QStringList{u"NULL"_s, u"E01"_s, u"E03"_s} << true;
    QTest::newRow("CJK, two") << u"姓名"_s << u"王五"_s << QStringList{u"E03"_s} << true;
    QTest::newRow("letter outside ASCII keeps its case") << u"姓名"_s << u"é"_s << QStringList() << true;
    QTest::newRow("ASCII case ignored") << u"姓名"_s << u"AB"_s << QStringList{u"X04"_s} << true;
    QTest::newRow("underscore typed, a wildcard") << u"姓名"_s << u"b_"_s << QStringList{u"X04"_s} << false;
    QTest::newRow("percent between pieces") << u"姓名"_s << u"王%明"_s << QStringList{u"NULL"_s, u"E01"_s} << false;
    QTest::newRow("number, letter case") << u"员工编号"_s << u"e0"_s << QStringList{u"E01"_s, u"E03"_s, u"E05"_s, u"e02"_s}
                                          << true;
    QTest::newRow("number, one digit") << u"员工编号"_s << u"4"_s << QStringList{u"X04"_s} << true;
    QTest::newRow("ID card, x either case") << u"身份证号"_s << u"3x"_s << QStringList{u"E03"_s, u"e02"_s} << true;
    QTest::newRow("ID card, digits") << u"身份证号"_s << u"01"_s
                                     << QStringList{u"NULL"_s, u"E01"_s, u"E03"_s, u"E05"_s, u"e02"_s} << true;
    QTest::newRow("ID card, held by nobody") << u"身份证号"_s << u"77"_s << QStringList() << false;
    QTest::newRow("telephone, percent in the value") << u"联系电话"_s << u"5%"_s << QStringList{u"E03"_s} << false;
    QTest::newRow("telephone, underscore matches one") << u"联系电话"_s << u"1_"_s
                                                       << QStringList{u"NULL"_s, u"E01"_s, u"E03"_s, u"E05"_s, u"X04"_s} << false;
    QTest::newRow("telephone, NULLs left out") << u"联系电话"_s << u"13"_s
                                               << QStringList{u"NULL"_s, u"E01"_s, u"E05"_s} << true;
}

void tst_KeptCounts::shortSearchFindsTheScansRows()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(bool, countKept);
    KeptFile f;
    // With an employee without a number, then with every employee numbered (where a name search
    // without wildcards is the kept table's alone).
    for (const bool numbered : {false, true}) {
        if (numbered) {
            f.conn.execute(u"delete from 员工详细资料 where 员工编号 is null"_s);
            rows.removeAll(u"NULL"_s);
        }
        const QVariantList pattern = {u'%' + typed + u'%'};
        const QString scanned = quoteIdentifier(column) + u" like ?"_s;
        QCOMPARE(f.numbers(scanned, pattern), rows);

        // Wildcards on a column without the name's table are left to the scan.
        const std::optional<IndexedCondition> condition = f.conn.indexedContains(column, typed);
        QCOMPARE(condition.has_value(), column == u"姓名" || (!typed.contains(u'%') && !typed.contains(u'_')));
        if (!condition)
            continue;
        QCOMPARE(f.numbers(condition->clause, condition->params), rows);
        const std::optional<qint64> kept =
            KeptCounts::countOf(f.db(), "from v员工详细资料 where " + condition->clause.toUtf8(), condition->params);
        QCOMPARE(kept.has_value(), countKept);
        if (kept)
            QCOMPARE(*kept, qint64(rows.size()));
    }
}

void tst_KeptCounts::employeesOutsideTheViewAreNotCounted()
{
    // An employee of a department that does not exist, or of none, is not in the view: the kept
    // totals leave them out, and a short count kept for every employee is not used.
    KeptFile f(true);
    f.checkHeads();
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料", {}), std::optional<qint64>(6));
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QVERIFY(condition);
    QCOMPARE(f.numbers(condition->clause, condition->params), (QStringList{u"NULL"_s, u"E01"_s, u"E03"_s}));
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where " + condition->clause.toUtf8(), condition->params),
             std::nullopt);
}

void tst_KeptCounts::writesKeepTheCounts()
{
    KeptFile f;
    f.checkHeads();
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 3 where 员工编号 = 'E01'"_s);
    f.conn.execute(u"update 员工详细资料 set 姓名 = '李王', 联系电话 = '777' where 员工编号 = 'E03'"_s);
    f.conn.execute(u"update 员工详细资料 set 员工编号 = 'E99' where 员工编号 = 'X04'"_s);
    f.conn.execute(u"update 员工详细资料 set 隶属部门 = 1 where 员工编号 = 'E05'"_s);
    f.conn.execute(u"delete from 员工详细资料 where 员工编号 = 'e02'"_s);
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E10', 2, '王')"_s);
    f.checkHeads();
    const std::optional<IndexedCondition> condition = f.conn.indexedContains(u"姓名"_s, u"王"_s);
    QCOMPARE(f.numbers(condition->clause, condition->params),
             (QStringList{u"NULL"_s, u"E01"_s, u"E03"_s, u"E10"_s}));
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where \"联系电话\" like ?", {u"%77%"_s}),
             std::optional<qint64>(1));
    QCOMPARE(KeptCounts::countOf(f.db(), "from v员工详细资料 where \"员工编号\" like ?", {u"%99%"_s}),
             std::optional<qint64>(1));
}

void tst_KeptCounts::bulkAddKeepsTheCounts()
{
    // Rows added in bulk are counted in one pass at the end, as the trigger counts them one by one.
    KeptFile f;
    {
        Transaction t(f.conn);
        f.conn.beginBulkAdd();
        const QVariantList rows[] = {
            {u"E20"_s, 1, u"王王"_s, u"11010119900101123X"_s, u"010"_s},
            {u"e21"_s, 3, u"Élodie王"_s, QVariant(), u"1_3"_s},
            {u"E22"_s, 2, QString(4001, u'长'), u"长长"_s, QVariant()},
            {u"E23"_s, QVariant(), u"王无"_s, u"8"_s, u"8"_s},
            {QVariant(), 2, u"李"_s, u"9"_s, u"9"_s},
        };
        for (const QVariantList &row : rows)
            f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 联系电话) values (?, ?, ?, ?, ?)"_s, row);
        t.commit();
    }
    f.checkHeads();
    QVERIFY(KeptCounts::isPresent(f.db()));
    // The trigger is back: a row added alone afterwards is counted too.
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E30', 1, '王')"_s);
    f.checkHeads();

    // A bulk add rolled back leaves the counts and the trigger as they were.
    {
        Transaction t(f.conn);
        f.conn.beginBulkAdd();
        f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E40', 2, '赵')"_s);
    }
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
        {u"B14"_s, 1, u"王明"_s, QByteArray("\x01\xFFab", 4), u"139"_s},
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
    // A file another program wrote past the triggers: the check finds it, a rebuild mends it.
    KeptFile f;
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

HV_TEST_MAIN(tst_KeptCounts)
#include "tst_KeptCounts.moc"
