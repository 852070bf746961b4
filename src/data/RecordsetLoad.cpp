// Opening a record set: the statement prepared under a read log, the decision whether its rows
// may be written back, and the copy of its rows.

#include "RecordsetImpl.h"
#include "SqlShape.h"

#include <QScopeGuard>
#include <QSet>

#include <cstring>

namespace {

/// The tables a statement reads, as the engine's authorizer reports them while it prepares.
struct ReadLog {
    QSet<QString> tables;
    bool throughView = false;
};

int logReads(void *context, int action, const char *table, const char *, const char *, const char *inner)
{
    auto *log = static_cast<ReadLog *>(context);
    if (action == SQLITE_READ && table) {
        if (inner && *inner)
            log->throughView = true;
        if (std::strncmp(table, "sqlite_", 7) != 0)
            log->tables.insert(QString::fromUtf8(table));
    }
    return SQLITE_OK;
}

/// Where an updatable statement writes: its table, and the same statement with the hidden row
/// key in front. An empty table when the rows cannot be written back.
struct UpdateTarget {
    QString table;
    QString rowidColumn;
    Engine::Statement keyed;
};

/// Updatable: one base table, no view, no combining of rows, every column from that table, and
/// a table with a row key.
UpdateTarget updateTarget(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &text, const ReadLog &log,
                          LockType lock)
{
    const SqlShape shape = shapeOf(text);
    if (lock == LockType::ReadOnly || log.tables.size() != 1 || log.throughView || shape.combines
        || shape.afterSelect <= 0)
        return {};
    const QString table = *log.tables.cbegin();
    const int visible = sqlite3_column_count(stmt);
    for (int i = 0; i < visible; ++i) {
        const char *origin = sqlite3_column_table_name(stmt, i);
        const char *dbName = sqlite3_column_database_name(stmt, i);
        if (!origin || QString::fromUtf8(origin) != table || !dbName || std::strcmp(dbName, "main") != 0)
            return {};
    }
    UpdateTarget target;
    try {
        target.keyed = Engine::prepare(db, "SELECT _rowid_, " + text.mid(shape.afterSelect));
    } catch (const RuntimeError &) {
        return {}; // a table without rowid: its rows stay read-only
    }
    if (!target.keyed || sqlite3_column_count(target.keyed.get()) != visible + 1)
        return {};
    target.table = table;
    if (const char *key = sqlite3_column_origin_name(target.keyed.get(), 0))
        target.rowidColumn = QString::fromUtf8(key);
    return target;
}

} // namespace

std::unique_ptr<Recordset::Impl> Recordset::Impl::load(const std::shared_ptr<DatabaseHandle> &handle,
                                                       const QString &sql, LockType lock,
                                                       const QVariantList &params, Bookmark firstBookmark,
                                                       bool &returnsRows)
{
    sqlite3 *db = Engine::liveDb(handle);
    const QByteArray text = sql.toUtf8();
    auto d = std::make_unique<Impl>();
    d->handle = handle;
    d->nextBookmark = firstBookmark;

    // Prepare once with the read log on: it tells which tables and views the statement reads.
    ReadLog log;
    Engine::Statement stmt;
    {
        sqlite3_set_authorizer(db, logReads, &log);
        const auto logOff = qScopeGuard([db] { sqlite3_set_authorizer(db, nullptr, nullptr); });
        stmt = Engine::prepareOne(db, text, QStringLiteral("命令文本中没有语句。"),
                                  QStringLiteral("命令文本只能包含一条语句。"));
    }

    const int visible = sqlite3_column_count(stmt.get());
    returnsRows = visible > 0;
    if (!returnsRows) {
        // A statement without rows runs and leaves the record set closed.
        Engine::bind(db, stmt.get(), params);
        while (Engine::step(db, stmt.get())) {
        }
        return d;
    }

    UpdateTarget target = updateTarget(db, stmt.get(), text, log, lock);
    const bool updatable = !target.table.isEmpty();
    if (updatable) {
        stmt = std::move(target.keyed);
        d->table = target.table;
        d->rowidColumn = target.rowidColumn;
    }
    d->updatable = updatable;
    const int first = updatable ? 1 : 0;

    d->columns.reserve(std::size_t(visible));
    for (int i = 0; i < visible; ++i) {
        Column column;
        column.name = QString::fromUtf8(sqlite3_column_name(stmt.get(), first + i));
        column.type = Value::columnType(sqlite3_column_decltype(stmt.get(), first + i));
        if (updatable)
            column.origin = QString::fromUtf8(sqlite3_column_origin_name(stmt.get(), first + i));
        const QString key = column.name.toLower();
        if (!d->byName.contains(key))
            d->byName.insert(key, i);
        d->columns.push_back(std::move(column));
    }

    Engine::bind(db, stmt.get(), params);
    RowCapture capture;
    while (Engine::step(db, stmt.get()))
        d->rows.appendStored(capture.capture(stmt.get(), first, visible),
                             updatable ? sqlite3_column_int64(stmt.get(), 0) : 0, d->nextBookmark++);
    d->cur = d->rows.empty() ? -1 : 0;
    return d;
}
