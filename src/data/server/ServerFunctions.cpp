// The collations, operators and functions that let the server run the SQL the windows write for
// SQLite, with SQLite's results.
#include "data/server/ServerSchemaParts.h"

using namespace Qt::StringLiterals;

namespace ServerSchema {

// Builds, without running anything, the SQL statements that give PostgreSQL the functions and
// operators SQLite's dialect expects. They must run in list order, because functions call earlier
// ones and an operator needs its function to exist. Overloads for dates, numbers and jsonb mostly
// turn the value into text and hand it to a text version or a built-in operator; dates always
// become YYYY-MM-DD first. The date functions share hv_time, which reads the value and applies its
// modifiers.
QStringList functionStatements()
{
    QStringList all;
    // NOCASE compares letters without their case; PINYIN orders Chinese by pinyin with Latin
    // letters first, as the file's collator does.
    all << u"CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"_s;
    // Without a deterministic clause the default holds, and texts that ICU ranks equal are still
    // told apart by their bytes. nocase switches that off, which is what makes 'Li' equal to 'LI'.
    all << u"CREATE COLLATION pinyin (provider = icu, locale = 'zh-u-co-pinyin-kr-latn-hani')"_s;

    // GLOB as the operators #~# and #!~#: * any run, ? one character, [...] a class (^ negates),
    // letter case kept. A pattern with an open bracket matches nothing.
    all << uR"sql(CREATE FUNCTION hv_glob_pattern(pattern text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    out text := '^';
    i integer := 1;
    j integer;
    n integer := length(pattern);
    c text;
BEGIN
    WHILE i <= n LOOP
        c := substr(pattern, i, 1);
        IF c = '*' THEN
            out := out || '.*';
        ELSIF c = '?' THEN
            out := out || '.';
        ELSIF c = '[' THEN
            j := i + 1;
            IF substr(pattern, j, 1) = '^' THEN j := j + 1; END IF;
            IF substr(pattern, j, 1) = ']' THEN j := j + 1; END IF;
            WHILE j <= n AND substr(pattern, j, 1) <> ']' LOOP j := j + 1; END LOOP;
            IF j > n THEN RETURN NULL; END IF;
            out := out || '[' || replace(replace(substr(pattern, i + 1, j - i - 1), '\', '\\'), '[', '\[') || ']';
            i := j;
        ELSIF c ~ '^[A-Za-z0-9]$' OR ascii(c) > 127 THEN
            out := out || c;
        ELSE
            out := out || '\' || c;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN out || '$';
END $$)sql"_s;
    // The pattern is turned into an anchored regular expression: a*[0-9] becomes ^a.*[0-9]$, and
    // other ASCII signs get a backslash so that they stand for themselves. A NULL value or pattern
    // gives NULL. An open bracket makes hv_glob_pattern return NULL as well, which coalesce turns
    // into false.
    all << uR"sql(CREATE FUNCTION hv_glob(value text, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN value IS NULL OR pattern IS NULL THEN NULL ELSE coalesce(value ~ hv_glob_pattern(pattern), false) END $$)sql"_s;
    // The pattern sees the ISO text of the date, so 2024-05-* matches every day of May 2024.
    all << u"CREATE FUNCTION hv_glob(value date, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT hv_glob(to_char(value, 'YYYY-MM-DD'), pattern) $$"_s;
    all << u"CREATE FUNCTION hv_glob(value bigint, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT hv_glob(value::text, pattern) $$"_s;
    // The operators are chosen by the type on the left. Smaller integer columns need no entry of
    // their own, since PostgreSQL widens them to bigint implicitly.
    for (const QString &type : {u"text"_s, u"date"_s, u"bigint"_s}) {
        // NOT of NULL stays NULL, so a NULL value satisfies neither operator, while a pattern with
        // an open bracket makes this one true for every value that is not NULL.
        all << u"CREATE FUNCTION hv_not_glob(value %1, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
               "$$ SELECT NOT hv_glob(value, pattern) $$"_s.arg(type);
        all << u"CREATE OPERATOR #~# (LEFTARG = %1, RIGHTARG = text, FUNCTION = hv_glob)"_s.arg(type);
        all << u"CREATE OPERATOR #!~# (LEFTARG = %1, RIGHTARG = text, FUNCTION = hv_not_glob)"_s.arg(type);
    }

    // LIKE on a number or a date reads it as text, as SQLite does.
    for (const QString &type : {u"bigint"_s, u"date"_s}) {
        const QString text = type == u"date" ? u"to_char(value, 'YYYY-MM-DD')"_s : u"value::text"_s;
        // Both sides of the inner ILIKE are text, so it uses the built-in operator and does not
        // come back to this function.
        all << u"CREATE FUNCTION hv_ilike(value %1, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
               "$$ SELECT %2 ILIKE pattern $$"_s.arg(type, text);
        all << u"CREATE FUNCTION hv_not_ilike(value %1, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
               "$$ SELECT %2 NOT ILIKE pattern $$"_s.arg(type, text);
        // PostgreSQL's parser turns ILIKE into ~~* and NOT ILIKE into !~~*, so defining these two
        // operators makes the keywords themselves work on the type.
        all << u"CREATE OPERATOR ~~* (LEFTARG = %1, RIGHTARG = text, FUNCTION = hv_ilike)"_s.arg(type);
        all << u"CREATE OPERATOR !~~* (LEFTARG = %1, RIGHTARG = text, FUNCTION = hv_not_ilike)"_s.arg(type);
    }

    // The change log's values (jsonb scalars) read as SQLite reads the value it keeps: a string
    // by its characters, a number by its digits.
    all << u"CREATE FUNCTION hv_ilike(value jsonb, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT (value #>> '{}') ILIKE pattern $$"_s;
    // The empty path in #>> '{}' takes the value itself as text: the string "abc" gives abc
    // without quotes, and 12 gives 12. A JSON null gives SQL NULL, so such a value is found by
    // neither ILIKE nor NOT ILIKE.
    all << u"CREATE FUNCTION hv_not_ilike(value jsonb, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT (value #>> '{}') NOT ILIKE pattern $$"_s;
    all << u"CREATE OPERATOR ~~* (LEFTARG = jsonb, RIGHTARG = text, FUNCTION = hv_ilike)"_s;
    all << u"CREATE OPERATOR !~~* (LEFTARG = jsonb, RIGHTARG = text, FUNCTION = hv_not_ilike)"_s;
    // max and min of them in SQLite's order: numbers before texts.
    all << uR"sql(CREATE FUNCTION hv_log_value_after(a jsonb, b jsonb) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT AS $$
SELECT CASE WHEN jsonb_typeof(a) = jsonb_typeof(b) THEN a > b ELSE jsonb_typeof(a) = 'string' END $$)sql"_s;
    // With 5 and "abc" the types differ, so hv_log_value_after calls the string the later one and
    // "abc" is the larger. Within one type jsonb's own comparison decides; equal values keep a.
    all << u"CREATE FUNCTION hv_log_value_larger(a jsonb, b jsonb) RETURNS jsonb LANGUAGE sql IMMUTABLE STRICT AS "
           "$$ SELECT CASE WHEN hv_log_value_after(b, a) THEN b ELSE a END $$"_s;
    all << u"CREATE FUNCTION hv_log_value_smaller(a jsonb, b jsonb) RETURNS jsonb LANGUAGE sql IMMUTABLE STRICT AS "
           "$$ SELECT CASE WHEN hv_log_value_after(a, b) THEN b ELSE a END $$"_s;
    // There is no initial value and the step function is STRICT, so the aggregate starts from the
    // first value that is not NULL and skips the NULLs. With nothing but NULLs the result is NULL.
    all << u"CREATE AGGREGATE max(jsonb) (SFUNC = hv_log_value_larger, STYPE = jsonb)"_s;
    all << u"CREATE AGGREGATE min(jsonb) (SFUNC = hv_log_value_smaller, STYPE = jsonb)"_s;

    // A comparison counts as 0 or 1 in arithmetic (an age less one before the birthday).
    for (const QString &type : {u"integer"_s, u"bigint"_s}) {
        // PostgreSQL has no minus between a number and a boolean. For an age, 2025 - 1990 gives
        // 35, and a true "birthday still to come" takes off 1, leaving 34. A NULL comparison makes
        // the result NULL.
        all << u"CREATE FUNCTION hv_minus(a %1, b boolean) RETURNS %1 LANGUAGE sql IMMUTABLE AS "
               "$$ SELECT a - b::integer $$"_s.arg(type);
        all << u"CREATE FUNCTION hv_plus(a %1, b boolean) RETURNS %1 LANGUAGE sql IMMUTABLE AS "
               "$$ SELECT a + b::integer $$"_s.arg(type);
        all << u"CREATE OPERATOR - (LEFTARG = %1, RIGHTARG = boolean, FUNCTION = hv_minus)"_s.arg(type);
        all << u"CREATE OPERATOR + (LEFTARG = %1, RIGHTARG = boolean, FUNCTION = hv_plus)"_s.arg(type);
    }

    // SQLite's time value: 'now' (UTC) or an ISO date or date and time, then its modifiers
    // (localtime, utc, start of day/month/year, +N day/hour/minute/second/month/year); NULL for
    // what SQLite cannot read. A month moved past its last day runs into the next month.
    all << uR"sql(CREATE FUNCTION hv_time(value text, modifiers text[]) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
    t timestamp;
    m text;
    amount numeric;
    unit text;
    months integer;
BEGIN
    IF value IS NULL THEN RETURN NULL; END IF;
    value := btrim(value);
    IF lower(value) = 'now' THEN
        t := timezone('UTC', statement_timestamp());
    ELSIF value ~ '^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?)?$' THEN
        BEGIN
            t := replace(value, 'T', ' ')::timestamp;
        EXCEPTION WHEN others THEN
            RETURN NULL;
        END;
    ELSIF value ~ '^\d{2}:\d{2}(:\d{2}(\.\d+)?)?$' THEN
        t := ('2000-01-01 ' || value)::timestamp;
    ELSE
        RETURN NULL;
    END IF;
    FOREACH m IN ARRAY coalesce(modifiers, '{}') LOOP
        IF m IS NULL THEN RETURN NULL; END IF;
        m := lower(btrim(m));
        IF m = 'localtime' THEN
            t := timezone(current_setting('TimeZone'), timezone('UTC', t));
        ELSIF m = 'utc' THEN
            t := timezone('UTC', timezone(current_setting('TimeZone'), t));
        ELSIF m IN ('start of day', 'start of month', 'start of year') THEN
            t := date_trunc(substr(m, 10), t);
        ELSIF m ~ '^[+-]?\d+(\.\d+)? *(day|hour|minute|second|month|year)s?$' THEN
            amount := substring(m from '^[+-]?\d+(?:\.\d+)?')::numeric;
            unit := substring(m from '(day|hour|minute|second|month|year)');
            IF unit IN ('month', 'year') THEN
                months := extract(year from t)::integer * 12 + extract(month from t)::integer - 1
                          + trunc(amount)::integer * CASE unit WHEN 'year' THEN 12 ELSE 1 END;
                t := make_date(months / 12, months % 12 + 1, 1) + (extract(day from t)::integer - 1) + t::time;
            ELSE
                t := t + amount * ('1 ' || unit)::interval;
            END IF;
        ELSE
            RETURN NULL;
        END IF;
    END LOOP;
    RETURN t;
END $$)sql"_s;
    // hv_time applies the modifiers from left to right before formatting starts. Adding a month to
    // 2024-01-31 counts 30 days on from 1 February and gives 2024-03-02. In the format, a letter
    // missing from the CASE, or a % at the very end, yields NULL and makes the whole result NULL.
    // STABLE rather than IMMUTABLE, since 'now' and the session's time zone enter into it.
    all << uR"sql(CREATE FUNCTION strftime(format text, value text, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    t timestamp := hv_time(value, modifiers);
    out text := '';
    i integer := 1;
    c text;
BEGIN
    IF t IS NULL OR format IS NULL THEN RETURN NULL; END IF;
    WHILE i <= length(format) LOOP
        c := substr(format, i, 1);
        IF c = '%' THEN
            i := i + 1;
            c := substr(format, i, 1);
            out := out || CASE c
                WHEN 'd' THEN to_char(t, 'DD')
                WHEN 'f' THEN to_char(t, 'SS.MS')
                WHEN 'H' THEN to_char(t, 'HH24')
                WHEN 'j' THEN to_char(t, 'DDD')
                WHEN 'm' THEN to_char(t, 'MM')
                WHEN 'M' THEN to_char(t, 'MI')
                WHEN 's' THEN extract(epoch from t)::bigint::text
                WHEN 'S' THEN to_char(t, 'SS')
                WHEN 'w' THEN extract(dow from t)::integer::text
                WHEN 'Y' THEN to_char(t, 'YYYY')
                WHEN '%' THEN '%'
            END;
            IF out IS NULL THEN RETURN NULL; END IF;
        ELSE
            out := out || c;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN out;
END $$)sql"_s;
    // The word VARIADIC passes the array on whole; without it the call would offer a text[] where
    // single texts are expected and find no function.
    all << u"CREATE FUNCTION strftime(format text, value date, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text "
           "LANGUAGE sql STABLE AS $$ SELECT strftime(format, to_char(value, 'YYYY-MM-DD'), VARIADIC modifiers) $$"_s;
    // Makes four functions, date and datetime, each for a text and for a date. They return text,
    // as SQLite does, and NULL where hv_time cannot read the value.
    for (const auto &[name, format] : {std::pair{u"date"_s, u"YYYY-MM-DD"_s}, std::pair{u"datetime"_s, u"YYYY-MM-DD HH24:MI:SS"_s}}) {
        // date('2024-05-17', 'start of month') gives 2024-05-01: hv_time cuts "start of " off the
        // modifier and passes the rest to date_trunc.
        all << u"CREATE FUNCTION %1(value text, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text LANGUAGE sql STABLE "
               "AS $$ SELECT to_char(hv_time(value, modifiers), '%2') $$"_s.arg(name, format);
        // hv_time reads only text, so the date is written out first. It then stands at midnight,
        // and datetime of a date without modifiers ends in 00:00:00.
        all << u"CREATE FUNCTION %1(value date, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text LANGUAGE sql STABLE "
               "AS $$ SELECT to_char(hv_time(to_char(value, 'YYYY-MM-DD'), modifiers), '%2') $$"_s.arg(name, format);
    }

    // anycompatible brings both arguments to a common type, so an integer and a numeric may be
    // mixed as in coalesce.
    all << u"CREATE FUNCTION ifnull(a anycompatible, b anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT coalesce(a, b) $$"_s;
    // Positions count from 1 and 0 means not found: instr('abc', 'c') is 3.
    all << u"CREATE FUNCTION instr(haystack text, needle text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT strpos(haystack, needle) $$"_s;
    // Booleans count as integer, because SQLite's comparisons give 0 or 1. Dates fall through to
    // 'text', which is how SQLite keeps them.
    all << uR"sql(CREATE FUNCTION typeof(value anyelement) RETURNS text LANGUAGE sql STABLE AS $$
SELECT CASE WHEN value IS NULL THEN 'null'
            WHEN pg_typeof(value) IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype, 'boolean'::regtype) THEN 'integer'
            WHEN pg_typeof(value) IN ('real'::regtype, 'double precision'::regtype, 'numeric'::regtype) THEN 'real'
            WHEN pg_typeof(value) = 'bytea'::regtype THEN 'blob'
            ELSE 'text' END $$)sql"_s;
    // Needed for quoted literals: they have no type of their own yet, and anyelement cannot be
    // worked out from them.
    all << u"CREATE FUNCTION typeof(value text) RETURNS text LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT CASE WHEN value IS NULL THEN 'null' ELSE 'text' END $$"_s;
    // jsonb keeps a number's fraction, so the written form decides: 2 is integer, while 2.5 and
    // 2.0 are real. A JSON null counts as null, like an SQL NULL.
    all << uR"sql(CREATE FUNCTION typeof(value jsonb) RETURNS text LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN value IS NULL OR jsonb_typeof(value) = 'null' THEN 'null'
            WHEN jsonb_typeof(value) = 'number' THEN CASE WHEN value::text ~ '[.eE]' THEN 'real' ELSE 'integer' END
            ELSE 'text' END $$)sql"_s;
    // A date read by its characters, as SQLite reads the text it keeps.
    all << u"CREATE FUNCTION substr(value date, start integer) RETURNS text LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT substr(to_char(value, 'YYYY-MM-DD'), start) $$"_s;
    // With start 6 and count 2, the date 2024-05-17 gives 05, its month.
    all << u"CREATE FUNCTION substr(value date, start integer, count integer) RETURNS text LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT substr(to_char(value, 'YYYY-MM-DD'), start, count) $$"_s;
    // Gives 10 for a date with a four-digit year, and NULL for NULL.
    all << u"CREATE FUNCTION length(value date) RETURNS integer LANGUAGE sql IMMUTABLE AS "
           "$$ SELECT length(to_char(value, 'YYYY-MM-DD')) $$"_s;
    // The columns of a table as SQLite's pragma lists them (the hidden key left out). The table
    // is named by $1: in an SQL function a bare table_name would be the catalogue's own column.
    all << uR"sql(CREATE FUNCTION pragma_table_info(table_name text)
RETURNS TABLE (cid integer, name text, type text, notnull integer, dflt_value text, pk integer) LANGUAGE sql STABLE AS $$
SELECT (c.ordinal_position - 1)::integer, c.column_name::text, c.data_type::text,
       (c.is_nullable = 'NO')::integer, c.column_default::text, 0
FROM information_schema.columns AS c
WHERE c.table_schema = current_schema()
  AND c.table_name = translate($1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
  AND c.column_name <> 'hv_rowid'
ORDER BY c.ordinal_position $$)sql"_s;
    return all;
}

} // namespace ServerSchema
