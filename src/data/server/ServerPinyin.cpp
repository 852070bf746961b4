// pinyin_match(value, typed) on the server, with the answers of Pinyin::matches: the value read as
// positions of syllables (PinyinMatch.cpp's parse), then the typed letters searched among their
// initials and in the full pinyin. The readings live in a table filled from the program's own.
#include "data/server/ServerSchemaParts.h"

#include "text/PinyinMatch.h"
#include "core/RuntimeError.h"
#include "data/server/ServerConnect.h"

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace ServerSchema {

namespace {

/// The INSERT of the program's surname readings into hv_pinyin_surnames.
QString surnamesInsert()
{
    QStringList rows;
    int ordinal = 0;
    for (const Pinyin::SurnameReading &surname : Pinyin::surnameReadings()) {
        QStringList syllables;
        for (const std::string_view syllable : surname.syllables)
            syllables << QString::fromLatin1(syllable.data(), qsizetype(syllable.size()));
        rows << u"(%1, '%2', '{%3}')"_s.arg(++ordinal)
                    .arg(QString::fromUtf16(surname.characters.data(), qsizetype(surname.characters.size())),
                         syllables.join(u','));
    }
    return u"INSERT INTO hv_pinyin_surnames (ordinal, characters, syllables) VALUES "_s + rows.join(u", "_s);
}

/// The program's readings as two arrays in the server's text form, the codes and their lists
/// (letters and commas only).
QList<QByteArray> readingArrays()
{
    QByteArray codes = "{", lists = "{";
    for (char32_t c = 0x80; c <= 0x3134f; ++c) {
        const std::string_view list = Pinyin::readingList(c);
        if (list.empty())
            continue;
        if (codes.size() > 1) {
            codes += ',';
            lists += ',';
        }
        codes += QByteArray::number(uint(c));
        lists += '"' + QByteArray(list.data(), qsizetype(list.size())) + '"';
    }
    codes += '}';
    lists += '}';
    return {codes, lists};
}

constexpr const char *ReadingsInsert =
    "INSERT INTO hv_pinyin_readings (code, readings) SELECT * FROM unnest($1::integer[], $2::text[])";

} // namespace

QStringList pinyinStatements()
{
    QStringList all;
    all << u"CREATE TABLE hv_pinyin_readings (code integer PRIMARY KEY, readings text NOT NULL)"_s;
    all << u"CREATE TABLE hv_pinyin_surnames (ordinal integer PRIMARY KEY, characters text NOT NULL, syllables text[] NOT NULL)"_s;
    all << surnamesInsert();

    // The functions only read the readings tables: they are marked parallel safe and costly, so
    // that the server shares a search over many employees out among its workers.
    // The positions of a value, each a comma-separated list of the syllables it may be read as;
    // '#' for a digit or a Han character without a reading (nothing typed matches it).
    all << uR"sql(CREATE FUNCTION hv_pinyin_positions(value text) RETURNS text[] LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE COST 1000 AS $$
DECLARE
    chars text[] := regexp_split_to_array(value, '');
    surname text[];
    surnameLength integer;
    positions text[] := '{}';
    cp integer;
    list text;
BEGIN
    SELECT s.syllables INTO surname FROM hv_pinyin_surnames AS s WHERE starts_with(value, s.characters)
    ORDER BY s.ordinal LIMIT 1;
    surnameLength := coalesce(array_length(surname, 1), 0);
    FOR i IN 1 .. coalesce(array_length(chars, 1), 0) LOOP
        cp := ascii(chars[i]);
        IF cp BETWEEN 65313 AND 65338 THEN
            cp := cp - 65313 + 65;
        ELSIF cp BETWEEN 65345 AND 65370 THEN
            cp := cp - 65345 + 97;
        END IF;
        CONTINUE WHEN cp IN (32, 9, 13, 10, 12288, 160);
        list := NULL;
        IF cp >= 128 THEN
            SELECT r.readings INTO list FROM hv_pinyin_readings AS r WHERE r.code = cp;
        END IF;
        IF cp BETWEEN 65 AND 90 OR cp BETWEEN 97 AND 122 THEN
            positions := array_append(positions, chr(cp | 32));
        ELSIF cp BETWEEN 48 AND 57 OR cp BETWEEN 65296 AND 65305
              OR (list IS NULL AND i > surnameLength
                  AND (cp BETWEEN 13312 AND 40959 OR cp BETWEEN 63744 AND 64255 OR cp BETWEEN 131072 AND 201551)) THEN
            positions := array_append(positions, '#');
        ELSIF list IS NULL AND i > surnameLength THEN
            CONTINUE; -- punctuation is passed over like a blank
        ELSIF i <= surnameLength THEN
            positions := array_append(positions, array_to_string(
                surname[i] || array_remove(string_to_array(coalesce(list, ''), ','), surname[i]), ','));
        ELSE
            positions := array_append(positions, list);
        END IF;
    END LOOP;
    RETURN positions;
END $$)sql"_s;

    // Whether typed occurs in the positions: reached[k + 1] says typed's first k letters end at
    // the boundary before the current position.
    all << uR"sql(CREATE FUNCTION hv_pinyin_search(positions text[], typed text, initials boolean) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE COST 1000 AS $$
DECLARE
    n integer := length(typed);
    reached boolean[] := array_fill(false, ARRAY[n + 1]);
    following boolean[];
    candidates text;
    syllable text;
    m integer;
    len integer;
BEGIN
    FOREACH candidates IN ARRAY positions LOOP
        following := array_fill(false, ARRAY[n + 1]);
        reached[1] := true;
        FOREACH syllable IN ARRAY string_to_array(candidates, ',') LOOP
            IF initials THEN
                syllable := substr(syllable, 1, 1);
            END IF;
            len := length(syllable);
            FOR k IN 0 .. n - 1 LOOP
                CONTINUE WHEN NOT reached[k + 1] OR substr(syllable, 1, 1) <> substr(typed, k + 1, 1);
                m := 0;
                WHILE m < len AND k + m < n AND substr(syllable, m + 1, 1) = substr(typed, k + m + 1, 1) LOOP
                    m := m + 1;
                END LOOP;
                IF k + m = n THEN
                    RETURN true;
                END IF;
                IF m = len THEN
                    following[k + m + 1] := true;
                END IF;
            END LOOP;
            -- Full pinyin: a match may also start inside a syllable (sanf in zhangsanfeng).
            IF NOT initials THEN
                FOR j IN 1 .. len - 1 LOOP
                    CONTINUE WHEN substr(syllable, j + 1, 1) <> substr(typed, 1, 1);
                    m := 0;
                    WHILE j + m < len AND m < n AND substr(syllable, j + m + 1, 1) = substr(typed, m + 1, 1) LOOP
                        m := m + 1;
                    END LOOP;
                    IF m = n THEN
                        RETURN true;
                    END IF;
                    IF j + m = len THEN
                        following[m + 1] := true;
                    END IF;
                END LOOP;
            END IF;
        END LOOP;
        reached := following;
    END LOOP;
    RETURN false;
END $$)sql"_s;

    // The typed text: blanks left out, case ignored; anything but letters matches nothing.
    all << uR"sql(CREATE FUNCTION pinyin_match(value text, typed text) RETURNS boolean LANGUAGE plpgsql STABLE PARALLEL SAFE COST 1000 AS $$
DECLARE
    letters text := '';
    cp integer;
    positions text[];
BEGIN
    IF value IS NULL OR typed IS NULL THEN
        RETURN NULL;
    END IF;
    FOR i IN 1 .. length(typed) LOOP
        cp := ascii(substr(typed, i, 1));
        CONTINUE WHEN cp IN (32, 9);
        IF cp > 127 OR (cp | 32) NOT BETWEEN 97 AND 122 THEN
            RETURN false;
        END IF;
        letters := letters || chr(cp | 32);
    END LOOP;
    IF letters = '' THEN
        RETURN true;
    END IF;
    positions := hv_pinyin_positions(value);
    RETURN hv_pinyin_search(positions, letters, true) OR hv_pinyin_search(positions, letters, false);
END $$)sql"_s;
    all << u"CREATE FUNCTION pinyin_match(value bigint, typed text) RETURNS boolean LANGUAGE sql STABLE PARALLEL SAFE AS "
           "$$ SELECT pinyin_match(value::text, typed) $$"_s;
    all << u"CREATE FUNCTION pinyin_match(value date, typed text) RETURNS boolean LANGUAGE sql STABLE PARALLEL SAFE AS "
           "$$ SELECT pinyin_match(to_char(value, 'YYYY-MM-DD'), typed) $$"_s;
    return all;
}

void loadPinyinReadings(PGconn *conn)
{
    const QList<QByteArray> arrays = readingArrays();
    const char *values[] = {arrays.at(0).constData(), arrays.at(1).constData()};
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn, ReadingsInsert, 2, nullptr, values, nullptr, nullptr, 0), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw RuntimeError(ErrCannotOpenDatabase,
                           u"不能在服务器上创建数据库：%1"_s.arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
}

void refillPinyinReadings(PGconn *conn)
{
    ServerConnect::exec(conn, "DELETE FROM hv_pinyin_readings");
    ServerConnect::exec(conn, ReadingsInsert, readingArrays());
    ServerConnect::exec(conn, "DELETE FROM hv_pinyin_surnames");
    ServerConnect::exec(conn, surnamesInsert().toUtf8());
}

} // namespace ServerSchema
