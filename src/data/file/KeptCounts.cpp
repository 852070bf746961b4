/*
 * Keeps running counts beside the employee table: rows per department, rows holding each single
 * character or pair of characters of the short-search columns, and which employee numbers a piece
 * of a name leads to. Triggers built as SQL text by objects() maintain them on insert, update and
 * delete, while fill() recomputes them from the rows. build() and ensure() create whatever
 * holdsAll() finds absent or different, and on request agrees() recounts and a mismatch leads to a
 * refill. For bulk inserts, setAdditionsAside() drops the insert trigger, the rows go in, and
 * countAdditions() then adds their share at once and restores the trigger.
 */
#include "data/file/KeptCounts.h"
#include "data/file/KeptCountsParts.h"

#include "data/file/FileHandle.h"
#include "data/file/SearchIndex.h"

#include <QHash>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace KeptCounts {

using namespace Parts;

namespace {

// Holds the integers 1 to LongestSplit, one per row, so that joining a value with it gives one row
// for each character position.
const QString Positions = u"短词位置"_s;
const QString OnInsert = u"短词计数_新增"_s;
const QString OnUpdate = u"短词计数_修改"_s;
const QString OnDelete = u"短词计数_删除"_s;

/// Values longer than this (in characters) are not split; one marks the short counts as not kept.
constexpr int LongestSplit = 4000;

/// The key of the row of 短词计数 that marks the short counts as not kept.
const QString Unkept = u""_s;

/// The distinct characters and pairs of characters of value (an expression such as new."姓名"),
/// folded as LIKE folds them, as a query of one column.
QString gramsOf(const QString &value)
{
    // UNION also drops repeats: "Abb" gives a, b, ab and bb, so a row counts once per gram however
    // often the gram occurs in it. A null or empty value gives no rows, which means a gram is
    // never empty and the key '' stays free for the special rows.
    return u"SELECT lower(substr(%1, n, 1)) AS g FROM %2 WHERE n <= length(%1) UNION "
           "SELECT lower(substr(%1, n, 2)) FROM %2 WHERE n < length(%1)"_s.arg(value, Positions);
}

QString col(const QString &prefix, const QString &column)
{
    return prefix + u'.' + quoteIdentifier(column);
}

QString addGrams(const QString &prefix, const QString &column, const QString &when)
{
    // The WHERE is needed even when the condition is just "true": without it the parser would take
    // ON CONFLICT for the ON of a join.
    return u"INSERT INTO %1 (列, 词, 人数) SELECT '%2', g, 1 FROM (%3) WHERE %4 "
           "ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + 1;"_s.arg(Grams, column, gramsOf(col(prefix, column)), when);
}

QString removeGrams(const QString &prefix, const QString &column, const QString &when)
{
    // A count that falls to 0 keeps its row; agrees() therefore skips zero rows when comparing.
    return u"UPDATE %1 SET 人数 = 人数 - 1 WHERE %4 AND 列 = '%2' AND 词 IN (%3);"_s.arg(
        Grams, column, gramsOf(col(prefix, column)), when);
}

QString addNameGrams(const QString &prefix, const QString &when)
{
    return u"INSERT OR IGNORE INTO %1 (词, 员工编号) SELECT g, %2 FROM (%3) WHERE %2 IS NOT NULL AND %4;"_s.arg(
        NameGrams, col(prefix, u"员工编号"_s), gramsOf(col(prefix, NameColumn)), when);
}

QString removeNameGrams(const QString &prefix, const QString &when)
{
    // An old number that is null equals nothing, so nothing is deleted, matching addNameGrams,
    // which stores nothing for such a row.
    return u"DELETE FROM %1 WHERE %4 AND 员工编号 = %2 AND 词 IN (%3);"_s.arg(
        NameGrams, col(prefix, u"员工编号"_s), gramsOf(col(prefix, NameColumn)), when);
}

QString markLong(const QString &prefix)
{
    QStringList longer;
    for (const QString &column : shortColumns())
        longer << u"length(%1) > %2"_s.arg(col(prefix, column)).arg(LongestSplit);
    // The row ('', '') is a mark and not an exact count: inserting a value of 4001 characters and
    // then updating that row adds 1 twice, and a delete takes nothing off. Only fill() sets it
    // back to what the rows say.
    return u"INSERT INTO %1 (列, 词, 人数) SELECT '', '', 1 WHERE %2 ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + 1;"_s
        .arg(Grams, longer.join(u" OR "_s));
}

QString addHead(const QString &prefix)
{
    // A null department is filed under '', since the key column takes no nulls; removeHead and
    // fill() must use the same coalesce to reach the same row.
    return u"INSERT INTO %1 (部门, 人数) VALUES (coalesce(%2, ''), 1) ON CONFLICT (部门) DO UPDATE SET 人数 = 人数 + 1;"_s
        .arg(HeadTable, col(prefix, u"隶属部门"_s));
}

QString removeHead(const QString &prefix)
{
    return u"UPDATE %1 SET 人数 = 人数 - 1 WHERE 部门 = coalesce(%2, '');"_s.arg(HeadTable, col(prefix, u"隶属部门"_s));
}

/// Employee numbers made of digits and capital ASCII letters only sort alike by pinyin and by
/// their bytes; the row ('员工编号', '') of 短词计数 counts the others.
const QString OutOfOrder = u"GLOB '*[^0-9A-Z]*'"_s;

QString addOutOfOrder(const QString &prefix, const QString &when)
{
    // GLOB is case-sensitive, so 'A01' is not counted and 'a01' is. A null number gives null and
    // is not counted either.
    return u"INSERT INTO %1 (列, 词, 人数) SELECT '员工编号', '', 1 WHERE %4 AND %2 %3 "
           "ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + 1;"_s.arg(Grams, col(prefix, u"员工编号"_s), OutOfOrder, when);
}

QString removeOutOfOrder(const QString &prefix, const QString &when)
{
    return u"UPDATE %1 SET 人数 = 人数 - 1 WHERE 列 = '员工编号' AND 词 = '' AND %4 AND %2 %3;"_s.arg(
        Grams, col(prefix, u"员工编号"_s), OutOfOrder, when);
}

// One table or trigger, with its sql exactly as sqlite_master keeps it, because holdsAll()
// compares the texts.
struct Object {
    QString type, name, sql;
};

// The tables and triggers in the order they are created. Changing even a space in one of these
// texts makes holdsAll() false for existing files, so the next build() drops everything here and
// counts afresh.
const QList<Object> &objects()
{
    static const QList<Object> all = [] {
        QString inserted = addHead(u"new"_s) + u' ' + markLong(u"new"_s);
        QString removed = removeHead(u"old"_s);
        QString updated;
        for (const QString &column : shortColumns()) {
            inserted += u' ' + addGrams(u"new"_s, column, u"true"_s);
            removed += u' ' + removeGrams(u"old"_s, column, u"true"_s);
            // IS NOT treats null as a value, so a change from null to a text, or back, is seen; <>
            // would yield null and skip it.
            const QString changed = u"old.%1 IS NOT new.%1"_s.arg(quoteIdentifier(column));
            // Old grams go out before the new ones come in, and shared ones cancel: from "ab" to
            // "ac", a ends unchanged, b and ab lose 1, c and ac gain 1.
            updated += removeGrams(u"old"_s, column, changed) + u' ' + addGrams(u"new"_s, column, changed) + u' ';
        }
        inserted += u' ' + addNameGrams(u"new"_s, u"true"_s) + u' ' + addOutOfOrder(u"new"_s, u"true"_s);
        removed += u' ' + removeNameGrams(u"old"_s, u"true"_s) + u' ' + removeOutOfOrder(u"old"_s, u"true"_s);
        const QString numberChanged = u"old.员工编号 IS NOT new.员工编号"_s;
        updated += removeOutOfOrder(u"old"_s, numberChanged) + u' ' + addOutOfOrder(u"new"_s, numberChanged) + u' ';
        // The name's grams are stored under the employee number, so a new number alone must move
        // them too, even when the name stays the same.
        const QString nameChanged = u"(old.姓名 IS NOT new.姓名 OR old.员工编号 IS NOT new.员工编号)"_s;
        updated += removeNameGrams(u"old"_s, nameChanged) + u' ' + addNameGrams(u"new"_s, nameChanged) + u' ';
        // Each statement carries its own condition because a trigger body has no branches; an
        // update that leaves the department alone touches neither row.
        updated += u"UPDATE %1 SET 人数 = 人数 - 1 WHERE old.隶属部门 IS NOT new.隶属部门 AND 部门 = coalesce(old.隶属部门, ''); "
                   "INSERT INTO %1 (部门, 人数) SELECT coalesce(new.隶属部门, ''), 1 WHERE old.隶属部门 IS NOT new.隶属部门 "
                   "ON CONFLICT (部门) DO UPDATE SET 人数 = 人数 + 1; "_s.arg(HeadTable);
        updated += markLong(u"new"_s);
        return QList<Object>{
            {u"table"_s, HeadTable, u"CREATE TABLE %1 (部门 SMALLINT NOT NULL PRIMARY KEY, 人数 INTEGER NOT NULL) WITHOUT ROWID"_s.arg(HeadTable)},
            {u"table"_s, Grams,
             u"CREATE TABLE %1 (列 TEXT NOT NULL, 词 TEXT NOT NULL, 人数 INTEGER NOT NULL, PRIMARY KEY (列, 词)) WITHOUT ROWID"_s.arg(Grams)},
            {u"table"_s, NameGrams,
             u"CREATE TABLE %1 (词 TEXT NOT NULL, 员工编号 TEXT NOT NULL, PRIMARY KEY (词, 员工编号)) WITHOUT ROWID"_s.arg(NameGrams)},
            {u"table"_s, Positions, u"CREATE TABLE %1 (n INTEGER PRIMARY KEY)"_s.arg(Positions)},
            {u"trigger"_s, OnInsert, u"CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END"_s.arg(OnInsert, Employees, inserted)},
            {u"trigger"_s, OnUpdate, u"CREATE TRIGGER %1 AFTER UPDATE ON %2 BEGIN %3END"_s.arg(OnUpdate, Employees, updated)},
            {u"trigger"_s, OnDelete, u"CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END"_s.arg(OnDelete, Employees, removed)},
        };
    }();
    return all;
}

void exec(sqlite3 *db, const QString &sql)
{
    Engine::run(db, sql.toUtf8().constData());
}

/// The employee numbers that do not sort by their bytes as by pinyin, counted from the rows.
QString outOfOrderCount(const QString &head)
{
    // The caller's head opens the statement: fill() puts an INSERT before it, while agrees() wraps
    // it in an outer SELECT that relies on the alias n.
    return head + u"SELECT '员工编号', '', count(*) AS n FROM %1 WHERE 员工编号 %2"_s.arg(Employees, OutOfOrder);
}

/// The counts as the rows give them, into the (emptied) tables.
void fill(sqlite3 *db)
{
    // The inserts below have no ON CONFLICT clause for the counts, so a row left over here would
    // break the primary key.
    exec(db, u"DELETE FROM %1; DELETE FROM %2; DELETE FROM %3"_s.arg(HeadTable, Grams, NameGrams));
    // Grouping by the coalesced value puts null and '' into one group; grouping by the bare column
    // would give two rows for one key.
    exec(db, u"INSERT INTO %1 (部门, 人数) SELECT coalesce(隶属部门, ''), count(*) FROM %2 GROUP BY 1"_s.arg(HeadTable, Employees));
    for (const QString &column : shortColumns()) {
        const QString c = col(u"e"_s, column);
        // k is the gram's length, and p.n + k.k - 1 is its last position: in a value of 3
        // characters a pair may start at 1 or 2, but at 3 it would end at 4 and is left out.
        // DISTINCT over rowid and gram makes the count one of rows, not of occurrences.
        exec(db, u"INSERT INTO %1 (列, 词, 人数) SELECT '%2', g, count(*) FROM (SELECT DISTINCT e.rowid, "
                  "lower(substr(%3, p.n, k.k)) AS g FROM %4 AS e JOIN %5 AS p ON p.n <= length(%3) "
                  "JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k ON p.n + k.k - 1 <= length(%3)) GROUP BY g"_s
                      .arg(Grams, column, c, Employees, Positions));
    }
    const QString c = col(u"e"_s, NameColumn);
    exec(db, u"INSERT OR IGNORE INTO %1 (词, 员工编号) SELECT DISTINCT lower(substr(%2, p.n, k.k)), e.员工编号 FROM %3 AS e "
              "JOIN %4 AS p ON p.n <= length(%2) JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k ON p.n + k.k - 1 <= length(%2) "
              "WHERE e.员工编号 IS NOT NULL"_s.arg(NameGrams, c, Employees, Positions));
    QStringList longer;
    for (const QString &column : shortColumns())
        longer << u"length(%1) > %2"_s.arg(quoteIdentifier(column)).arg(LongestSplit);
    // An aggregate without GROUP BY gives a row even when nothing matches; HAVING drops it, so the
    // mark exists only when some value is too long.
    exec(db, u"INSERT INTO %1 (列, 词, 人数) SELECT '', '', count(*) FROM %2 WHERE %3 HAVING count(*) > 0"_s.arg(
                 Grams, Employees, longer.join(u" OR "_s)));
    exec(db, outOfOrderCount(u"INSERT INTO %1 (列, 词, 人数) "_s.arg(Grams)) + u" HAVING count(*) > 0"_s);
}

/// Runs sql, whose one parameter is the rowid after which rows are new.
void runAfter(sqlite3 *db, qint64 after, const QString &sql)
{
    auto stmt = Engine::prepare(db, sql.toUtf8());
    Engine::bind(db, stmt.get(), {after});
    while (Engine::step(db, stmt.get())) {
    }
}

/// The short-search columns' grams and 姓名短词 of the rows past rowid after, counted by SQL.
void countGramsBySql(sqlite3 *db, qint64 after)
{
    const auto run = [db, after](const QString &sql) { runAfter(db, after, sql); };
    for (const QString &column : shortColumns()) {
        const QString c = col(u"e"_s, column);
        // The same count as in fill(), limited to the new rows and added to what is already kept.
        // The outer SELECT gives the WHERE a place after the inner GROUP BY.
        run(u"INSERT INTO %1 (列, 词, 人数) SELECT * FROM (SELECT '%2', g, count(*) FROM (SELECT DISTINCT e.rowid, "
            "lower(substr(%3, p.n, k.k)) AS g FROM %4 AS e JOIN %5 AS p ON p.n <= length(%3) "
            "JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k ON p.n + k.k - 1 <= length(%3) WHERE e.rowid > ?) GROUP BY g) "
            "WHERE true ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + excluded.人数"_s.arg(Grams, column, c, Employees, Positions));
    }
    const QString c = col(u"e"_s, NameColumn);
    run(u"INSERT OR IGNORE INTO %1 (词, 员工编号) SELECT DISTINCT lower(substr(%2, p.n, k.k)), e.员工编号 FROM %3 AS e "
        "JOIN %4 AS p ON p.n <= length(%2) JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k ON p.n + k.k - 1 <= length(%2) "
        "WHERE e.员工编号 IS NOT NULL AND e.rowid > ?"_s.arg(NameGrams, c, Employees, Positions));
}

/// The distinct characters and pairs of characters of a stored text, as the triggers' SQL takes
/// them (lower(substr(value, n, 1 or 2)) for each n of the position table, 1 to positions), into
/// out: characters as the engine counts them, a lead byte with its continuation bytes up to the
/// first NUL, and ASCII letters alone folded, as the engine's lower() folds them.
void gramsOfText(std::string_view text, qint64 positions, std::vector<std::string> &out)
{
    // The caller reuses one vector for all values, so the grams of the previous value must go
    // first.
    out.clear();
    std::vector<std::size_t> starts; // the byte offset of each character, then of the end
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        starts.push_back(i);
        if (static_cast<unsigned char>(text[i++]) >= 0xC0)
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
    }
    // The end offset lets starts[n + k] close the last gram. For "张A", 3 bytes and 1, starts is 0,
    // 3, 4, and the grams are 张, a and 张a.
    starts.push_back(i);
    const std::size_t characters = starts.size() - 1;
    // The limit applies to where a gram starts, as in the SQL join: with 4000 positions, the pair
    // starting at character 4000 still takes in character 4001.
    for (std::size_t n = 0; n < characters && qint64(n) < positions; ++n)
        for (std::size_t k = 1; k <= 2 && n + k <= characters; ++k) {
            std::string gram(text.substr(starts[n], starts[n + k] - starts[n]));
            for (char &c : gram)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            out.push_back(std::move(gram));
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

/// What countAdditions's SQL of the short-search columns and of 姓名短词 adds, computed in one
/// read of the new rows: the grams of every row counted in memory, then each distinct gram
/// written once. False, with nothing written, when a value is bytes or the position table is
/// not the one statements() makes (the SQL then counts).
bool countGramsInOnePass(sqlite3 *db, qint64 after)
{
    auto range = Engine::prepare(db, u"SELECT count(*), coalesce(min(n), 0), coalesce(max(n), 0) FROM %1"_s.arg(Positions).toUtf8());
    if (!Engine::step(db, range.get()))
        return false;
    const qint64 positions = sqlite3_column_int64(range.get(), 2);
    // n is an integer primary key, so its values are distinct, and a minimum of 1 with a count
    // equal to the maximum means exactly 1 to the maximum. With 1, 2 and 4, the count 3 differs
    // from 4 and the SQL takes over. An empty table passes and gives no grams, as the join would.
    if (sqlite3_column_int64(range.get(), 0) != positions || (positions > 0 && sqlite3_column_int64(range.get(), 1) != 1))
        return false;
    range.reset();

    const QStringList columns = shortColumns();
    QStringList quoted;
    for (const QString &column : columns)
        quoted << quoteIdentifier(column);
    // shortColumns() must hold both names: these positions index the result columns and types, and
    // indexOf gives -1 for an absent name.
    const int numberAt = int(columns.indexOf(u"员工编号"_s)), nameAt = int(columns.indexOf(NameColumn));
    auto rows = Engine::prepare(db, u"SELECT %1 FROM %2 WHERE rowid > ?"_s.arg(quoted.join(u", "_s), Employees).toUtf8());
    Engine::bind(db, rows.get(), {after});
    std::vector<std::unordered_map<std::string, qint64>> counts(std::size_t(columns.size()));
    std::vector<std::pair<std::string, std::string>> nameGrams; // gram, employee number
    std::vector<std::string> grams;
    std::vector<int> types(std::size_t(columns.size()));
    while (Engine::step(db, rows.get())) {
        // The types first: they are what the row holds only until a value is read as text.
        for (int c = 0; c < columns.size(); ++c)
            if ((types[std::size_t(c)] = sqlite3_column_type(rows.get(), c)) == SQLITE_BLOB)
                return false;
        for (int c = 0; c < columns.size(); ++c) {
            if (types[std::size_t(c)] == SQLITE_NULL)
                continue;
            // The text is asked for before its length, since reading a number as text converts it
            // and sqlite3_column_bytes then measures the converted form.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), c));
            gramsOfText(std::string_view(text, std::size_t(sqlite3_column_bytes(rows.get(), c))), positions, grams);
            for (const std::string &gram : grams)
                ++counts[std::size_t(c)][gram];
            if (c == nameAt && types[std::size_t(numberAt)] != SQLITE_NULL) {
                const auto *number = reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), numberAt));
                // Copied because SQLite's pointer does not outlive the next step, while the pairs
                // are written only after the last row.
                const std::string held(number, std::size_t(sqlite3_column_bytes(rows.get(), numberAt)));
                for (const std::string &gram : grams)
                    nameGrams.emplace_back(gram, held);
            }
        }
    }
    rows.reset();

    // Writing starts only after every row has been read, so each return of false above leaves the
    // tables untouched.
    auto add = Engine::prepare(db, u"INSERT INTO %1 (列, 词, 人数) VALUES (?, ?, ?) ON CONFLICT (列, 词) DO UPDATE SET "
                                    "人数 = 人数 + excluded.人数"_s.arg(Grams).toUtf8());
    for (int c = 0; c < columns.size(); ++c) {
        const QByteArray column = columns[c].toUtf8();
        for (const auto &[gram, n] : counts[std::size_t(c)]) {
            // A statement that has been stepped must be reset before it takes new values.
            // SQLITE_STATIC makes no copy, so column and gram have to stay alive until the step is
            // done, as they do here.
            sqlite3_reset(add.get());
            sqlite3_bind_text(add.get(), 1, column.constData(), int(column.size()), SQLITE_STATIC);
            sqlite3_bind_text(add.get(), 2, gram.data(), int(gram.size()), SQLITE_STATIC);
            sqlite3_bind_int64(add.get(), 3, n);
            while (Engine::step(db, add.get())) {
            }
        }
    }
    add.reset();
    // In key order, so that the table grows at its end.
    std::sort(nameGrams.begin(), nameGrams.end());
    // Rows sharing both number and name give equal pairs; OR IGNORE below then deals with pairs
    // already in the table from older rows.
    nameGrams.erase(std::unique(nameGrams.begin(), nameGrams.end()), nameGrams.end());
    auto name = Engine::prepare(db, u"INSERT OR IGNORE INTO %1 (词, 员工编号) VALUES (?, ?)"_s.arg(NameGrams).toUtf8());
    for (const auto &[gram, number] : nameGrams) {
        sqlite3_reset(name.get());
        sqlite3_bind_text(name.get(), 1, gram.data(), int(gram.size()), SQLITE_STATIC);
        sqlite3_bind_text(name.get(), 2, number.data(), int(number.size()), SQLITE_STATIC);
        while (Engine::step(db, name.get())) {
        }
    }
    return true;
}

/// Adds to the (kept) tables what the rows of 员工详细资料 past rowid after bring, as the insert
/// trigger would have added them one by one.
void countAdditions(sqlite3 *db, qint64 after)
{
    const auto run = [db, after](const QString &sql) { runAfter(db, after, sql); };
    // "WHERE true" keeps the engine from reading ON CONFLICT as a join's ON.
    const QString add = u" ON CONFLICT (%1) DO UPDATE SET 人数 = 人数 + excluded.人数"_s;
    run(u"INSERT INTO %1 (部门, 人数) SELECT * FROM (SELECT coalesce(隶属部门, ''), count(*) FROM %2 WHERE rowid > ? "
        "GROUP BY 1) WHERE true"_s.arg(HeadTable, Employees) + add.arg(u"部门"_s));
    // The fallback is correct only because a false result has written nothing; otherwise grams
    // would be added twice.
    if (!countGramsInOnePass(db, after))
        countGramsBySql(db, after);
    QStringList longer;
    for (const QString &column : shortColumns())
        longer << u"length(%1) > %2"_s.arg(quoteIdentifier(column)).arg(LongestSplit);
    // The parentheses around the length tests matter: AND binds tighter than OR, so without them
    // long values in rows already counted would be counted again. The WHERE n > 0 drops the zero
    // row and also keeps ON CONFLICT from being read as a join.
    run(u"INSERT INTO %1 (列, 词, 人数) SELECT * FROM (SELECT '', '', count(*) AS n FROM %2 WHERE rowid > ? AND (%3)) "
        "WHERE n > 0"_s.arg(Grams, Employees, longer.join(u" OR "_s)) + add.arg(u"列, 词"_s));
    run(u"INSERT INTO %1 (列, 词, 人数) SELECT * FROM (SELECT '员工编号', '', count(*) AS n FROM %2 WHERE rowid > ? "
        "AND 员工编号 %3) WHERE n > 0"_s.arg(Grams, Employees, OutOfOrder) + add.arg(u"列, 词"_s));
}

// Compares definitions only, not the counts or the contents of the position table. The seven names
// queried must match objects(): an object added there but not here would never be found, and the
// result would stay false.
bool holdsAll(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, "SELECT type, name, sql FROM sqlite_master WHERE name IN (?, ?, ?, ?, ?, ?, ?)");
    Engine::bind(db, stmt.get(), {HeadTable, Grams, NameGrams, Positions, OnInsert, OnUpdate, OnDelete});
    QHash<QString, Object> found;
    while (Engine::step(db, stmt.get()))
        found.insert(textAt(stmt.get(), 1), {textAt(stmt.get(), 0), textAt(stmt.get(), 1), textAt(stmt.get(), 2)});
    for (const Object &object : objects()) {
        const auto entry = found.constFind(object.name);
        if (entry == found.cend() || entry->type != object.type || entry->sql != object.sql)
            return false;
    }
    return true;
}

} // namespace

// The columns whose characters and pairs are counted. Adding one changes the trigger texts, so
// existing files fail holdsAll() and are counted again by build().
QStringList shortColumns()
{
    static const QStringList names = {u"员工编号"_s, u"姓名"_s, u"身份证号"_s, u"联系电话"_s};
    return names;
}

// Creates the objects and fills the position table but counts no rows, which suits a file without
// employees; build() follows it with fill().
QStringList statements()
{
    QStringList all;
    for (const Object &object : objects())
        all << object.sql;
    all << u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %2) INSERT INTO %1 (n) SELECT n FROM s"_s
               .arg(Positions)
               .arg(LongestSplit);
    return all;
}

bool isPresent(sqlite3 *db)
{
    try {
        return holdsAll(db);
    } catch (const RuntimeError &) {
        return false;
    }
}

// The full joins find keys missing on either side, and IS NOT treats the null of an unmatched side
// as a difference. A department with 3 rows and no kept count disagrees, while a kept count of 0
// for a department without rows is filtered out first.
bool agrees(sqlite3 *db)
{
    // Every kept number against the rows: the departments, then each column's characters and pairs.
    if (one(db, u"SELECT count(*) FROM (SELECT coalesce(隶属部门, '') AS k, count(*) AS n FROM %1 GROUP BY 1) AS r "
                 "FULL JOIN (SELECT 部门 AS k, 人数 AS n FROM %2 WHERE 人数 <> 0) AS c ON c.k = r.k "
                 "WHERE c.n IS NOT r.n"_s.arg(Employees, HeadTable)) != 0)
        return false;
    // The recount goes into the connection's temporary database, so the check leaves the file's
    // own tables alone. An exception skips the drop at the end, hence the DROP IF EXISTS before
    // creating it.
    const QString gramsTemp = u"temp.hv_kept_check"_s;
    exec(db, u"DROP TABLE IF EXISTS %1"_s.arg(gramsTemp));
    exec(db, u"CREATE TABLE %1 (列 TEXT, 词 TEXT, 人数 INTEGER, PRIMARY KEY (列, 词)) WITHOUT ROWID"_s.arg(gramsTemp));
    for (const QString &column : shortColumns()) {
        const QString c = col(u"e"_s, column);
        exec(db, u"INSERT INTO %1 SELECT '%2', g, count(*) FROM (SELECT DISTINCT e.rowid, lower(substr(%3, p.n, k.k)) AS g "
                  "FROM %4 AS e JOIN %5 AS p ON p.n <= length(%3) JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k "
                  "ON p.n + k.k - 1 <= length(%3)) GROUP BY g"_s.arg(gramsTemp, column, c, Employees, Positions));
    }
    // Rows with an empty 词 are the long-value mark and the number-order count, not grams, so they
    // are left out here. The mark is not compared at all.
    const bool same =
        one(db, u"SELECT count(*) FROM %1 AS r FULL JOIN (SELECT * FROM %2 WHERE 人数 <> 0 AND 列 <> '' AND 词 <> '') AS c "
                 "ON c.列 = r.列 AND c.词 = r.词 WHERE c.人数 IS NOT r.人数"_s.arg(gramsTemp, Grams)) == 0
        && one(db, u"SELECT count(*) FROM (SELECT DISTINCT lower(substr(e.姓名, p.n, k.k)) AS g, e.员工编号 AS r FROM %1 AS e "
                    "JOIN %2 AS p ON p.n <= length(e.姓名) JOIN (SELECT 1 AS k UNION ALL SELECT 2) AS k "
                    "ON p.n + k.k - 1 <= length(e.姓名) WHERE e.员工编号 IS NOT NULL) AS w "
                    "FULL JOIN %3 AS c ON c.词 = w.g AND c.员工编号 = w.r WHERE c.词 IS NULL OR w.g IS NULL"_s.arg(
                        Employees, Positions, NameGrams)) == 0;
    exec(db, u"DROP TABLE %1"_s.arg(gramsTemp));
    // No kept row means 0, as fill() writes none for a zero count: two such numbers and no row
    // give 2 - 0, which is not 0, so the check fails.
    return same
        && one(db, outOfOrderCount(u"SELECT n - coalesce((SELECT 人数 FROM %1 WHERE 列 = '员工编号' AND 词 = ''), 0) "
                                   "FROM ("_s.arg(Grams)) + u")"_s) == 0;
}

// False means there is no employee table to count. It opens no transaction of its own, so the
// caller's must cover the drops, the creation and the fill; otherwise a failure midway would leave
// them half done.
bool build(sqlite3 *db, bool verify)
{
    const bool present = holdsAll(db);
    if (present && !verify)
        return true;
    if (one(db, u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {Employees}) == 0)
        return false;
    if (present && agrees(db))
        return true;
    // When the objects are right and only the numbers disagree, this is skipped and fill() alone
    // corrects them. Triggers are dropped before the tables they write to, so none is left naming
    // a table that is gone.
    if (!present) {
        // Whatever an earlier version or an interrupted build left goes first.
        for (const QString &trigger : {OnInsert, OnUpdate, OnDelete})
            exec(db, u"DROP TRIGGER IF EXISTS %1"_s.arg(trigger));
        for (const QString &table : {HeadTable, Grams, NameGrams, Positions})
            exec(db, u"DROP TABLE IF EXISTS %1"_s.arg(table));
        for (const QString &statement : statements())
            exec(db, statement);
    }
    fill(db);
    return true;
}

bool ensure(sqlite3 *db, bool verify)
{
    try {
        // A first look without the write lock, so the usual case costs no waiting. build() looks
        // again under the lock, because another connection may have created the objects in
        // between.
        if (holdsAll(db) && !verify)
            return true;
        // A failure here, such as a lock that can't be had or a transaction already open, goes
        // straight to the outer catch, so a transaction begun by the caller is not rolled back.
        Engine::run(db, "BEGIN IMMEDIATE");
        try {
            const bool built = build(db, verify);
            Engine::run(db, "COMMIT");
            return built;
        } catch (const RuntimeError &) {
            // SQLite ends the transaction itself on some errors; rolling back is needed only while
            // one is still open.
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const RuntimeError &) {
        return false;
    }
}

std::optional<Heads> heads(sqlite3 *db)
{
    if (!isPresent(db))
        return std::nullopt;
    // Departments sharing a name are summed: ids 3 and 7 with 4 and 5 employees give 9. The inner
    // join leaves out counts whose 部门 matches no id, so they are missing from total as well.
    auto stmt = Engine::prepare(db, u"SELECT d.隶属部门, sum(c.人数) FROM %1 AS c JOIN 隶属部门 AS d ON c.部门 = d.id "
                                     "GROUP BY d.隶属部门"_s.arg(HeadTable).toUtf8());
    Heads counted;
    while (Engine::step(db, stmt.get())) {
        const qint64 n = sqlite3_column_int64(stmt.get(), 1);
        counted.total += n;
        // Employees of a department without a name count only towards the company.
        if (sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL)
            counted.byName.insert(textAt(stmt.get(), 0), n);
    }
    return counted;
}

// Must be paired with countAdditions(), given the highest rowid from before the inserts. False
// means nothing was dropped. Until the trigger is back, isPresent() is false and heads() gives
// nothing.
bool setAdditionsAside(sqlite3 *db)
{
    if (!isPresent(db))
        return false;
    // The update and delete triggers stay active, so new rows must not be changed or deleted
    // before they are counted: an update would add its new grams, and countAdditions() would then
    // add them again.
    exec(db, u"DROP TRIGGER %1"_s.arg(quoteIdentifier(OnInsert)));
    return true;
}

void countAdditions(sqlite3 *db, qint64 after, bool)
{
    countAdditions(db, after);
    // The trigger is recreated from the same text, so holdsAll() recognises the set again.
    for (const Object &object : objects())
        if (object.name == OnInsert)
            exec(db, object.sql);
}

} // namespace KeptCounts
