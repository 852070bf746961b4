/*
 * Checks that a contains search narrowed by the full-text index gives the same rows as a plain
 * LIKE scan, and that the index keeps up with the employee table. IndexedFile opens a store, fills
 * it with the employees singly or in bulk, and offers both routes: scan() builds the LIKE itself,
 * search() asks SearchIndex for a condition and falls back to scan() when it gets none. The tests
 * change, damage or rebuild the index and compare the routes with each other or with written-out
 * employee numbers. Closing and reopening the connection is the step that brings a missing or
 * outdated index back.
 */
#include "support/EngineStore.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/file/SearchIndex.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

/// Employees whose values try the edges of a contains search: letter case inside and outside
/// ASCII, wildcards and quotes in the values, supplementary-plane characters, NULLs.
const QList<QVariantList> Employees = {
    {u"E01"_s, u"王小明"_s, u"北京市海淀区中关村大街1号"_s, u"一九九八年进厂"_s},
    {u"E02"_s, u"Élodie Martin"_s, u"Rue de la Paix 10%"_s, QVariant()},
    {u"E03"_s, u"élodie dupont"_s, QVariant(), u"ÉLODIE 的简历"_s},
    {u"E04"_s, u"KELVIN Smith"_s, u"100_percent road"_s, QVariant()},
    {u"E05"_s, u"kelvin jones"_s, u"abc_def"_s, QVariant()},
    {u"E06"_s, u"王小明明"_s, QVariant(), QVariant()},
    {u"E07"_s, QVariant(), u"无名氏"_s, QVariant()},
    {u"E08"_s, u"ab%cd"_s, u"100Xpercent"_s, QVariant()},
    {u"E09"_s, u"Straße"_s, u"x a\"b y"_s, QVariant()},
    {u"E10"_s, u"𠀀𠀁𠀂"_s, QVariant(), QVariant()},
    {QVariant(), u"Anne Martin"_s, u"没有编号"_s, QVariant()},
    {u"E12"_s, QVariant(), u"海淀区 淀区中"_s, QVariant()},
};

/// The employees on the engine of the case; the file indexes them, the server has no such index
/// and every search there is the scan.
struct IndexedFile {
    // Declared before conn, so it is built first and destroyed last: the connection is gone before
    // the store it was opened on.
    EngineStore store;
    Connection conn;
    /// The employees from bulkFrom on are added in bulk, in one transaction, as an import adds them.
    explicit IndexedFile(qsizetype bulkFrom = Employees.size())
    {
        conn.open(store.connectionString);
        // The department has to be there first: add() puts each employee in department 1, and the
        // view shows that department's name, which one row of sameRowsAsTheScan searches for.
        conn.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (1, '销售部', '', '', 1)"_s);
        for (const QVariantList &e : Employees.mid(0, bulkFrom))
            add(e);
        // With nothing left for the bulk the fixture stops here, so a default IndexedFile has gone
        // through no bulk add at all.
        if (bulkFrom == Employees.size())
            return;
        conn.beginTrans();
        // The bulk has to begin inside the transaction; outside one the index is not set aside. It
        // ends before the commit, so that the index's catching up is committed together with the
        // rows. With bulkFrom 5, E01 to E05 are already in through the trigger and the other seven
        // arrive here.
        conn.beginBulkAdd();
        for (const QVariantList &e : Employees.mid(bulkFrom))
            add(e);
        conn.endBulkAdd();
        conn.commitTrans();
    }
    void add(const QVariantList &employee)
    {
        // Takes exactly four values, in the order number, name, address, long text, to match the
        // four placeholders; the department is fixed at 1.
        conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 地址, 个人简历) values (?, 1, ?, ?, ?)"_s,
                     employee);
    }
    /// The employee numbers of the view's rows that pass the condition, as the grid orders them.
    QStringList numbers(const QString &clause, const QVariantList &params)
    {
        Recordset rs;
        rs.open(u"select 员工编号 from v员工详细资料 where "_s + clause + u" order by 员工编号"_s, conn,
                CursorType::Static, LockType::ReadOnly, params);
        QStringList out;
        // A NULL number is written out as the word NULL, so that the employee without a number can
        // stand in an expected list and is not mistaken for an empty text.
        for (; !rs.eof(); rs.moveNext())
            out << (rs.field(0).value().isNull() ? u"NULL"_s : rs.field(0).text());
        return out;
    }
    QStringList scan(const QString &column, const QString &typed)
    {
        // Typed wildcards are not escaped and keep their LIKE meaning: ab%cd is bound as %ab%cd%,
        // and 0_p finds both 100_percent and 100Xpercent.
        return numbers(quoteIdentifier(column) + u" like ?"_s, {u'%' + typed + u'%'});
    }
    /// The rows the index's condition finds, or the scan's when it cannot narrow the search;
    /// indexed tells which.
    QStringList search(const QString &column, const QString &typed, bool *indexed = nullptr)
    {
        // An empty optional is no error: it says that the index cannot narrow this column or this
        // text. The flag is written in both cases, so a value left from an earlier search does not
        // linger in the caller's variable.
        const auto condition = SearchIndex::containsCondition(conn, column, typed);
        if (indexed)
            *indexed = condition.has_value();
        return condition ? numbers(condition->clause, condition->params) : scan(column, typed);
    }
};

/// Fills an index of the earlier definition (every text column) from the employees.
QString formerFill()
{
    QStringList columns;
    for (const QString &column : Schema::employeeTextColumns())
        columns << quoteIdentifier(column);
    // arg() replaces both %1 with the same list, so the columns written and the columns read
    // cannot drift apart. The rowid is carried over because it ties an index entry to its
    // employee.
    return u"insert into 员工全文索引 (rowid, %1) select rowid, %1 from 员工详细资料"_s.arg(columns.join(u", "_s));
}

} // namespace

// A slot with a _data twin runs once for each row of it, and init() comes before each run. Each
// test builds its own IndexedFile, so the changes it makes do not reach the next one.
class tst_SearchIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { engineRows(); }
    void init()
    {
        SKIP_WITHOUT_SERVER();
        // Held as a QByteArray so that the comparisons below compare the text of the name; the
        // bare char pointer would be compared by address.
        const QByteArray test = QTest::currentTestFunction();
        // A new test that is meant to run on the server as well has to be named here.
        if (test != "sameRowsAsTheScan" && test != "triggersKeepTheIndexInStep" && test != "bulkAddPutsTheTriggerBack")
            FILE_ONLY("the index's own table, triggers and definitions are the file's");
    }
    void sameRowsAsTheScan_data();
    void sameRowsAsTheScan();
    void bulkAddPutsTheTriggerBack();
    void triggersKeepTheIndexInStep();
    void fileWithoutTheIndexGetsIt_data();
    void fileWithoutTheIndexGetsIt();
    void foreignObjectOfTheSameNameStays();
    void schemaCheckTakesEitherDefinition_data();
    void schemaCheckTakesEitherDefinition();
    void buildIsWatched();
    void stockClientWritesTheFile();
};

void tst_SearchIndex::sameRowsAsTheScan_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("serverRows"); // where the server's LIKE finds others
    QTest::addColumn<bool>("serverIndexed"); // the server's short-search index narrows it

    // The server's LIKE ignores the case of every letter, the file's that of ASCII letters only;
    // the server sorts a row without a number last, the file first.
    const auto row = [](const char *name, const QString &column, const QString &typed, bool indexed,
                        const QStringList &rows, const std::optional<QStringList> &serverRows = {},
                        bool serverIndexed = false) {
        // An omitted serverRows means that both engines find the same rows; an empty list would
        // mean that the server finds none.
        QStringList onServer = serverRows.value_or(rows);
        // Moves NULL from the front to the back: NULL, E02 in the file becomes E02, NULL on the
        // server.
        if (onServer.removeAll(u"NULL"_s))
            onServer << u"NULL"_s;
        QTest::newRow(name) << column << typed << indexed << rows << onServer << serverIndexed;
    };
    row("CJK, three characters", u"姓名"_s, u"王小明"_s, true, {u"E01"_s, u"E06"_s});
    // The {} is an empty optional, not an empty list, so the server is still expected to find E01
    // and E06; it is only there to reach serverIndexed.
    row("CJK, two characters", u"姓名"_s, u"王小"_s, true, {u"E01"_s, u"E06"_s}, {}, true);
    row("CJK, one character", u"姓名"_s, u"明"_s, true, {u"E01"_s, u"E06"_s}, {}, true);
    row("ASCII letters in either case", u"姓名"_s, u"KeL"_s, true, {u"E04"_s, u"E05"_s});
    // The file keeps é and É apart, so this finds E03 alone and the next row E02 alone, while the
    // server finds both employees each time.
    row("accented letter, lower case", u"姓名"_s, u"élo"_s, true, {u"E03"_s}, QStringList{u"E02"_s, u"E03"_s});
    row("accented letter, upper case", u"姓名"_s, u"ÉLO"_s, true, {u"E02"_s}, QStringList{u"E02"_s, u"E03"_s});
    row("sharp s", u"姓名"_s, u"aße"_s, true, {u"E09"_s});
    row("blank inside", u"姓名"_s, u"n j"_s, true, {u"E05"_s});
    row("row without a number", u"姓名"_s, u"martin"_s, true, {u"NULL"_s, u"E02"_s});
    // Each of these characters takes two UTF-16 units, so the text is three characters long but
    // six by QString::size(). In the next row two characters make four units, and the server must
    // still treat the search as a short one.
    row("supplementary plane, three", u"姓名"_s, u"𠀀𠀁𠀂"_s, true, {u"E10"_s});
    row("supplementary plane, two", u"姓名"_s, u"𠀁𠀂"_s, true, {u"E10"_s}, {}, true);
    row("percent between short pieces", u"姓名"_s, u"ab%cd"_s, true, {u"E08"_s}, {}, true);
    row("percent between long pieces", u"地址"_s, u"de la%10"_s, true, {u"E02"_s});
    row("percent at the end", u"地址"_s, u"x 10%"_s, true, {u"E02"_s});
    row("underscore matches any one", u"地址"_s, u"100_percent"_s, true, {u"E04"_s, u"E08"_s});
    row("underscore in the value", u"地址"_s, u"abc_def"_s, true, {u"E05"_s});
    // The wildcard leaves only the single ASCII characters 0 and p, too little to narrow by, so no
    // condition comes back and search() scans.
    row("only wildcards and short pieces", u"地址"_s, u"0_p"_s, false, {u"E04"_s, u"E08"_s});
    row("double quote", u"地址"_s, u"a\"b"_s, true, {u"E09"_s});
    row("nothing found", u"地址"_s, u"不存在的"_s, true, {});
    // E12 holds 海淀区 and 淀区中, both trigrams of the typed text, but with a blank between them. An
    // index that only asked for the trigrams would return it too; only E01 has the four characters
    // in a row.
    row("every trigram, but apart", u"地址"_s, u"海淀区中"_s, true, {u"E01"_s});
    row("four CJK characters", u"姓名"_s, u"王小明明"_s, true, {u"E06"_s});
    // The text yields the trigram 明明明 for which no name qualifies: E06 ends in just two of these
    // characters.
    row("a trigram twice", u"姓名"_s, u"明明明"_s, true, {});
    row("long text is not indexed", u"个人简历"_s, u"élodie"_s, false, {}, QStringList{u"E03"_s});
    row("long text, CJK", u"个人简历"_s, u"九九八"_s, false, {u"E01"_s});
    row("remarks are not indexed", u"备注"_s, u"不存在的"_s, false, {});
    // Each employee is in department 1, so all twelve come back, the one without a number
    // included.
    row("department name is not indexed", u"隶属部门"_s, u"销售部"_s, false,
        {u"NULL"_s, u"E01"_s, u"E02"_s, u"E03"_s, u"E04"_s, u"E05"_s, u"E06"_s, u"E07"_s, u"E08"_s, u"E09"_s,
         u"E10"_s, u"E12"_s});
    row("number column is not indexed", u"年龄"_s, u"123"_s, false, {});
}

void tst_SearchIndex::sameRowsAsTheScan()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(bool, indexed);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, serverRows);
    QFETCH(bool, serverIndexed);
    if (onServer())
        rows = serverRows;
    // Every employee added one by one; all of them in bulk; the later ones in bulk, as an import adds them.
    for (const qsizetype bulkFrom : {Employees.size(), qsizetype(0), qsizetype(5)}) {
        IndexedFile f(bulkFrom);
        // The scan is held against the written-out rows first; a wrong expectation then fails here
        // and is not blamed on the index.
        QCOMPARE(f.scan(column, typed), rows);
        bool used = false;
        QCOMPARE(f.search(column, typed, &used), rows);
        // Equal rows alone would also pass if search() had quietly scanned, so the route taken is
        // checked as well.
        QCOMPARE(used, onServer() ? serverIndexed : indexed);
    }
}

void tst_SearchIndex::bulkAddPutsTheTriggerBack()
{
    // E01 to E03 go in one by one and the other nine in bulk, so the index starts out filled in
    // both ways.
    IndexedFile f(3);
    // An employee added after the bulk goes through the trigger again.
    QVERIFY(SearchIndex::isPresent(f.conn) != onServer());
    f.add({u"E20"_s, u"王小明"_s, QVariant(), QVariant()});
    QCOMPARE(f.search(u"姓名"_s, u"王小明"_s), QStringList({u"E01"_s, u"E06"_s, u"E20"_s}));
    // Removed again so that the lists further down need to name only E01 and E06.
    f.conn.execute(u"delete from 员工详细资料 where 员工编号 = 'E20'"_s);

    // A rollback takes back the rows, the index's catching up that never came, and the trigger set aside.
    f.conn.beginTrans();
    f.conn.beginBulkAdd();
    f.add({u"E30"_s, u"王小明"_s, QVariant(), QVariant()});
    f.conn.execute(u"update 员工详细资料 set 姓名 = '李小龙' where 员工编号 = 'E06'"_s);
    f.conn.rollbackTrans();
    QVERIFY(SearchIndex::isPresent(f.conn) != onServer());
    QCOMPARE(f.search(u"姓名"_s, u"王小明"_s), QStringList({u"E01"_s, u"E06"_s}));
    QCOMPARE(f.search(u"姓名"_s, u"李小龙"_s), QStringList());
    // Nor does a bulk add outside a transaction set the index aside: each row is indexed as it commits.
    f.conn.beginBulkAdd();
    f.add({u"E31"_s, u"王小明"_s, QVariant(), QVariant()});
    QVERIFY(SearchIndex::isPresent(f.conn) != onServer());
    QCOMPARE(f.search(u"姓名"_s, u"王小明"_s), QStringList({u"E01"_s, u"E06"_s, u"E31"_s}));
    f.conn.endBulkAdd();
    // Inserting a command into the column named after the table is how FTS5 is told to check
    // itself; it stores no row, and damage comes back as an SQL error.
    if (!onServer()) {
        // The engine finds the index whole after all of it.
        f.conn.execute(u"insert into 员工全文索引 (员工全文索引) values ('integrity-check')"_s);
    }
}

void tst_SearchIndex::triggersKeepTheIndexInStep()
{
    IndexedFile f;
    // Each change goes through the triggers; the search then agrees with the scan.
    const QList<std::pair<QString, QVariantList>> changes = {
        {u"update 员工详细资料 set 姓名 = '李小龙' where 员工编号 = 'E01'"_s, {}},
        {u"update 员工详细资料 set 地址 = 地址 where 员工编号 = 'E02'"_s, {}},
        {u"update 员工详细资料 set 地址 = NULL, 姓名 = 'Kelvin K' where 员工编号 = 'E05'"_s, {}},
        {u"update 员工详细资料 set 隶属部门 = 1, 个人简历 = ? where 员工编号 = 'E03'"_s, {u"王小明的同学"_s}},
        {u"delete from 员工详细资料 where 员工编号 = 'E06'"_s, {}},
        {u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E11', 1, '王小明')"_s, {}},
        {u"update 员工详细资料 set rowid = 1000 where 员工编号 = 'E04'"_s, {}},
    };
    for (const auto &[sql, params] : changes)
        f.conn.execute(sql, params);
    const QList<std::pair<QString, QString>> searches = {
        {u"姓名"_s, u"王小明"_s}, {u"姓名"_s, u"李小龙"_s}, {u"姓名"_s, u"kelvin"_s}, {u"地址"_s, u"abc"_s},
        {u"地址"_s, u"Paix"_s},   {u"姓名"_s, u"smith"_s},
    };
    for (const auto &[column, typed] : searches) {
        bool used = false;
        const QStringList found = f.search(column, typed, &used);
        QCOMPARE(used, !onServer());
        QCOMPARE(found, f.scan(column, typed));
    }
    // Agreement between the routes does not show that the changes arrived, so the results are also
    // written out. E01 was renamed and E06 deleted, which leaves the new E11 as the only 王小明.
    QCOMPARE(f.search(u"姓名"_s, u"王小明"_s), QStringList({u"E11"_s}));
    // E04 must still be found after its rowid became 1000: an entry left under the old rowid would
    // lose it.
    QCOMPARE(f.search(u"姓名"_s, u"kelvin"_s), QStringList({u"E04"_s, u"E05"_s}));
    QCOMPARE(f.search(u"地址"_s, u"abc"_s), QStringList());
    // This column is not indexed, so the condition is absent and the scan finds the new text of
    // E03.
    QCOMPARE(f.search(u"个人简历"_s, u"王小明"_s), QStringList({u"E03"_s}));
}

void tst_SearchIndex::fileWithoutTheIndexGetsIt_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::newRow("file from before the index")
        << QStringList({u"drop trigger 员工全文索引_新增"_s, u"drop trigger 员工全文索引_修改"_s,
                        u"drop trigger 员工全文索引_删除"_s, u"drop table 员工全文索引"_s});
    // The table is still there, but without its update trigger it would go stale at the next
    // rename, so the index has to count as absent.
    QTest::newRow("one trigger missing") << QStringList({u"drop trigger 员工全文索引_修改"_s});
    // The fill comes last because it inserts into the table that formerStatements() creates.
    QTest::newRow("index of the earlier, wider definition")
        << (QStringList({u"drop trigger 员工全文索引_新增"_s, u"drop trigger 员工全文索引_修改"_s,
                         u"drop trigger 员工全文索引_删除"_s, u"drop table 员工全文索引"_s})
            + SearchIndex::formerStatements() + QStringList(formerFill()));
    // An fts5 table with other columns is replaced on the next open, unlike the plain table in
    // foreignObjectOfTheSameNameStays, which is kept.
    QTest::newRow("table of another definition")
        << QStringList({u"drop trigger 员工全文索引_新增"_s, u"drop trigger 员工全文索引_修改"_s,
                        u"drop trigger 员工全文索引_删除"_s, u"drop table 员工全文索引"_s,
                        u"create virtual table 员工全文索引 using fts5(姓名)"_s});
}

void tst_SearchIndex::fileWithoutTheIndexGetsIt()
{
    QFETCH(QStringList, damage);
    IndexedFile f;
    for (const QString &sql : damage)
        f.conn.execute(sql);
    // Changes the index no longer follows.
    f.conn.execute(u"update 员工详细资料 set 姓名 = '赵小明' where 员工编号 = 'E01'"_s);
    f.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E11', 1, '钱小明')"_s);
    QVERIFY(!SearchIndex::isPresent(f.conn));
    // Starts as true so that the check below proves the search cleared it.
    bool used = true;
    QCOMPARE(f.search(u"姓名"_s, u"小明"_s, &used), QStringList({u"E01"_s, u"E06"_s, u"E11"_s}));
    QCOMPARE(f.search(u"姓名"_s, u"赵小明"_s, &used), QStringList({u"E01"_s}));
    QVERIFY(!used);

    // The index is rebuilt on open, not by a search. The rebuild has to take in the rename of E01
    // and the new E11, both made while the index was not following.
    f.conn.close();
    f.conn.open(f.store.connectionString);
    QVERIFY(SearchIndex::isPresent(f.conn));
    for (const QString &typed : {u"赵小明"_s, u"钱小明"_s, u"王小明"_s}) {
        QCOMPARE(f.search(u"姓名"_s, typed, &used), f.scan(u"姓名"_s, typed));
        QVERIFY(used);
    }
    QCOMPARE(f.search(u"姓名"_s, u"钱小明"_s), QStringList({u"E11"_s}));
}

void tst_SearchIndex::foreignObjectOfTheSameNameStays()
{
    // A plain table under the index's name holds somebody's rows: the file opens, keeps them,
    // and its searches scan.
    IndexedFile f;
    for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
        f.conn.execute(u"drop trigger "_s + trigger);
    f.conn.execute(u"drop table 员工全文索引"_s);
    f.conn.execute(u"create table 员工全文索引 (备注 text)"_s);
    f.conn.execute(u"insert into 员工全文索引 values ('留着')"_s);
    f.conn.close();
    f.conn.open(f.store.connectionString);
    QVERIFY(!SearchIndex::isPresent(f.conn));
    bool used = true;
    QCOMPARE(f.search(u"姓名"_s, u"王小明"_s, &used), QStringList({u"E01"_s, u"E06"_s}));
    QVERIFY(!used);
    Recordset rs;
    rs.open(u"select 备注 from 员工全文索引"_s, f.conn, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), u"留着"_s);
}

void tst_SearchIndex::schemaCheckTakesEitherDefinition_data()
{
    QTest::addColumn<QStringList>("index");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("as made now") << SearchIndex::statements() << QString();
    QTest::newRow("as made before") << SearchIndex::formerStatements() + QStringList(formerFill()) << QString();
    QTest::newRow("none") << QStringList() << QString();
    // The table lacks the column 员工编号, and the refusal must name both the table and that column.
    QTest::newRow("a definition of its own")
        << QStringList({u"CREATE VIRTUAL TABLE 员工全文索引 USING fts5(姓名, tokenize='trigram')"_s})
        << u"表“员工全文索引”缺少列“员工编号”"_s;
}

void tst_SearchIndex::schemaCheckTakesEitherDefinition()
{
    // A backup of any version's file restores; the first open then builds the index of now.
    QFETCH(QStringList, index);
    QFETCH(QString, refusal);
    IndexedFile f;
    for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
        f.conn.execute(u"drop trigger "_s + trigger);
    f.conn.execute(u"drop table 员工全文索引"_s);
    for (const QString &sql : index)
        f.conn.execute(sql);
    // verify() is given the path of the file, not the connection, so the connection is closed
    // first. A refusal arrives as a RuntimeError; refused stays empty when the file passes.
    f.conn.close();
    QString refused;
    try {
        DatabaseFile::verify(f.store.dir->databasePath(), DatabaseFile::Depth::Full);
    } catch (const RuntimeError &error) {
        refused = error.description();
    }
    // Any message contains an empty text, so the accepted cases are compared for no message at
    // all, and only the refused one is searched for its wording.
    if (refusal.isEmpty())
        QCOMPARE(refused, QString());
    else
        QVERIFY2(refused.contains(refusal), qPrintable(refused));
}

void tst_SearchIndex::buildIsWatched()
{
    IndexedFile f;
    // One missing trigger is enough to make the next open build the index over all the rows again.
    f.conn.execute(u"drop trigger 员工全文索引_修改"_s);
    f.conn.close();
    QList<std::pair<qint64, qint64>> calls;
    // Set only after the fixture's own open and fill, so that calls records nothing but the two
    // opens below. The callback holds calls by reference and is taken away again before that list
    // goes out of scope.
    SearchIndex::setBuildProgress([&](qint64 done, qint64 total) { calls.append({done, total}); });
    f.conn.open(f.store.connectionString);
    // An open of a file that holds the index builds nothing.
    f.conn.close();
    f.conn.open(f.store.connectionString);
    SearchIndex::setBuildProgress({});
    const qint64 n = Employees.size();
    // With twelve employees the first open reports 0 of 12, then 12 of 12 twice. A fourth entry
    // would mean that the second open had built something.
    QCOMPARE(calls, (QList<std::pair<qint64, qint64>>{{0, n}, {n, n}, {n, n}}));
}

void tst_SearchIndex::stockClientWritesTheFile()
{
    const QString client = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (client.isEmpty())
        QFAIL("the sqlite3 command-line client is not installed (scripts/install-deps.sh installs it)");
    IndexedFile f;
    // Our connection lets go of the file before another process writes to it.
    f.conn.close();

    QProcess sqlite;
    sqlite.start(client, {f.store.dir->databasePath()});
    QVERIFY(sqlite.waitForStarted());
    // The triggers are stored in the file, so they run inside the client too; the statements work
    // only if the stock client can handle everything the index is defined with.
    sqlite.write("insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E20', 1, '孙小明');\n"
                 "update 员工详细资料 set 姓名 = '周小明' where 员工编号 = 'E06';\n"
                 "delete from 员工详细资料 where 员工编号 = 'E01';\n"
                 "insert into 员工全文索引 (员工全文索引) values ('integrity-check');\n"
                 "pragma integrity_check;\n");
    // End of input is what makes the client finish; without it the wait below would run into its
    // 30 seconds.
    sqlite.closeWriteChannel();
    QVERIFY(sqlite.waitForFinished(30000));
    QCOMPARE(sqlite.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()), u"ok\n"_s);

    f.conn.open(f.store.connectionString);
    QVERIFY(SearchIndex::isPresent(f.conn));
    // E06 was renamed and E01 deleted by the client, so 王小明 must find nobody, and find that out
    // through the index.
    for (const QString &typed : {u"孙小明"_s, u"周小明"_s, u"王小明"_s}) {
        bool used = false;
        QCOMPARE(f.search(u"姓名"_s, typed, &used), f.scan(u"姓名"_s, typed));
        QVERIFY(used);
    }
    QCOMPARE(f.search(u"姓名"_s, u"小明"_s), QStringList({u"E06"_s, u"E20"_s}));
}

HV_TEST_MAIN(tst_SearchIndex)
#include "tst_SearchIndex.moc"
