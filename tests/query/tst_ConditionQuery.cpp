/*
 * Turns sets of conditions into SQL where clauses and checks that they pick the same employees as
 * clauses written by hand. Setup fills one database with six employees, some with NULL fields, and
 * the tests after it only read them. The built clause runs through the program's own connection
 * with its values bound, the one written by hand through a plain sqlite3 handle on the same file,
 * and both must give the expected employee numbers. Other tests cover the sets that are refused,
 * with their error number and message, and the text forms of a set.
 */
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "query/ConditionQuery.h"

#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// QtTest carries the columns of a data table in QVariant, which needs ConditionSet to be a known
// metatype.
Q_DECLARE_METATYPE(ConditionSet)

namespace {

// The values are passed on as plain integers in Condition, so their order must agree with the
// operators ConditionQuery knows. They run from 0 for Like to 7 for Py.
enum Op { Like = 0, Eq, Lt, Gt, Le, Ge, Ne, Py };

// A condition joined by "and" to the one before it. The last field is the "or" flag, and the first
// condition of a set has nothing before it to join.
Condition c(const QString &column, int op, const QString &value)
{
    return {column, op, value, false};
}
Condition orC(const QString &column, int op, const QString &value)
{
    return {column, op, value, true};
}

/// The employee numbers of the view's rows that pass the built clause, in number order.
QStringList built(Connection &db, const ConditionQuery::Filter &filter)
{
    // The values travel in filter.params and not in the SQL text. Sorting by number lets the
    // result be compared as a plain list.
    Recordset rs;
    rs.open(u"select 员工编号 from v员工详细资料 where "_s + filter.clause + u" order by 员工编号"_s, db,
            CursorType::ForwardOnly, LockType::ReadOnly, filter.params);
    QStringList numbers;
    for (int row = 0; row < rs.recordCount(); ++row)
        numbers << rs.textAt(row, 0);
    return numbers;
}

/// The same through a bare sqlite3 handle of the file, nothing of the program's registered.
QStringList bare(const QString &path, const QString &where)
{
    sqlite3 *db = nullptr;
    QStringList numbers;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        // Problems come back as a list entry, here and for a statement that does not compile, so
        // the failed comparison shows the reason.
        return {u"<open failed>"_s};
    }
    const QByteArray sql = (u"select 员工编号 from v员工详细资料 where "_s + where + u" order by 员工编号"_s).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        numbers << QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        // SQLite's text pointer is valid only until the next step, so each value is copied into a
        // QString at once.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            numbers << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    // The statement has to be finalized before the close, since sqlite3_close refuses while one is
    // open. After a failed prepare it is null, which finalize accepts.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return numbers;
}

} // namespace

class tst_ConditionQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_db = std::make_unique<Connection>();
        m_db->open(m_dir->connectionString());
        // A null pointer or an empty QVariant stands for NULL. E3 has no education, E4 neither
        // date nor age, and E6 neither leaving type nor date; several cases below depend on these
        // gaps.
        struct Row {
            const char16_t *number, *name, *leaving;
            QVariant date, age;
            const char16_t *education;
        };
        const QList<Row> rows = {
            {u"E1", u"张三丰", u"退休", QDate(2026, 1, 5), 62, u"本科"},
            {u"E2", u"李四", u"辞职", QDate(2025, 12, 31), 35, u"大专"},
            {u"E3", u"王五", u"退休", QDate(2025, 6, 30), 60, nullptr},
            {u"E4", u"曾小贤", u"退休", {}, {}, u"硕士研究生"},
            {u"E5", u"单田芳", u"调离", QDate(2026, 3, 1), 45, u"本科"},
            {u"E6", u"赵六", nullptr, {}, 28, u"大专"},
        };
        // Every employee below is given department 1, so that row goes in first.
        m_db->execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (1, '办公室', '', '', 1)"_s);
        // An empty QVariant keeps NULL apart from an empty string, which a comparison would treat
        // as a value.
        const auto textOrNull = [](const char16_t *text) { return text ? QVariant(QString::fromUtf16(text)) : QVariant(); };
        for (const Row &r : rows)
            m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 离职类别, 离职日期, 年龄, 学历, 隶属部门) values (?, ?, ?, ?, ?, ?, 1)"_s,
                          {textOrNull(r.number), textOrNull(r.name), textOrNull(r.leaving), r.date, r.age,
                           textOrNull(r.education)});
    }

    void cleanupTestCase()
    {
        // The connection goes before the directory that holds its database file.
        m_db.reset();
        m_dir.reset();
    }

    void rowsAsSqliteGivesThem_data()
    {
        QTest::addColumn<ConditionSet>("set");
        QTest::addColumn<QString>("byHand");
        QTest::addColumn<QStringList>("numbers");
        // The date is entered as 2026-1-1 but must be compared as 2026-01-01, the padded form in
        // the clause written by hand. E3 retired earlier and E4 has no date, so E1 remains.
        QTest::newRow("and, a date") << ConditionSet{c(u"离职类别"_s, Eq, u"退休"_s), c(u"离职日期"_s, Ge, u"2026-1-1"_s)}
                                     << u"离职类别 = '退休' and 离职日期 >= '2026-01-01'"_s << QStringList{u"E1"_s};
        QTest::newRow("or") << ConditionSet{c(u"离职类别"_s, Eq, u"辞职"_s), orC(u"离职类别"_s, Eq, u"调离"_s)}
                            << u"离职类别 = '辞职' or 离职类别 = '调离'"_s << QStringList{u"E2"_s, u"E5"_s};
        // If "or" were grouped first, everybody would have to be retired and only E1 would pass;
        // E2 and E6 come in through 大专 alone.
        QTest::newRow("a and b or c: and first")
            << ConditionSet{c(u"离职类别"_s, Eq, u"退休"_s), c(u"年龄"_s, Ge, u"61"_s), orC(u"学历"_s, Eq, u"大专"_s)}
            << u"离职类别 = '退休' and 年龄 >= 61 or 学历 = '大专'"_s << QStringList{u"E1"_s, u"E2"_s, u"E6"_s};
        // Read strictly from left to right, the age limit would apply to 大专 as well and drop E2,
        // aged 35, and E6, aged 28.
        QTest::newRow("c or a and b: and first")
            << ConditionSet{c(u"学历"_s, Eq, u"大专"_s), orC(u"离职类别"_s, Eq, u"退休"_s), c(u"年龄"_s, Ge, u"61"_s)}
            << u"学历 = '大专' or 离职类别 = '退休' and 年龄 >= 61"_s << QStringList{u"E1"_s, u"E2"_s, u"E6"_s};
        QTest::newRow("two ands joined by or")
            << ConditionSet{c(u"年龄"_s, Ge, u"60"_s), c(u"学历"_s, Eq, u"本科"_s), orC(u"年龄"_s, Lt, u"30"_s),
                            c(u"学历"_s, Eq, u"大专"_s)}
            << u"年龄 >= 60 and 学历 = '本科' or 年龄 < 30 and 学历 = '大专'"_s << QStringList{u"E1"_s, u"E6"_s};
        QTest::newRow("like") << ConditionSet{c(u"姓名"_s, Like, u"三"_s)} << u"姓名 like '%三%'"_s
                              << QStringList{u"E1"_s};
        QTest::newRow("like, three characters through the index") << ConditionSet{c(u"姓名"_s, Like, u"张三丰"_s)}
                                                                  << u"姓名 like '%张三丰%'"_s << QStringList{u"E1"_s};
        QTest::newRow("like and a number") << ConditionSet{c(u"学历"_s, Like, u"本"_s), c(u"年龄"_s, Lt, u"50"_s)}
                                           << u"学历 like '%本%' and 年龄 < 50"_s << QStringList{u"E5"_s};
        // E4 has no age; a comparison with NULL is not true, so the row stays out.
        QTest::newRow("less than leaves NULL out") << ConditionSet{c(u"年龄"_s, Lt, u"40"_s)} << u"年龄 < 40"_s
                                                   << QStringList{u"E2"_s, u"E6"_s};
        QTest::newRow("greater than a date") << ConditionSet{c(u"离职日期"_s, Gt, u"2025-12-31"_s)}
                                             << u"离职日期 > '2025-12-31'"_s << QStringList{u"E1"_s, u"E5"_s};
        QTest::newRow("at most a date with slashes") << ConditionSet{c(u"离职日期"_s, Le, u"2025/12/31"_s)}
                                                     << u"离职日期 <= '2025-12-31'"_s << QStringList{u"E2"_s, u"E3"_s};
        QTest::newRow("not equal leaves NULL out") << ConditionSet{c(u"离职类别"_s, Ne, u"退休"_s)}
                                                   << u"离职类别 <> '退休'"_s << QStringList{u"E2"_s, u"E5"_s};
        // E6 has no leaving type, so the first comparison gives NULL, but its age of 28 makes the
        // second true, and that is enough for "or".
        QTest::newRow("not equal or a NULL's other column")
            << ConditionSet{c(u"离职类别"_s, Ne, u"退休"_s), orC(u"年龄"_s, Lt, u"30"_s)}
            << u"离职类别 <> '退休' or 年龄 < 30"_s << QStringList{u"E2"_s, u"E5"_s, u"E6"_s};
        // The blanks around the number are ignored.
        QTest::newRow("equal number") << ConditionSet{c(u"年龄"_s, Eq, u" 60 "_s)} << u"年龄 = 60"_s
                                      << QStringList{u"E3"_s};
        // The text is matched against the date as shown, without leading zeros: 2026-1- finds
        // 2026-1-5, though the clause by hand needs 2026-01-.
        QTest::newRow("a date contains, as shown") << ConditionSet{c(u"离职日期"_s, Like, u"2026-1-"_s)}
                                                   << u"离职日期 like '2026-01-%'"_s << QStringList{u"E1"_s};
        QTest::newRow("pinyin initials") << ConditionSet{c(u"姓名"_s, Py, u"zsf"_s)} << u"姓名 = '张三丰'"_s
                                         << QStringList{u"E1"_s};
        // 曾 is read zeng as a surname and ceng elsewhere. The capital letter in the input makes no
        // difference.
        QTest::newRow("pinyin, a surname read as a surname, and")
            << ConditionSet{c(u"姓名"_s, Py, u"Zeng"_s), c(u"学历"_s, Eq, u"硕士研究生"_s)}
            << u"姓名 = '曾小贤' and 学历 = '硕士研究生'"_s << QStringList{u"E4"_s};
        // 单 is read shan as a surname, not dan, and the blank inside "w w" is ignored, leaving the
        // initials of 王五.
        QTest::newRow("pinyin or pinyin") << ConditionSet{c(u"姓名"_s, Py, u"shan"_s), orC(u"姓名"_s, Py, u"w w"_s)}
                                          << u"姓名 in ('单田芳', '王五')"_s << QStringList{u"E3"_s, u"E5"_s};
        // A pinyin search that matches nobody must still give a valid clause that is simply false,
        // so that the "or" after it can work.
        QTest::newRow("pinyin, no match, or a NULL date")
            << ConditionSet{c(u"姓名"_s, Py, u"xyz"_s), orC(u"离职日期"_s, Lt, u"2025-7-1"_s)}
            << u"离职日期 < '2025-07-01'"_s << QStringList{u"E3"_s};
        // The quotes and the "or" are part of the name searched for, which nobody has. Pasted into
        // the clause as SQL, they would let every row through.
        QTest::newRow("a quote is only a value") << ConditionSet{c(u"姓名"_s, Eq, u"x' or '1'='1"_s)}
                                                 << u"姓名 = 'x'' or ''1''=''1'"_s << QStringList{};
    }

    void rowsAsSqliteGivesThem()
    {
        QFETCH(ConditionSet, set);
        QFETCH(QString, byHand);
        QFETCH(QStringList, numbers);
        const ConditionQuery query(*m_db, ViewColumns::read(*m_db));
        const ConditionQuery::Filter filter = query.build(set);
        // Each placeholder needs exactly one bound value.
        QCOMPARE(filter.clause.count(u'?'), filter.params.size());
        // The clause by hand is checked first, so a wrong expectation shows up apart from a fault
        // in the built clause.
        QCOMPARE(bare(m_dir->databasePath(), byHand), numbers);
        QCOMPARE(built(*m_db, filter), numbers);
    }

    void refused_data()
    {
        QTest::addColumn<ConditionSet>("set");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // Conditions are counted from 1 in the messages. The first one here is valid, so the
        // message must name the second.
        QTest::newRow("blank value") << ConditionSet{c(u"姓名"_s, Like, u"王"_s), c(u"学历"_s, Eq, u"  "_s)}
                                     << int(ErrInvalidArgument) << u"第2个条件未输入查询内容!"_s;
        QTest::newRow("pinyin, not letters") << ConditionSet{c(u"姓名"_s, Py, u"张s"_s)} << int(ErrInvalidArgument)
                                             << u"第1个条件：拼音查询只能输入字母!"_s;
        // Blank input is reported as missing, not as something other than letters, so the blank
        // check comes before the pinyin one.
        QTest::newRow("pinyin, blanks only") << ConditionSet{c(u"姓名"_s, Py, u" "_s)} << int(ErrInvalidArgument)
                                             << u"第1个条件未输入查询内容!"_s;
        // SQL cannot bind a column name as a parameter, so a name that the view lacks is refused,
        // and the message repeats it as entered.
        QTest::newRow("not a column of the view")
            << ConditionSet{c(u"姓名"_s, Eq, u"王五"_s), orC(u"姓名\" or 1=1 --"_s, Eq, u"x"_s)}
            << int(ErrElementNotFound) << u"第2个条件：没有名为“姓名\" or 1=1 --”的字段!"_s;
    }

    void refused()
    {
        QFETCH(ConditionSet, set);
        QFETCH(int, number);
        QFETCH(QString, text);
        const ConditionQuery query(*m_db, ViewColumns::read(*m_db));
        try {
            query.build(set);
            // Reached only if build returns normally; without it a set that was accepted by
            // mistake would pass the test.
            QFAIL("built");
        } catch (const RuntimeError &error) {
            QCOMPARE(int(error.number()), number);
            QCOMPARE(error.description(), text);
        }
    }

    void aValueOfAnotherKindIsAMismatch()
    {
        const ConditionQuery query(*m_db, ViewColumns::read(*m_db));
        try {
            query.build({c(u"学历"_s, Eq, u"本科"_s), c(u"年龄"_s, Ge, u"六十"_s)});
            QFAIL("built");
        } catch (const RuntimeError &error) {
            QCOMPARE(int(error.number()), int(ErrTypeMismatch));
            // Only the start of the message is compared, the part that names the condition.
            QVERIFY2(error.description().startsWith(u"第2个条件："_s), qPrintable(error.description()));
        }
    }

    void describedAndStored()
    {
        const ConditionSet set{c(u"离职类别"_s, Eq, u"退休"_s), c(u"离职日期"_s, Ge, u" 2026-1-1"_s),
                               orC(u"姓名"_s, Py, u"zsf"_s), c(u"年龄"_s, Lt, u"70"_s)};
        // Each joining word comes from the flag of the condition after it, 且 for "and" and 或 for
        // "or". The date loses its leading blank in the description.
        QCOMPARE(ConditionQuery::describe(set), u"离职类别 = 退休 且 离职日期 >= 2026-1-1 或 姓名 拼音 zsf 且 年龄 < 70"_s);
        QCOMPARE(ConditionQuery::fromText(ConditionQuery::toText(set)), set);
        // Text that cannot be parsed gives an empty set and no exception.
        QCOMPARE(ConditionQuery::fromText(u"not json"_s), ConditionSet{});
        // Operator 9 lies beyond Py, which is 7, so this entry does not make it into the set
        // although its JSON is well formed.
        QCOMPARE(ConditionQuery::fromText(u"[{\"column\":\"姓名\",\"op\":9,\"value\":\"x\"}]"_s), ConditionSet{});
    }
};

HV_TEST_MAIN(tst_ConditionQuery)
#include "tst_ConditionQuery.moc"
