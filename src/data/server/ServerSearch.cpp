// The server's search indexes: trigram indexes (pg_trgm) on the short text columns, which serve a
// "contains" search of three characters or more, and the pinyin keys of the name columns, kept by
// a trigger from the readings table so that a 拼音 search reads an index instead of reading every
// name's pinyin. Every statement may run again on a database that has them (an upgrade runs them,
// then hv_pinyin_keys_rebuild() for the rows already there).
#include "data/server/ServerSchemaParts.h"

#include "data/file/SearchIndex.h"

using namespace Qt::StringLiterals;

namespace ServerSchema {

QStringList pinyinKeyColumns()
{
    return {u"姓名"_s, u"配偶姓名"_s};
}

QStringList searchStatements()
{
    QStringList all;
    // A trusted extension: the database's owner may create it.
    all << u"CREATE EXTENSION IF NOT EXISTS pg_trgm"_s;
    int n = 0;
    for (const QString &column : SearchIndex::columns())
        all << u"CREATE INDEX IF NOT EXISTS 员工全文索引_%1 ON 员工详细资料 USING gin (%2 gin_trgm_ops)"_s.arg(++n).arg(column);

    // Every way a value can be read: for each choice of one reading per character, the initials
    // and the full pinyin run together ('#' stands for what has no reading). A value with more
    // than 64 such choices gets the key '*', which every search takes as a candidate.
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pinyin_keys(value text) RETURNS SETOF text LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    positions text[] := hv_pinyin_positions(value);
    initials text[] := ARRAY[''];
    fulls text[] := ARRAY[''];
    candidates text[];
    choices bigint := 1;
BEGIN
    FOR i IN 1 .. coalesce(array_length(positions, 1), 0) LOOP
        candidates := string_to_array(positions[i], ',');
        choices := choices * array_length(candidates, 1);
        IF choices > 64 THEN
            RETURN NEXT '*';
            RETURN;
        END IF;
        SELECT array_agg(p.i || substr(c, 1, 1)), array_agg(p.f || c) INTO initials, fulls
        FROM unnest(initials, fulls) AS p(i, f), unnest(candidates) AS c;
    END LOOP;
    RETURN QUERY SELECT DISTINCT k FROM unnest(initials || fulls) AS k WHERE k <> '';
END $$)sql"_s;
    all << u"CREATE TABLE IF NOT EXISTS hv_pinyin_keys (hv_rowid bigint NOT NULL, field text NOT NULL, key text NOT NULL)"_s;
    all << u"CREATE INDEX IF NOT EXISTS hv_pinyin_keys_row ON hv_pinyin_keys (hv_rowid)"_s;
    all << u"CREATE INDEX IF NOT EXISTS hv_pinyin_keys_key ON hv_pinyin_keys USING gin (key gin_trgm_ops)"_s;
    // The values with too many readings, which every search takes (an OR with them would scan).
    all << u"CREATE INDEX IF NOT EXISTS hv_pinyin_keys_any ON hv_pinyin_keys (hv_rowid) WHERE key = '*'"_s;
    QStringList inserts;
    for (const QString &column : pinyinKeyColumns())
        inserts << u"SELECT NEW.hv_rowid, '%1', k FROM hv_pinyin_keys(NEW.%1) AS k"_s.arg(column);
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pinyin_keys_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        DELETE FROM hv_pinyin_keys WHERE hv_rowid = OLD.hv_rowid;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        INSERT INTO hv_pinyin_keys (hv_rowid, field, key) %1;
    END IF;
    RETURN NULL;
END $$)sql"_s.arg(inserts.join(u" UNION ALL "_s));
    all << u"CREATE OR REPLACE TRIGGER hv_pinyin_keys_keep AFTER INSERT OR DELETE OR UPDATE OF %1, hv_rowid ON 员工详细资料 "
           "FOR EACH ROW EXECUTE FUNCTION hv_pinyin_keys_keep()"_s.arg(pinyinKeyColumns().join(u", "_s));
    // After rows came in with the triggers off (a copy, a restore): the keys made anew.
    QStringList rebuilt;
    for (const QString &column : pinyinKeyColumns())
        rebuilt << u"SELECT e.hv_rowid, '%1', k FROM 员工详细资料 AS e, hv_pinyin_keys(e.%1) AS k"_s.arg(column);
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pinyin_keys_rebuild() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM hv_pinyin_keys;
    INSERT INTO hv_pinyin_keys (hv_rowid, field, key) %1;
END $$)sql"_s.arg(rebuilt.join(u" UNION ALL "_s));
    return all;
}

namespace {

/// The INSERT of the pieces of the keys that keys (a condition on k) selects.
QString piecesInsert(const QString &keys)
{
    return uR"sql(INSERT INTO hv_pinyin_pieces (hv_rowid, field, pieces)
    SELECT k.hv_rowid, k.field, array_agg(DISTINCT p ORDER BY p)
    FROM hv_pinyin_keys AS k, generate_series(1, length(k.key)) AS i, generate_series(1, 2) AS n, substr(k.key, i, n) AS p
    WHERE %1 AND k.key <> '*' AND p ~ '^[a-z]{1,2}$' GROUP BY k.hv_rowid, k.field)sql"_s.arg(keys);
}

} // namespace

QStringList pieceStatements()
{
    QStringList all;
    // The one- and two-letter pieces of a value's keys: pinyin_match(value, L) of one or two
    // letters holds exactly when L is one of them, as a key holds one reading's initials or
    // full pinyin run together and the match is a substring of one of them. '#' and what
    // spans it match no letters; a value keyed '*' has no pieces and is judged by the match.
    all << u"CREATE TABLE IF NOT EXISTS hv_pinyin_pieces (hv_rowid bigint NOT NULL, field text NOT NULL, pieces text[] NOT NULL)"_s;
    all << u"CREATE INDEX IF NOT EXISTS hv_pinyin_pieces_row ON hv_pinyin_pieces (hv_rowid)"_s;
    all << u"CREATE INDEX IF NOT EXISTS hv_pinyin_pieces_pieces ON hv_pinyin_pieces USING gin (pieces)"_s;
    // Made from the keys of the row as the keys' trigger has just written them (a row's
    // triggers fire in the order of their names: hv_pinyin_keys_keep first).
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pinyin_pieces_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        DELETE FROM hv_pinyin_pieces WHERE hv_rowid = OLD.hv_rowid;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        %1;
    END IF;
    RETURN NULL;
END $$)sql"_s.arg(piecesInsert(u"k.hv_rowid = NEW.hv_rowid"_s));
    all << u"CREATE OR REPLACE TRIGGER hv_pinyin_pieces_keep AFTER INSERT OR DELETE OR UPDATE OF %1, hv_rowid ON 员工详细资料 "
           "FOR EACH ROW EXECUTE FUNCTION hv_pinyin_pieces_keep()"_s.arg(pinyinKeyColumns().join(u", "_s));
    all << uR"sql(CREATE OR REPLACE FUNCTION hv_pinyin_pieces_rebuild() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM hv_pinyin_pieces;
    %1;
END $$)sql"_s.arg(piecesInsert(u"true"_s));
    return all;
}

std::optional<IndexedCondition> piecesCondition(const QString &column, const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 2 || !pinyinKeyColumns().contains(column))
        return std::nullopt;
    return IndexedCondition{
        u"hv_rowid in (select hv_rowid from hv_pinyin_pieces where field = ? and pieces @> string_to_array(?, ',') "
        "union all select s.hv_rowid from 员工详细资料 as s where s.hv_rowid in "
        "(select hv_rowid from hv_pinyin_keys where field = ? and key = '*') and pinyin_match(s.%1, ?))"_s.arg(column),
        {column, letters, column, letters}};
}

} // namespace ServerSchema
