#include "data/file/SearchIndex.h"

#include "data/Connection.h"
#include "data/file/FileHandle.h"
#include "data/Schema.h"

#include <QHash>

#include <limits>

using namespace Qt::StringLiterals;

namespace SearchIndex {

namespace {

const QString Employees = u"员工详细资料"_s;
const QString Insert = u"员工全文索引_新增"_s;
const QString Update = u"员工全文索引_修改"_s;
const QString Delete = u"员工全文索引_删除"_s;

QString table()
{
    return QString::fromUtf16(Table);
}

/// "prefix.c1, prefix.c2, ..." over the given columns (bare names without a prefix).
QString columnList(const QStringList &columns, const QString &prefix = {})
{
    QStringList items;
    for (const QString &column : columns)
        items << (prefix.isEmpty() ? quoteIdentifier(column) : prefix + u'.' + quoteIdentifier(column));
    return items.join(u", "_s);
}

struct Object {
    QString type, name, sql;
};

/// The index's objects over the given columns with the given table options, table first.
QList<Object> objectsOf(const QStringList &columns, const QString &options)
{
    const QString t = table();
    // The "delete" command of a contentless table takes the values the row was indexed with,
    // which are the row's values before the change.
    const QString removeOld = u"INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.rowid, %3);"_s.arg(
        t, columnList(columns), columnList(columns, u"old"_s));
    const QString addNew = u"INSERT INTO %1 (rowid, %2) VALUES (new.rowid, %3);"_s.arg(t, columnList(columns),
                                                                                      columnList(columns, u"new"_s));
    // An update that leaves every indexed value as it was costs the index nothing.
    QStringList changed = {u"old.rowid IS NOT new.rowid"_s};
    for (const QString &column : columns)
        changed << u"old.%1 IS NOT new.%1"_s.arg(quoteIdentifier(column));

    return {
        {u"table"_s, t, u"CREATE VIRTUAL TABLE %1 USING fts5(%2, %3)"_s.arg(t, columnList(columns), options)},
        {u"trigger"_s, Insert, u"CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END"_s.arg(Insert, Employees, addNew)},
        {u"trigger"_s, Update,
         u"CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN %3 BEGIN %4 %5 END"_s.arg(Update, Employees,
                                                                              changed.join(u" OR "_s), removeOld, addNew)},
        {u"trigger"_s, Delete, u"CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END"_s.arg(Delete, Employees, removeOld)},
    };
}

/// The index as this version makes it. It keeps, per trigram, the rows and columns that hold
/// it but not the positions (detail=column): a search asks for each trigram of what was typed,
/// and the LIKE it goes with cuts the rows that hold them apart.
const QList<Object> &objects()
{
    static const QList<Object> all =
        objectsOf(columns(), u"tokenize='trigram case_sensitive 0', content='', columnsize=0, detail=column"_s);
    return all;
}

/// The index as the versions before made it: every text column, with positions.
const QList<Object> &formerObjects()
{
    static const QList<Object> all =
        objectsOf(Schema::employeeTextColumns(), u"tokenize='trigram case_sensitive 0', content='', columnsize=0"_s);
    return all;
}

BuildProgress &buildProgress()
{
    static BuildProgress progress;
    return progress;
}

/// Tells the watcher of a build that it has ended, however it ends.
struct BuildEnd {
    qint64 total = 0;
    ~BuildEnd()
    {
        if (buildProgress())
            buildProgress()(total, total);
    }
};

QString textAt(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

/// type and sql of the catalogue entries named like the index's objects, by name.
QHash<QString, Object> catalogue(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, "SELECT type, name, sql FROM sqlite_master WHERE name IN (?, ?, ?, ?, ?)");
    Engine::bind(db, stmt.get(), {table(), Insert, Update, Delete, Employees});
    QHash<QString, Object> found;
    while (Engine::step(db, stmt.get())) {
        const Object entry{textAt(stmt.get(), 0), textAt(stmt.get(), 1), textAt(stmt.get(), 2)};
        found.insert(entry.name, entry);
    }
    return found;
}

bool holdsAll(const QHash<QString, Object> &found)
{
    for (const Object &object : objects()) {
        const auto entry = found.constFind(object.name);
        if (entry == found.cend() || entry->type != object.type || entry->sql != object.sql)
            return false;
    }
    return true;
}

void exec(sqlite3 *db, const QString &sql)
{
    Engine::run(db, sql.toUtf8().constData());
}

/// Fills the emptied index from the employees, in slices of rows so that a watcher sees it go.
void fill(sqlite3 *db)
{
    constexpr int Slice = 5000;
    auto count = Engine::prepare(db, u"SELECT count(*) FROM %1"_s.arg(Employees).toUtf8());
    BuildEnd end;
    end.total = Engine::step(db, count.get()) ? sqlite3_column_int64(count.get(), 0) : 0;
    const BuildProgress &progress = buildProgress();
    if (progress)
        progress(0, end.total);
    auto last = Engine::prepare(db, u"SELECT max(rowid), count(*) FROM (SELECT rowid FROM %1 WHERE rowid > ? "
                                     "ORDER BY rowid LIMIT %2)"_s.arg(Employees).arg(Slice).toUtf8());
    auto insert = Engine::prepare(db, u"INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3 WHERE rowid > ?1 AND "
                                       "rowid <= ?2"_s.arg(table(), columnList(columns()), Employees).toUtf8());
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        sqlite3_reset(last.get());
        Engine::bind(db, last.get(), {after});
        if (!Engine::step(db, last.get()) || sqlite3_column_int64(last.get(), 1) == 0)
            break;
        const qint64 upTo = sqlite3_column_int64(last.get(), 0);
        done += sqlite3_column_int64(last.get(), 1);
        sqlite3_reset(insert.get());
        Engine::bind(db, insert.get(), {after, upTo});
        while (Engine::step(db, insert.get())) {
        }
        after = upTo;
        if (progress)
            progress(done, end.total);
    }
}

} // namespace

QStringList columns()
{
    // The long texts (duties, résumé, remarks) hold most of a row's trigrams and are hardly ever
    // searched for a piece: a search of them scans, which costs the import and the file nothing.
    static const QStringList names = [] {
        QStringList all = Schema::employeeTextColumns();
        for (const QString &column : Schema::employeeLongTextColumns())
            all.removeAll(column);
        return all;
    }();
    return names;
}

QStringList statements()
{
    QStringList all;
    for (const Object &object : objects())
        all << object.sql;
    return all;
}

QStringList formerStatements()
{
    QStringList all;
    for (const Object &object : formerObjects())
        all << object.sql;
    return all;
}

void setBuildProgress(BuildProgress progress)
{
    buildProgress() = std::move(progress);
}

bool isPresent(sqlite3 *db)
{
    return holdsAll(catalogue(db));
}

bool build(sqlite3 *db)
{
    const QHash<QString, Object> found = catalogue(db);
    if (holdsAll(found))
        return true;
    if (found.value(Employees).type != u"table")
        return false;
    // A table of this name that is no virtual table holds somebody's data: it stays.
    const Object existing = found.value(table());
    if (!existing.type.isEmpty() && !existing.sql.startsWith(u"CREATE VIRTUAL TABLE"_s, Qt::CaseInsensitive))
        return false;
    // Whatever part of an index an earlier or interrupted build left goes first.
    for (const QString &trigger : {Insert, Update, Delete})
        exec(db, u"DROP TRIGGER IF EXISTS %1"_s.arg(trigger));
    exec(db, u"DROP TABLE IF EXISTS %1"_s.arg(table()));
    for (const Object &object : objects())
        exec(db, object.sql);
    fill(db);
    return true;
}

std::optional<qint64> additionsStart(sqlite3 *db)
{
    auto last = Engine::prepare(db, u"SELECT max(rowid) FROM %1"_s.arg(Employees).toUtf8());
    qint64 after = std::numeric_limits<qint64>::min();
    if (Engine::step(db, last.get()) && sqlite3_column_type(last.get(), 0) != SQLITE_NULL)
        after = sqlite3_column_int64(last.get(), 0);
    // Past the largest rowid the engine picks new ones at random, below the last as well.
    if (after == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return after;
}

bool setAdditionsAside(sqlite3 *db)
{
    if (!isPresent(db))
        return false;
    exec(db, u"DROP TRIGGER %1"_s.arg(Insert));
    return true;
}

void indexAdditions(sqlite3 *db, qint64 after)
{
    auto insert = Engine::prepare(db, u"INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3 WHERE rowid > ?"_s.arg(
                                          table(), columnList(columns()), Employees)
                                          .toUtf8());
    Engine::bind(db, insert.get(), {after});
    while (Engine::step(db, insert.get())) {
    }
    insert.reset();
    for (const Object &object : objects())
        if (object.name == Insert)
            exec(db, object.sql);
}

bool ensure(sqlite3 *db)
{
    try {
        if (isPresent(db))
            return true;
        Engine::run(db, "BEGIN IMMEDIATE");
        try {
            const bool built = build(db);
            Engine::run(db, "COMMIT");
            return built;
        } catch (const RuntimeError &) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const RuntimeError &) {
        // A file the index cannot be made in (busy, full, a schema of its own) still opens;
        // its searches scan, and the next open tries again.
        return false;
    }
}

QString matchQuery(const QString &typed)
{
    // Each trigram of each literal stretch once, in the order typed.
    QStringList terms;
    QList<char32_t> stretch;
    const auto take = [&] {
        for (qsizetype i = 0; i + 3 <= stretch.size(); ++i) {
            QString trigram = QString::fromUcs4(stretch.constData() + i, 3);
            trigram.replace(u'"', u"\"\""_s);
            trigram = u'"' + trigram + u'"';
            if (!terms.contains(trigram))
                terms << trigram;
        }
        stretch.clear();
    };
    for (const char32_t c : typed.toUcs4()) {
        if (c == U'%' || c == U'_')
            take();
        else
            stretch << c;
    }
    take();
    return terms.join(u" AND "_s);
}

std::optional<IndexedCondition> containsCondition(sqlite3 *db, const QString &column, const QString &typed)
{
    if (!columns().contains(column))
        return std::nullopt;
    const QString query = matchQuery(typed);
    if (query.isEmpty() || !isPresent(db))
        return std::nullopt;
    return candidatesCondition(column, typed, query);
}

IndexedCondition candidatesCondition(const QString &column, const QString &typed, const QString &query, bool numbered)
{
    // The view has no rowid: its rows are reached through the employee number, which is unique;
    // rows without a number are left to the LIKE alone.
    const QString c = quoteIdentifier(column);
    const QString candidates = u"员工编号 in (select 员工编号 from %1 where rowid in (select rowid from %2 where %3 match ?))"_s
                                   .arg(Employees, table(), c);
    return IndexedCondition{c + u" like ? and "_s + (numbered ? candidates : u'(' + candidates + u" or 员工编号 is null)"_s),
                            {u'%' + typed + u'%', query}};
}

bool isPresent(Connection &connection)
{
    return connection.can(EngineFeature::SearchIndex);
}

std::optional<IndexedCondition> containsCondition(Connection &connection, const QString &column, const QString &typed)
{
    return connection.indexedContains(column, typed);
}

} // namespace SearchIndex
