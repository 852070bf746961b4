/*
 * Checks the translation of SQLite-dialect text into the server's dialect by exact comparison,
 * without a database. Each data row gives the SQLite text, the server text expected from
 * SqlDialect::toServer and the number of parameters, and a single test function runs them all.
 * Because the whole text is compared, a row also fixes what must stay untouched, such as spacing
 * and the letter case of keywords.
 */
#include "data/server/SqlDialect.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Shows only what text comes out. Whether a real server accepts it is a separate question that
// these rows can't answer.
class tst_SqlDialect : public QObject {
    Q_OBJECT

private slots:
    // The parameters column counts distinct parameters, not marks: a number used twice counts
    // once.
    void toServer_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("parameters");

        // Placeholders, plain and numbered (a plain one takes the number after the highest so far).
        QTest::newRow("placeholders") << u"select * from 系统管理员 where 用户名 = ? and 权限 = ?"_s
                                      << u"select * from 系统管理员 where 用户名 = $1 and 权限 = $2"_s << 2;
        // Four marks but three parameters: ?2 appears twice and stays $2, and the plain mark
        // follows the highest number so far, 2, and becomes $3.
        QTest::newRow("numbered") << u"select 1 where 事件 = ?1 and 行号 = ?2 or 行号 = ?2 and x = ?"_s
                                  << u"select 1 where 事件 = $1 and 行号 = $2 or 行号 = $2 and x = $3"_s << 3;
        // Only the last mark is a placeholder. The line comment ends at the newline, so the text
        // after it is translated again.
        QTest::newRow("marks in literals, names and comments")
            << u"select '?', \"a?\" -- ?\n from t /* ? */ where a = ?"_s
            << u"select '?', \"a?\" -- ?\n from t /* ? */ where a = $1"_s << 1;

        // Names: ASCII folded inside quotes, brackets and backticks; Chinese unchanged.
        QTest::newRow("bracketed") << u"select * from [Note] order by ID desc"_s
                                   << u"select * from \"note\" order by ID desc"_s << 0;
        // PostgreSQL lowers unquoted names itself but takes quoted ones literally. "TableName"
        // therefore has to become "tablename" to reach the same column as an unquoted TableName.
        QTest::newRow("quoted and backticked") << u"select \"TableName\", `isDay`, \"员工编号\" from \"可查询列表清单\""_s
                                               << u"select \"tablename\", \"isday\", \"员工编号\" from \"可查询列表清单\""_s << 0;
        // Each quoting style doubles its own closing character. The quote inside [a"B] must be
        // doubled in the new form, while the doubled backtick in `e``F` shrinks to one.
        QTest::newRow("quote inside names") << u"select [a\"B], \"C\"\"d\", `e``F` from t"_s
                                            << u"select \"a\"\"b\", \"c\"\"d\", \"e`f\" from t"_s << 0;

        // Literals stay as written, with SQLite's doubled quote and the server's E'' form.
        QTest::newRow("literals") << u"select 'It''s [X] \"Y\" rowid LIKE', E'a\\'b?', x'0A' from t"_s
                                  << u"select 'It''s [X] \"Y\" rowid LIKE', E'a\\'b?', x'0A' from t"_s << 0;

        // The three SQLite spellings lead to one column, in any letter case and also behind a
        // table alias as in e.rowid.
        QTest::newRow("rowid words") << u"select rowid, _rowid_, OID, e.rowid from t where rowid = ?"_s
                                     << u"select hv_rowid, hv_rowid, hv_rowid, e.hv_rowid from t where hv_rowid = $1"_s << 1;
        // The word is replaced in the column list and in the subquery alike. ?2 comes before ?1
        // and both keep their numbers, so the caller's order of values still holds.
        QTest::newRow("rowid in an insert")
            << u"insert into 员工详细资料 (rowid, \"姓名\") select case when exists (select 1 from 员工详细资料 where rowid = ?2) "
               "then null else ?2 end, ?1"_s
            << u"insert into 员工详细资料 (hv_rowid, \"姓名\") select case when exists (select 1 from 员工详细资料 where hv_rowid = $2) "
               "then null else $2 end, $1"_s << 2;

        // LIKE: case ignored, no escape character unless one is named.
        QTest::newRow("like placeholder") << u"select * from v员工详细资料 where \"姓名\" like ?"_s
                                          << u"select * from v员工详细资料 where \"姓名\" ilike $1 ESCAPE ''"_s << 1;
        // PostgreSQL takes a backslash as the escape character by default, and ESCAPE '' turns
        // that off. It belongs right after the pattern, ahead of the following "and", and the
        // keyword keeps its upper case.
        QTest::newRow("not like literal") << u"select * from t where a NOT LIKE '%x%' and b = 1"_s
                                          << u"select * from t where a NOT ILIKE '%x%' ESCAPE '' and b = 1"_s << 0;
        // The pattern is the whole concatenation, so the clause goes after the last operand.
        // Placed after the first '%' it would cut the expression in two.
        QTest::newRow("like chain") << u"select * from t where a like '%' || ? || '%' order by a"_s
                                    << u"select * from t where a ilike '%' || $1 || '%' ESCAPE '' order by a"_s << 1;
        // Three ways a pattern can end: after the closing bracket of a call with a nested call,
        // after a collate clause behind a qualified name, and after a bracketed expression.
        QTest::newRow("like call and name")
            << u"select * from t where a Like upper(trim(b)) or c like d.e collate nocase or f like (g)"_s
            << u"select * from t where a ILIKE upper(trim(b)) ESCAPE '' or c ilike d.e collate nocase ESCAPE '' or f ilike (g) ESCAPE ''"_s
            << 0;
        // An escape clause that is already there stays as it is, with no second one added. The
        // plain mark is number 1 and ?1 names it again, so there is one parameter.
        QTest::newRow("like with escape named")
            << u"select * from 变更记录 where 记录键 like ? escape '\\' and (字段 like ?1 escape '\\')"_s
            << u"select * from 变更记录 where 记录键 ilike $1 escape '\\' and (字段 ilike $1 escape '\\')"_s << 1;
        // A long bracketed expression on the left doesn't matter: only the operator and what
        // follows it change.
        QTest::newRow("like a shown date")
            << u"select * from v where (strftime('%Y', \"出生日期\") || '-' || cast(strftime('%m', \"出生日期\") as integer)) like ?"_s
            << u"select * from v where (strftime('%Y', \"出生日期\") || '-' || cast(strftime('%m', \"出生日期\") as integer)) ilike $1 ESCAPE ''"_s
            << 1;

        // GLOB: the server's operator around the bracketed pattern.
        QTest::newRow("glob") << u"select (case when 出生日期 glob '[0-9]*' then 1 end) from v where 离职日期 glob '[0-9]*'"_s
                              << u"select (case when 出生日期 #~# ('[0-9]*') then 1 end) from v where 离职日期 #~# ('[0-9]*')"_s << 0;
        // The brackets are needed because || and #!~# have the same precedence on the server and
        // group from the left. Without them the match would be made against $1 alone and its
        // result joined to '*'.
        QTest::newRow("not glob") << u"select * from t where a not glob ? || '*'"_s
                                  << u"select * from t where a #!~# ($1 || '*')"_s << 1;
        // The server's match gives a boolean, and coalesce needs one type for its arguments, so
        // the fallback 0 becomes false.
        QTest::newRow("glob in coalesce") << u"select * from v where not coalesce(出生日期 glob '[0-9]*', 0)"_s
                                          << u"select * from v where not coalesce(出生日期 #~# ('[0-9]*'), false)"_s << 0;
        // Only a boolean first argument changes the fallback: a is a plain column and keeps 0,
        // while b = 1 is a comparison and turns 1 into true.
        QTest::newRow("plain coalesce keeps its number") << u"select coalesce(a, 0), ifnull(b = 1, 1) from t"_s
                                                         << u"select coalesce(a, 0), ifnull(b = 1, true) from t"_s << 0;

        // Only the collation's name is lowered; the word COLLATE keeps its case.
        QTest::newRow("collations") << u"select * from t where a = ? collate NOCASE order by b COLLATE PINYIN, c collate Pinyin"_s
                                    << u"select * from t where a = $1 collate nocase order by b COLLATE pinyin, c collate pinyin"_s << 1;
        // A collation other than the two above passes through unchanged.
        QTest::newRow("collate other") << u"select * from t order by a collate binary"_s
                                       << u"select * from t order by a collate binary"_s << 0;

        // IS against a value compares NULL-safely; against NULL, TRUE or FALSE it stays.
        QTest::newRow("is value") << u"select * from t where a IS ? and b is not ? and c is 'x'"_s
                                  << u"select * from t where a IS NOT DISTINCT FROM $1 and b IS DISTINCT FROM $2 and c IS NOT DISTINCT FROM 'x'"_s << 2;
        // The server has these forms itself with the same meaning, so they must not be turned into
        // IS NOT DISTINCT FROM.
        QTest::newRow("is null") << u"select * from t where a is null and b IS NOT NULL and c is true and d is not false"_s
                                 << u"select * from t where a is null and b IS NOT NULL and c is true and d is not false"_s << 0;

        // PostgreSQL has no built-in == for ordinary values, but it does accept !=, which
        // therefore stays.
        QTest::newRow("double equals") << u"select * from t where a == ? and b != 1"_s
                                       << u"select * from t where a = $1 and b != 1"_s << 1;
        // The server wants a boolean after where and rejects a bare number.
        QTest::newRow("where 0") << u"select * from v员工详细资料 where 0"_s << u"select * from v员工详细资料 where false"_s << 0;
        // The number still counts as the whole condition when another clause follows it.
        QTest::newRow("where 1 order") << u"select * from t where 1 order by a"_s << u"select * from t where true order by a"_s << 0;
        // Here the 1 is the left side of a comparison. Turned into true it would be compared with
        // a number, which the server refuses.
        QTest::newRow("where 1 = 0") << u"select * from t where 1 = 0"_s << u"select * from t where 1 = 0"_s << 0;

        // Text with nothing to translate has to come back character for character.
        QTest::newRow("untouched") << u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门 limit 10 offset 5"_s
                                   << u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门 limit 10 offset 5"_s << 0;
    }

    // Compares the text before the count, so a wrong translation is reported with both texts.
    void toServer()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, server);
        QFETCH(int, parameters);
        const SqlDialect::ServerSql out = SqlDialect::toServer(sqlite);
        QCOMPARE(QString::fromUtf8(out.text), server);
        QCOMPARE(out.parameters, parameters);
    }
};

// Needs neither a GUI nor a server, so a plain core application is enough to run it.
QTEST_GUILESS_MAIN(tst_SqlDialect)
#include "tst_SqlDialect.moc"
