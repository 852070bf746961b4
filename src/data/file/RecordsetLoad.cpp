// Opening a record set: the statement prepared under a read log, the decision whether its rows
// may be written back, and the copy of its rows.

#include "data/file/KeptCounts.h"
#include "data/file/FileHandle.h"
#include "data/file/FileRecordset.h"
#include "data/Connection.h"
#include "data/SqlShape.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <cstring>
#include <cctype>
#include <limits>
#include <string_view>
#include <unordered_map>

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

/// The key a statement's rows are told apart by, and the query that reads the keys in the
/// statement's own order. Empty when the rows have no key that can be trusted: then they are
/// copied whole.
struct KeyPlan {
    QByteArray expression;   ///< the key as the statement's FROM clause names it
    Engine::Statement keyset;
    QByteArray keysetSql;
    QByteArray countSql;     ///< counts the keyset's rows; empty when the engine cannot without reading them in order
    QByteArray countFrom;    ///< the FROM clause (and WHERE) the count reads
    bool rowids = false;     ///< the key is the row id of the statement's one table
};

/// A result column that comes straight from a table column that no two rows share (the row id
/// alias or a column with a unique index of its own).
bool uniqueColumn(sqlite3 *db, const char *table, const char *column)
{
    const char *type = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    if (sqlite3_table_column_metadata(db, "main", table, column, &type, nullptr, &notNull, &primaryKey,
                                      &autoIncrement)
        != SQLITE_OK)
        return false;
    if (primaryKey && type && QByteArray(type).compare("INTEGER", Qt::CaseInsensitive) == 0)
        return true;
    Engine::Statement indexes = Engine::prepare(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\"");
    Engine::bindValue(db, indexes.get(), 1, QString::fromUtf8(table));
    while (Engine::step(db, indexes.get())) {
        Engine::Statement columns = Engine::prepare(db, "SELECT name FROM pragma_index_info(?)");
        Engine::bindValue(db, columns.get(), 1,
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(indexes.get(), 0))));
        int count = 0;
        bool same = false;
        while (Engine::step(db, columns.get())) {
            ++count;
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(columns.get(), 0));
            same = name && QByteArray(name).compare(column, Qt::CaseInsensitive) == 0;
        }
        if (count == 1 && same)
            return true;
    }
    return false;
}

/// ORDER BY terms that are plain column names (qualified or not, with a collation, ASC or DESC), none of them the
/// alias of another column of the result: the key query, which has no result columns of the
/// statement, then sorts the same way.
bool plainOrder(sqlite3_stmt *stmt, const QByteArray &text, const SqlShape &shape)
{
    if (shape.orderBy < 0)
        return true;
    static const QRegularExpression term(
        QStringLiteral(R"(^(?:(?:"[^"]+"|\[[^\]]+\]|`[^`]+`|[\w$]+)\s*\.\s*)?("[^"]+"|\[[^\]]+\]|`[^`]+`|[\w$]+)(?:\s+COLLATE\s+[\w$]+)?(?:\s+(?:ASC|DESC))?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString clause = QString::fromUtf8(text.mid(shape.orderBy, shape.orderEnd - shape.orderBy));
    for (const QString &part : clause.split(u',')) {
        const QRegularExpressionMatch m = term.match(part.trimmed());
        if (!m.hasMatch())
            return false;
        QString name = m.captured(1);
        if (name.front().isDigit())
            return false; // a column's position in the result
        if (name.front() == u'"' || name.front() == u'[' || name.front() == u'`')
            name = name.mid(1, name.size() - 2);
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (QString::fromUtf8(sqlite3_column_name(stmt, i)).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const char *origin = sqlite3_column_origin_name(stmt, i);
            if (!origin || QString::fromUtf8(origin).compare(name, Qt::CaseInsensitive) != 0)
                return false;
        }
    }
    return true;
}

KeyPlan keyPlan(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &text, const ReadLog &log, const SqlShape &shape)
{
    KeyPlan plan;
    if (shape.combines || shape.afterSelect <= 0 || shape.from <= shape.afterSelect || log.tables.isEmpty())
        return plan;
    // Every column straight from a table: no aggregate, no computed value.
    const int visible = sqlite3_column_count(stmt);
    for (int i = 0; i < visible; ++i)
        if (!sqlite3_column_table_name(stmt, i) || !sqlite3_column_origin_name(stmt, i))
            return plan;
    if (!plainOrder(stmt, text, shape))
        return plan;

    // With an ORDER BY the keys alone come in the statement's order. Without one the order is the
    // plan's, and a query of the keys alone may take another plan (a covering index): then the
    // keys are read from the whole statement, whose plan the extra key column does not change.
    const bool ordered = shape.orderBy >= 0;
    // The count leaves the ORDER BY out (the engine would sort the keys to count them); with a
    // LIMIT after it the order decides which rows are counted, so then there is none.
    QByteArray unordered;
    if (!ordered) {
        unordered = text.mid(shape.from);
    } else if (text.mid(shape.orderEnd).trimmed().isEmpty() || text.mid(shape.orderEnd).trimmed() == ";") {
        const qsizetype keyword = text.left(shape.orderBy).toUpper().lastIndexOf("ORDER");
        if (keyword > shape.from)
            unordered = text.mid(shape.from, keyword - shape.from);
    }
    const auto keysetOf = [&](const QByteArray &expression) {
        Engine::Statement keys;
        try {
            plan.keysetSql = ordered ? "SELECT " + expression + " " + text.mid(shape.from)
                                     : "SELECT " + expression + ", " + text.mid(shape.afterSelect);
            keys = Engine::prepare(db, plan.keysetSql);
            plan.countSql = unordered.isEmpty() ? QByteArray()
                                                : "SELECT count(*) FROM (SELECT " + expression + " " + unordered + ")";
            plan.countFrom = unordered;
        } catch (const RuntimeError &) {
            return Engine::Statement();
        }
        if (!keys || sqlite3_column_count(keys.get()) != (ordered ? 1 : visible + 1)
            || sqlite3_bind_parameter_count(keys.get()) != sqlite3_bind_parameter_count(stmt))
            return Engine::Statement();
        return keys;
    };
    if (log.tables.size() == 1 && !log.throughView) {
        plan.keyset = keysetOf("_rowid_");
        if (plan.keyset) {
            plan.expression = "_rowid_";
            plan.rowids = true;
            return plan;
        }
    }
    for (int i = 0; i < visible; ++i) {
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        if (!uniqueColumn(db, table, origin))
            continue;
        const QByteArray expression = quoteIdentifier(QString::fromUtf8(sqlite3_column_name(stmt, i))).toUtf8();
        Engine::Statement keys = keysetOf(expression);
        // The name must reach the same column of the same table in the key query.
        if (!keys || qstrcmp(sqlite3_column_table_name(keys.get(), 0), table) != 0
            || qstrcmp(sqlite3_column_origin_name(keys.get(), 0), origin) != 0)
            continue;
        plan.expression = expression;
        plan.keyset = std::move(keys);
        return plan;
    }
    return plan;
}

enum class KeyRead { Untrusted, Complete, Partial };

/// Reads the keys in order, at most limit of them; untrusted when one is NULL, of another kind
/// than the first, or twice there. Partial leaves the statement on the last key read.
KeyRead readKeys(sqlite3 *db, sqlite3_stmt *keyset, const QVariantList &params, bool rowids, KeySet &keys,
                 std::size_t limit)
{
    Engine::bind(db, keyset, params);
    bool first = true;
    while (keys.size() < limit) {
        if (!Engine::step(db, keyset))
            return rowids || keys.unique() ? KeyRead::Complete : KeyRead::Untrusted;
        const int type = sqlite3_column_type(keyset, 0);
        if (first) {
            if (type != SQLITE_INTEGER && type != SQLITE_TEXT)
                return KeyRead::Untrusted;
            keys = KeySet(type == SQLITE_INTEGER ? KeySet::Kind::Integer : KeySet::Kind::Text);
            first = false;
        }
        if (type == SQLITE_INTEGER && keys.kind() == KeySet::Kind::Integer)
            keys.appendInteger(sqlite3_column_int64(keyset, 0));
        else if (type == SQLITE_TEXT && keys.kind() == KeySet::Kind::Text)
            keys.appendText(reinterpret_cast<const char *>(sqlite3_column_text(keyset, 0)),
                            std::size_t(sqlite3_column_bytes(keyset, 0)));
        else
            return KeyRead::Untrusted;
    }
    return rowids || keys.unique() ? KeyRead::Partial : KeyRead::Untrusted;
}

/// The rows the keyset statement gives, counted by the engine without reading them.
std::size_t countRows(sqlite3 *db, const QByteArray &countSql, const QVariantList &params)
{
    Engine::Statement count = Engine::prepare(db, countSql);
    Engine::bind(db, count.get(), params);
    return Engine::step(db, count.get()) ? std::size_t(sqlite3_column_int64(count.get(), 0)) : 0;
}

/// Reads pages of a keyset from the file: the statement with its key in front, narrowed to the
/// keys bound to its last PageRows placeholders.
class FilePages final : public PageSource {
public:
    FilePages(std::shared_ptr<DatabaseHandle> handle, QByteArray sql, QByteArray wholeSql, QVariantList params)
        : m_handle(std::move(handle)), m_sql(std::move(sql)), m_wholeSql(std::move(wholeSql)), m_params(std::move(params))
    {
    }

    void read(const KeySet &keys, const std::vector<quint32> &wanted,
              const std::function<void(std::size_t, RowBuffer)> &found) override
    {
        sqlite3 *db = Engine::liveDb(m_handle);
        if (!m_stmt)
            m_stmt = Engine::prepare(db, m_sql);
        sqlite3_stmt *stmt = m_stmt.get();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const auto resetAfter = qScopeGuard([stmt] {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        });
        const int own = int(m_params.size());
        for (int i = 0; i < own; ++i)
            Engine::bindValue(db, stmt, i + 1, m_params[i]);

        const bool integers = keys.kind() == KeySet::Kind::Integer;
        std::unordered_map<RowKey, std::size_t> byInteger;
        std::unordered_map<std::string_view, std::size_t> byText;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const int at = own + 1 + int(i);
            int rc;
            if (integers) {
                rc = sqlite3_bind_int64(stmt, at, keys.integer(wanted[i]));
                byInteger.emplace(keys.integer(wanted[i]), i);
            } else {
                const std::string_view key = keys.text(wanted[i]);
                rc = sqlite3_bind_text(stmt, at, key.data(), int(key.size()), SQLITE_STATIC);
                byText.emplace(key, i);
            }
            if (rc != SQLITE_OK)
                Engine::raiseEngine(db, rc);
        }
        while (Engine::step(db, stmt)) {
            std::size_t i;
            if (integers) {
                const auto it = byInteger.find(sqlite3_column_int64(stmt, 0));
                if (it == byInteger.end())
                    continue;
                i = it->second;
            } else {
                const std::string_view key(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                           std::size_t(sqlite3_column_bytes(stmt, 0)));
                const auto it = byText.find(key);
                if (it == byText.end())
                    continue;
                i = it->second;
            }
            found(i, Engine::captureRow(m_capture, stmt, 1, columns));
        }
    }

    std::vector<std::unique_ptr<char[]>> readWhole(std::size_t &bytes) override
    {
        sqlite3 *db = Engine::liveDb(m_handle);
        Engine::Statement stmt = Engine::prepare(db, m_wholeSql);
        Engine::bind(db, stmt.get(), m_params);
        std::vector<std::unique_ptr<char[]>> whole;
        bytes = 0;
        while (Engine::step(db, stmt.get())) {
            RowBuffer row = Engine::captureRow(m_capture, stmt.get(), 0, columns);
            bytes += row.size;
            whole.push_back(std::move(row.bytes));
        }
        m_stmt.reset();
        return whole;
    }

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    QByteArray m_sql;
    QByteArray m_wholeSql;
    QVariantList m_params;
    Engine::Statement m_stmt;
    RowCapture m_capture;
};

/// The rest of a keyset of the file: its statement, stepped as keys are asked for.
class FileKeys final : public KeyStream {
public:
    explicit FileKeys(Engine::Statement keyset) : m_keyset(std::move(keyset)) {}

    Read read(KeySet &keys, std::size_t n) override
    {
        sqlite3_stmt *keyset = m_keyset.get();
        const bool integers = keys.kind() == KeySet::Kind::Integer;
        while (keys.size() < n) {
            const int rc = sqlite3_step(keyset);
            if (rc == SQLITE_DONE)
                return Read::Done;
            if (rc != SQLITE_ROW)
                Engine::raiseEngine(sqlite3_db_handle(keyset), rc);
            const int type = sqlite3_column_type(keyset, 0);
            if (integers && type == SQLITE_INTEGER)
                keys.appendInteger(sqlite3_column_int64(keyset, 0));
            else if (!integers && type == SQLITE_TEXT)
                keys.appendText(reinterpret_cast<const char *>(sqlite3_column_text(keyset, 0)),
                                std::size_t(sqlite3_column_bytes(keyset, 0)));
            else
                return Read::Untrusted; // a NULL key, or one of another kind: the rows are copied instead
        }
        return Read::More;
    }
    void stop() override { m_keyset.reset(); }
    bool stopped() const override { return !m_keyset; }

private:
    Engine::Statement m_keyset;
};

} // namespace

std::unique_ptr<Recordset::Impl> FileRecordset::load(const std::shared_ptr<DatabaseHandle> &handle,
                                                       const QString &sql, LockType lock,
                                                       const QVariantList &params, Bookmark firstBookmark,
                                                       bool &returnsRows)
{
    sqlite3 *db = Engine::liveDb(handle);
    QByteArray text = sql.toUtf8();
    auto d = std::make_unique<FileRecordset>();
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
    // The statements made from it (count, keys, the keyed copy) hold it inside their own text:
    // without the semicolon that may end it.
    while (!text.isEmpty() && (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back()))))
        text.chop(1);

    const int visible = sqlite3_column_count(stmt.get());
    returnsRows = visible > 0;
    if (!returnsRows) {
        // A statement without rows runs and leaves the record set closed.
        Engine::bind(db, stmt.get(), params);
        while (Engine::step(db, stmt.get())) {
        }
        return d;
    }

    const SqlShape shape = shapeOf(text);
    KeyPlan plan = keyPlan(db, stmt.get(), text, log, shape);
    // Keys a kept table gives in the same order are read from it instead of from the employees.
    QByteArray pageSelect = text.mid(shape.afterSelect);
    if (plan.keyset && !plan.rowids)
        if (const auto kept = KeptCounts::keysetOf(db, plan.expression, text.mid(shape.from), params)) {
            plan.keysetSql = kept->keys;
            plan.keyset = Engine::prepare(db, kept->keys);
            pageSelect = text.mid(shape.afterSelect, shape.from - shape.afterSelect) + kept->pageFrom;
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

    d->rows.setFirstBookmark(firstBookmark);
    KeySet keys;
    // Outside a transaction only the keys of the first pages are read now: the rest follow under
    // the keyset statement's read lock. Inside one a rollback could change what they name.
    const std::size_t atOpen = sqlite3_get_autocommit(db) && !plan.countSql.isEmpty() ? std::size_t(RowStore::PageRows) * RowStore::CachedPages
                                                          : std::numeric_limits<std::size_t>::max();
    const KeyRead read = plan.keyset ? readKeys(db, plan.keyset.get(), params, plan.rowids, keys, atOpen)
                                     : KeyRead::Untrusted;
    if (read != KeyRead::Untrusted) {
        auto source = std::make_unique<FilePages>(
            handle,
            "SELECT * FROM (SELECT " + plan.expression + " AS hv_key, " + pageSelect
                + ") WHERE hv_key IN (?" + QByteArray(",?").repeated(RowStore::PageRows - 1) + ")",
            text, params);
        source->columns = visible;
        source->keysAreRowids = plan.rowids;
        if (read == KeyRead::Complete) {
            d->rows.setKeyset(std::move(keys), std::move(source));
        } else {
            // Counted while the keyset statement holds the read lock: the same rows it gives.
            auto rest = std::make_unique<FileKeys>(std::move(plan.keyset));
            // A count the file keeps is read instead of counting every row.
            const std::optional<qint64> kept = KeptCounts::countOf(db, plan.countFrom, params);
            rest->total = kept ? std::size_t(*kept) : countRows(db, plan.countSql, params);
            d->rows.setKeyset(std::move(keys), std::move(rest), std::move(source));
        }
    } else {
        Engine::bind(db, stmt.get(), params);
        RowCapture capture;
        while (Engine::step(db, stmt.get()))
            d->rows.appendStored(Engine::captureRow(capture, stmt.get(), first, visible),
                                 updatable ? sqlite3_column_int64(stmt.get(), 0) : 0);
    }
    d->nextBookmark = firstBookmark + Bookmark(d->rows.count());
    d->cur = d->rows.empty() ? -1 : 0;
    return d;
}
