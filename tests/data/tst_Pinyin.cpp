/*
 * Checks the pinyin support from both sides: the Pinyin functions called directly, and the SQL
 * that uses them, namely the ordering term and the pinyin_match function. The database cases open
 * a connection on a TestProgramDir, run a statement through it and compare what column() brings
 * back as plain text. For table-driven cases Qt first calls the slot ending in _data and then runs
 * the test once for each row it added. The last case hands the file to the sqlite3 command-line
 * client, which knows nothing of the program's own functions.
 */
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "text/Pinyin.h"
#include "data/Recordset.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the first field of each row as text. A NULL comes back as the word NULL, so a test can
// tell it from an empty string; the inserts in ordersByPinyin use the same word the other way
// round.
QStringList column(Connection &conn, const QString &sql, const QVariantList &params = {})
{
    Recordset rs;
    rs.open(sql, conn, CursorType::Static, LockType::ReadOnly, params);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << (rs.field(0).isNull() ? u"NULL"_s : rs.field(0).text());
    return out;
}

} // namespace

class tst_Pinyin : public QObject {
    Q_OBJECT

private slots:
    // The expected list serves as data and as answer. The second check drops NULL and the empty
    // name with like '_%'. By code point the rest starts 1号楼, Alice, Bob, IT部, alice, so index 5
    // is zhang, followed by the first three Han names.
    void ordersByPinyin()
    {
        // The order a Chinese reader expects: NULL and empty first, then digits, Latin letters
        // (case second), then Han characters by pinyin; one syllable by tone (汪 wāng before
        // 王 wáng), then by strokes (张 before 章); a surname of several readings where its common reading puts it.
        const QStringList expected = {
            u"NULL"_s, u""_s, u"1号楼"_s, u"alice"_s, u"Alice"_s, u"Bob"_s, u"IT部"_s, u"zhang"_s,
            u"曹操"_s, u"曾国藩"_s, u"查良镛"_s, u"陈"_s, u"程"_s, u"单田芳"_s, u"丁一"_s,
            u"李A组"_s, u"李四"_s, u"吕布"_s, u"上官婉儿"_s, u"万俟卨"_s, u"汪峰"_s, u"王五"_s,
            u"尉迟恭"_s, u"于谦"_s, u"张三丰"_s, u"章子怡"_s,
        };
        // Declared before the connection so that it outlives it: locals are destroyed in reverse
        // order.
        TestProgramDir dir;
        Connection conn;
        conn.open(dir.connectionString());
        // A temp table belongs to this connection alone and is never written to the database file.
        conn.execute(u"create temp table names (n text)"_s);
        // Inserted in reverse, so an order that merely kept the insertion would fail.
        for (auto it = expected.crbegin(); it != expected.crend(); ++it)
            conn.execute(u"insert into names values (?)"_s, {*it == u"NULL" ? QVariant() : QVariant(*it)});
        QCOMPARE(column(conn, u"select n from names order by "_s + Pinyin::orderTerm(u"n"_s)), expected);
        // By code point the same names read 丁, 万, 上官, 于, ... in no order a person knows.
        QCOMPARE(column(conn, u"select n from names where n like '_%' order by n"_s).mid(5, 4),
                 (QStringList{u"zhang"_s, u"丁一"_s, u"万俟卨"_s, u"上官婉儿"_s}));
    }

    // A match is an unbroken run of letters inside the initials or inside the full spelling. 张三丰
    // gives zsf and zhangsanfeng: sf and angsanf are found, while zhangsf lies in neither.
    void matchesTypedPinyin_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("initials") << u"张三丰"_s << u"zsf"_s << true;
        QTest::newRow("full") << u"张三丰"_s << u"zhangsanfeng"_s << true;
        QTest::newRow("initials, part") << u"张三丰"_s << u"sf"_s << true;
        QTest::newRow("full, from inside a syllable") << u"张三丰"_s << u"angsanf"_s << true;
        QTest::newRow("case ignored") << u"张三丰"_s << u"ZsF"_s << true;
        QTest::newRow("blanks ignored") << u"张三丰"_s << u" z s f "_s << true;
        QTest::newRow("blank in the value") << u"张 三丰"_s << u"zsf"_s << true;
        QTest::newRow("no match") << u"张三丰"_s << u"zsg"_s << false;
        QTest::newRow("initials and full not mixed") << u"张三丰"_s << u"zhangsf"_s << false;
        QTest::newRow("longer than the value") << u"张三"_s << u"zhangsanfeng"_s << false;
        QTest::newRow("same pinyin, other characters") << u"章子怡"_s << u"zhang"_s << true;
        // 重 reads chong here and zhong two rows on. Each common reading is tried, since the
        // matcher has no dictionary of words to choose by.
        QTest::newRow("polyphone, either reading") << u"重庆分公司"_s << u"chongqing"_s << true;
        QTest::newRow("polyphone, initials") << u"重庆分公司"_s << u"cqfgs"_s << true;
        QTest::newRow("polyphone, other reading") << u"重量"_s << u"zhongliang"_s << true;
        QTest::newRow("surname 曾") << u"曾国藩"_s << u"zgf"_s << true;
        QTest::newRow("surname 曾, full") << u"曾国藩"_s << u"zengguofan"_s << true;
        QTest::newRow("surname 单") << u"单田芳"_s << u"shantianfang"_s << true;
        QTest::newRow("surname 解") << u"解缙"_s << u"xiejin"_s << true;
        QTest::newRow("surname 仇") << u"仇英"_s << u"qiuying"_s << true;
        // As a surname 区 reads ou, hence the o in ojm; the common reading qu gives qjm, which is
        // expected to match further down.
        QTest::newRow("surname 区") << u"区家明"_s << u"ojm"_s << true;
        QTest::newRow("surname 查") << u"查良镛"_s << u"zhaliangyong"_s << true;
        QTest::newRow("surname 朴") << u"朴树"_s << u"piaoshu"_s << true;
        QTest::newRow("surname 盖") << u"盖聂"_s << u"genie"_s << true;
        QTest::newRow("surname 乐") << u"乐嘉"_s << u"yuejia"_s << true;
        QTest::newRow("surname 尉迟") << u"尉迟恭"_s << u"yuchigong"_s << true;
        QTest::newRow("surname 尉迟, initials") << u"尉迟恭"_s << u"ycg"_s << true;
        QTest::newRow("surname 万俟") << u"万俟卨"_s << u"moqixie"_s << true;
        QTest::newRow("ü as v") << u"吕布"_s << u"lvbu"_s << true;
        QTest::newRow("ü as u") << u"吕布"_s << u"lubu"_s << true;
        QTest::newRow("Latin in the value") << u"IT部"_s << u"itb"_s << true;
        // Latin letters stand as they are in the initials and in the full spelling alike: IT部
        // gives itb and itbu.
        QTest::newRow("Latin and full pinyin") << u"IT部"_s << u"itbu"_s << true;
        QTest::newRow("full-width Latin") << u"ＩＴ部"_s << u"itb"_s << true;
        // The digit stays as a barrier between xs and b, so xsb is no unbroken run. The middle dot
        // in 阿卜杜拉·买买提 is skipped instead, and the letters on both sides join.
        QTest::newRow("a digit breaks the initials") << u"销售1部"_s << u"xsb"_s << false;
        QTest::newRow("before the digit") << u"销售1部"_s << u"xs"_s << true;
        QTest::newRow("punctuation passed over") << u"阿卜杜拉·买买提"_s << u"abdlmmt"_s << true;
        QTest::newRow("empty value") << u""_s << u"z"_s << false;
        // Only the readings a dictionary gives first, and the surname readings at a name's start.
        QTest::newRow("zs finds 张三") << u"张三"_s << u"zs"_s << true;
        QTest::newRow("zs finds 赵四") << u"赵四"_s << u"zs"_s << true;
        // The initials are dsz, where z comes last. Only the rare reading zheng for 丁 would put z
        // before s and produce a false hit.
        QTest::newRow("zs does not find 丁淑珍") << u"丁淑珍"_s << u"zs"_s << false;
        QTest::newRow("zs does not find 丁淑兰") << u"丁淑兰"_s << u"zs"_s << false;
        QTest::newRow("zhengshu does not find 丁淑珍") << u"丁淑珍"_s << u"zhengshu"_s << false;
        QTest::newRow("dsz finds 丁淑珍") << u"丁淑珍"_s << u"dsz"_s << true;
        QTest::newRow("rare reading of 解 not in a given name") << u"王解放"_s << u"wxf"_s << false;
        QTest::newRow("common reading of 解 in a given name") << u"王解放"_s << u"wjf"_s << true;
        QTest::newRow("surname 曾, common reading too") << u"曾国藩"_s << u"cgf"_s << true;
        QTest::newRow("surname 单, common reading too") << u"单田芳"_s << u"dtf"_s << true;
        QTest::newRow("surname 区, common reading too") << u"区家明"_s << u"qjm"_s << true;
        QTest::newRow("surname 仇, initials") << u"仇英"_s << u"qy"_s << true;
        QTest::newRow("surname 解, initials") << u"解缙"_s << u"xj"_s << true;
        QTest::newRow("行 in a name, both common readings") << u"银行部"_s << u"yhb"_s << true;
    }

    void matchesTypedPinyin()
    {
        QFETCH(QString, value);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        const std::optional<QString> letters = Pinyin::normalizeTyped(typed);
        // This has to come before the dereference below: QVERIFY leaves the function on failure,
        // and reading an empty optional is undefined.
        QVERIFY(letters);
        QCOMPARE(Pinyin::matches(value, *letters), found);

        // The same answer from the function the queries call, with the text as it was typed.
        TestProgramDir dir;
        Connection conn;
        conn.open(dir.connectionString());
        QCOMPARE(column(conn, u"select pinyin_match(?, ?)"_s, {value, typed}), QStringList{found ? u"1"_s : u"0"_s});
    }

    void refusesWhatIsNotLetters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("letters") << u"Zsf"_s << false;
        // Blanks are dropped rather than refused, so the result here has a value and merely holds
        // no letters.
        QTest::newRow("blanks only") << u"  "_s << false;
        QTest::newRow("digit") << u"zs1"_s << true;
        QTest::newRow("Chinese") << u"张"_s << true;
        QTest::newRow("wildcard") << u"z%"_s << true;
        QTest::newRow("apostrophe") << u"xi'an"_s << true;
    }

    void refusesWhatIsNotLetters()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QCOMPARE(!Pinyin::normalizeTyped(typed).has_value(), refused);
    }

    // A NULL name gives NULL, not 0. In a where clause NULL does not count as true, so the row is
    // left out and the count is 0; selected directly, the NULL itself comes through.
    void nullValueIsNoMatch()
    {
        TestProgramDir dir;
        Connection conn;
        conn.open(dir.connectionString());
        QCOMPARE(column(conn, u"select count(*) from (select null as n) where pinyin_match(n, 'z')"_s),
                 QStringList{u"0"_s});
        QCOMPARE(column(conn, u"select pinyin_match(null, 'z')"_s), QStringList{u"NULL"_s});
    }

    void readingsOfAPolyphone()
    {
        const QStringList readings = Pinyin::readings(U'重');
        QCOMPARE(readings, (QStringList{u"zhong"_s, u"chong"_s})); // the common reading first
        // A rare reading a dictionary lists after the common one is left out.
        QCOMPARE(Pinyin::readings(U'丁'), QStringList{u"ding"_s});
        // 曾 reads zeng only as a surname, which the matcher knows by itself.
        QCOMPARE(Pinyin::readings(U'曾'), QStringList{u"ceng"_s});
        // A character that is not Han has no readings, and the list is empty.
        QCOMPARE(Pinyin::readings(U'a'), QStringList());
    }

    void stockClientKeepsTheFile()
    {
        // A file the program has sorted, searched and written stays the stock client's file.
        TestProgramDir dir;
        {
            // The inner block destroys this connection before the client opens the file.
            Connection conn;
            conn.open(dir.connectionString());
            conn.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 层次) values (?, '', 1)"_s, {u"曾家"_s});
            // zj finds 曾家 through the surname reading zeng, so both the match function and the
            // ordering term have run on this file.
            QCOMPARE(column(conn, u"select 隶属部门 from 隶属部门 where pinyin_match(隶属部门, 'zj') order by "_s
                                  + Pinyin::orderTerm(u"隶属部门"_s)),
                     QStringList{u"曾家"_s});
        }
        QProcess client;
        client.start(u"sqlite3"_s, {dir.databasePath()});
        QVERIFY(client.waitForStarted());
        // The count of 2 is the program's row plus this one. The count of 0 shows that no table,
        // index or view in the schema mentions pinyin, on which a client without these functions
        // would fail.
        client.write("insert into 隶属部门 (隶属部门, 上层部门, 层次) values ('单位', '', 1);\n"
                     "select count(*) from 隶属部门;\n"
                     "select count(*) from sqlite_master where sql like '%pinyin%';\n"
                     "pragma integrity_check;\n");
        // End of input makes the client quit. Left open, it would wait for more statements until
        // the 30 seconds below ran out.
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"2"_s, u"0"_s, u"ok"_s}));
    }
};

HV_TEST_MAIN(tst_Pinyin)
#include "tst_Pinyin.moc"
