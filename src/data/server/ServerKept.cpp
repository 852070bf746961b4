// What the server keeps so that the tree, the status panels and the short searches of the query
// bar do not read every employee:
//
// - hv_dept_heads: the employees of each stored department id, as rows of +1 and -1 that the
//   triggers on 员工详细资料 add (insert, delete, a change of 隶属部门) and the readers sum. A
//   writer only ever adds rows: two clerks saving into the same department never wait for each
//   other or deadlock, and a rollback takes its rows back with the employees. Now and then a
//   reader outside a transaction folds the rows into one per department (one folder at a time,
//   in one statement, so that a count never sees a change twice or not at all).
// - the short-search indexes: a GIN index per short-search column over the characters and the
//   pairs of characters of its value as lower() folds it, which is how ILIKE folds it. A "Like "
//   search whose literal pieces (between % and _) are one or two characters asks for the pairs
//   of each piece (or the piece itself) as the same lower() folds the whole pattern; the ILIKE
//   stays the judge, so the rows are the scan's. The server keeps the index itself, for every
//   writer, in the statement that changes the row.
//
// Every statement may run again on a database that has them (an upgrade runs them, then
// hv_dept_heads_rebuild()).
#include "data/server/ServerSchemaParts.h"

#include "data/Connection.h"
#include "data/file/KeptCounts.h"
#include "data/server/ServerConnect.h"

using namespace Qt::StringLiterals;

namespace ServerSchema {

QStringList keptStatements()
{
    QStringList all;
    all << u"CREATE TABLE IF NOT EXISTS hv_dept_heads (部门 smallint, 人数 integer NOT NULL)"_s;
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_dept_heads_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        INSERT INTO hv_dept_heads (部门, 人数) VALUES (OLD.隶属部门, -1);
    END IF;
    IF TG_OP <> 'DELETE' THEN
        INSERT INTO hv_dept_heads (部门, 人数) VALUES (NEW.隶属部门, 1);
    END IF;
    RETURN NULL;
END $$)sql"_s;
    all << u"CREATE OR REPLACE TRIGGER hv_dept_heads_keep AFTER INSERT OR DELETE ON 员工详细资料 "
           "FOR EACH ROW EXECUTE FUNCTION hv_dept_heads_keep()"_s;
    all << u"CREATE OR REPLACE TRIGGER hv_dept_heads_move AFTER UPDATE OF 隶属部门 ON 员工详细资料 FOR EACH ROW "
           "WHEN (OLD.隶属部门 IS DISTINCT FROM NEW.隶属部门) EXECUTE FUNCTION hv_dept_heads_keep()"_s;
    // A TRUNCATE passes the row triggers by.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_dept_heads_clear() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM hv_dept_heads;
    RETURN NULL;
END $$)sql"_s;
    all << u"CREATE OR REPLACE TRIGGER hv_dept_heads_clear AFTER TRUNCATE ON 员工详细资料 "
           "FOR EACH STATEMENT EXECUTE FUNCTION hv_dept_heads_clear()"_s;
    // The rows of each department summed into one. A folder already at work makes a second one
    // unnecessary; the rows it does not see (not yet committed) stay as they are.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_dept_heads_fold() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    IF pg_try_advisory_xact_lock(hashtext('halvenor department heads')) THEN
        WITH gone AS (DELETE FROM hv_dept_heads RETURNING 部门, 人数)
        INSERT INTO hv_dept_heads (部门, 人数) SELECT 部门, sum(人数) FROM gone GROUP BY 部门 HAVING sum(人数) <> 0;
    END IF;
END $$)sql"_s;
    // The counts made anew from the rows, in one statement: its one snapshot sees the employees
    // and the count rows of every transaction committed before it, and neither of one after.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_dept_heads_rebuild() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(hashtext('halvenor department heads'));
    WITH gone AS (DELETE FROM hv_dept_heads)
    INSERT INTO hv_dept_heads (部门, 人数) SELECT 隶属部门, count(*) FROM 员工详细资料 GROUP BY 隶属部门;
END $$)sql"_s;
    // Whether the counts agree with the rows; when they do not, they are made anew (false).
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_dept_heads_verify() RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
    IF EXISTS (WITH kept AS (SELECT 部门, sum(人数) AS n FROM hv_dept_heads GROUP BY 部门 HAVING sum(人数) <> 0),
                    counted AS (SELECT 隶属部门 AS 部门, count(*) AS n FROM 员工详细资料 GROUP BY 隶属部门)
               (SELECT * FROM kept EXCEPT SELECT * FROM counted) UNION ALL (SELECT * FROM counted EXCEPT SELECT * FROM kept)) THEN
        PERFORM hv_dept_heads_rebuild();
        RETURN false;
    END IF;
    RETURN true;
END $$)sql"_s;

    // Every character and every pair of characters of a value.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_short_grams(value text) RETURNS text[] LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
SELECT array(SELECT substr(value, i, k) FROM generate_series(1, length(value)) AS i, (VALUES (1), (2)) AS w(k)
             WHERE i + k - 1 <= length(value)) $$)sql"_s;
    // What a value ILIKE pattern (without an escape character) must hold among them: the pattern
    // folded as ILIKE folds it, then of each piece between the wildcards its pairs, or the piece
    // itself when it is one character.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pattern_grams(pattern text) RETURNS text[] LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
SELECT coalesce(array_agg(DISTINCT substr(s, i, 2)), '{}') FROM regexp_split_to_table(lower(pattern), '[%_]') AS s,
       generate_series(1, greatest(length(s) - 1, 1)) AS i WHERE s <> '' $$)sql"_s;
    int n = 0;
    for (const QString &column : KeptCounts::shortColumns())
        all << u"CREATE INDEX IF NOT EXISTS 员工短词索引_%1 ON 员工详细资料 USING gin (hv_short_grams(lower(%2)))"_s.arg(++n).arg(
            column);
    return all;
}

std::optional<IndexedCondition> shortCondition(const QString &column, const QString &typed)
{
    if (!KeptCounts::shortColumns().contains(column))
        return std::nullopt;
    qsizetype longest = 0, piece = 0;
    for (const char32_t c : typed.toUcs4()) {
        piece = c == U'%' || c == U'_' ? 0 : piece + 1;
        longest = std::max(longest, piece);
    }
    // Three characters or more are the trigram index's; wildcards alone match nearly everybody.
    if (longest == 0 || longest > 2)
        return std::nullopt;
    const QString pattern = u'%' + typed + u'%';
    return IndexedCondition{u"%1 like ? and hv_short_grams(lower(%1)) @> hv_pattern_grams(?)"_s.arg(quoteIdentifier(column)),
                            {pattern, pattern}};
}

bool verifyKept(PGconn *conn)
{
    const ServerConnect::Result agreed = ServerConnect::exec(conn, "SELECT hv_dept_heads_verify()");
    return PQntuples(agreed.get()) == 1 && PQgetvalue(agreed.get(), 0, 0)[0] == 't';
}

} // namespace ServerSchema
