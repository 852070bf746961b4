#include "SearchIndex.h"

#include "Connection.h"
#include "DatabaseHandle.h"
#include "Schema.h"

#include <QHash>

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

/// "prefix.c1, prefix.c2, ..." over the indexed columns (bare names without a prefix).
QString columnList(const QString &prefix = {})
{
    QStringList items;
    for (const QString &column : columns())
        items << (prefix.isEmpty() ? quoteIdentifier(column) : prefix + u'.' + quoteIdentifier(column));
    return items.join(u", "_s);
}

struct Object {
    QString type, name, sql;
};

/// The index's objects as statements() makes them, table first.
const QList<Object> &objects()
{
    static const QList<Object> all = [] {
        const QString t = table();
        // The "delete" command of a contentless table takes the values the row was indexed with,
        // which are the row's values before the change.
        const QString removeOld = u"INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.rowid, %3);"_s.arg(
            t, columnList(), columnList(u"old"_s));
        const QString addNew =
            u"INSERT INTO %1 (rowid, %2) VALUES (new.rowid, %3);"_s.arg(t, columnList(), columnList(u"new"_s));
        // An update that leaves every indexed value as it was costs the index nothing.
        QStringList changed = {u"old.rowid IS NOT new.rowid"_s};
        for (const QString &column : columns())
            changed << u"old.%1 IS NOT new.%1"_s.arg(quoteIdentifier(column));

        return QList<Object>{
            {u"table"_s, t,
             u"CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize='trigram case_sensitive 0', content='', "
             "columnsize=0)"_s.arg(t, columnList())},
            {u"trigger"_s, Insert, u"CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END"_s.arg(Insert, Employees, addNew)},
            {u"trigger"_s, Update,
             u"CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN %3 BEGIN %4 %5 END"_s.arg(
                 Update, Employees, changed.join(u" OR "_s), removeOld, addNew)},
            {u"trigger"_s, Delete, u"CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END"_s.arg(Delete, Employees, removeOld)},
        };
    }();
    return all;
}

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

} // namespace

QStringList columns()
{
    static const QStringList names = Schema::employeeTextColumns();
    return names;
}

QStringList statements()
{
    QStringList all;
    for (const Object &object : objects())
        all << object.sql;
    return all;
}

bool isPresent(sqlite3 *db)
{
    return holdsAll(catalogue(db));
}

bool isPresent(Connection &connection)
{
    return isPresent(Engine::liveDb(connection.handle()));
}

bool ensure(sqlite3 *db)
{
    try {
        const QHash<QString, Object> found = catalogue(db);
        if (holdsAll(found))
            return true;
        if (found.value(Employees).type != u"table")
            return false;
        // A table of this name that is no virtual table holds somebody's data: it stays.
        const Object existing = found.value(table());
        if (!existing.type.isEmpty() && !existing.sql.startsWith(u"CREATE VIRTUAL TABLE"_s, Qt::CaseInsensitive))
            return false;

        Engine::run(db, "BEGIN IMMEDIATE");
        try {
            // Whatever part of an index an earlier or interrupted build left goes first.
            for (const QString &trigger : {Insert, Update, Delete})
                exec(db, u"DROP TRIGGER IF EXISTS %1"_s.arg(trigger));
            exec(db, u"DROP TABLE IF EXISTS %1"_s.arg(table()));
            for (const Object &object : objects())
                exec(db, object.sql);
            exec(db, u"INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3"_s.arg(table(), columnList(), Employees));
            Engine::run(db, "COMMIT");
        } catch (const RuntimeError &) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return true;
    } catch (const RuntimeError &) {
        // A file the index cannot be made in (busy, full, a schema of its own) still opens;
        // its searches scan, and the next open tries again.
        return false;
    }
}

QString matchQuery(const QString &typed)
{
    QStringList phrases;
    QString stretch;
    const auto take = [&] {
        if (stretch.toUcs4().size() >= 3) {
            QString quoted = stretch;
            quoted.replace(u'"', u"\"\""_s);
            phrases << u'"' + quoted + u'"';
        }
        stretch.clear();
    };
    for (const QChar c : typed) {
        if (c == u'%' || c == u'_')
            take();
        else
            stretch += c;
    }
    take();
    return phrases.join(u" AND "_s);
}

std::optional<Condition> containsCondition(Connection &connection, const QString &column, const QString &typed)
{
    if (!columns().contains(column))
        return std::nullopt;
    const QString query = matchQuery(typed);
    if (query.isEmpty() || !isPresent(connection))
        return std::nullopt;
    // The view has no rowid: its rows are reached through the employee number, which is unique;
    // rows without a number are left to the LIKE alone.
    const QString c = quoteIdentifier(column);
    return Condition{u"%1 like ? and (员工编号 in (select 员工编号 from %2 where rowid in "
                     "(select rowid from %3 where %1 match ?)) or 员工编号 is null)"_s.arg(c, Employees, table()),
                     {u'%' + typed + u'%', query}};
}

} // namespace SearchIndex
