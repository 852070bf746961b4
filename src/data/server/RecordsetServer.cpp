// Record sets on a database server: the statement prepared there, its keys read at the open and
// its rows in pages by key, and the writes with the check that nobody changed the row meanwhile.

#include "data/Connection.h"
#include "data/server/PgSession.h"
#include "data/server/ServerHandle.h"
#include "data/server/ServerRecordset.h"
#include "data/server/SqlDialect.h"
#include "data/SqlShape.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

/// A name as the server holds it: the program's tables and columns were made unquoted, so their
/// Latin letters are lower case there.
QString serverName(const QString &name)
{
    return quoteIdentifier(Value::asciiLower(name));
}

/// A failure of the session itself, not of the statement: no other way of reading helps.
bool lostSession(const RuntimeError &error)
{
    return error.number() == ErrServerReconnected || error.number() == ErrServerAway;
}

/// Reads pages of a keyset on the server: the statement with its key in front, narrowed to an
/// array of keys.
class ServerPages final : public PageSource {
public:
    ServerPages(std::shared_ptr<DatabaseHandle> handle, QByteArray sql, QVariantList params, std::vector<int> shown)
        : m_handle(std::move(handle)), m_sql(std::move(sql)), m_params(std::move(params)), m_shown(std::move(shown))
    {
    }

    /// The first page, read at the open right after the keys, by its keys alone (the same
    /// columns of the same table, without the statement's condition and order): the keys were
    /// just found by them, and the server need not search again for them.
    void setFirstPageSql(QByteArray sql) { m_firstSql = std::move(sql); }

    void read(const KeySet &keySet, const std::vector<quint32> &wanted,
              const std::function<void(std::size_t, RowBuffer)> &found) override
    {
        std::vector<qint64> keys;
        keys.reserve(wanted.size());
        for (const quint32 slot : wanted)
            keys.push_back(keySet.integer(slot));
        PgSession *server = ServerHandle::sessionOf(m_handle.get());
        if (!server)
            throw RuntimeError(ErrObjectClosed, describeError(ErrObjectClosed));
        if (keys.empty())
            return;
        QByteArray array = "{";
        std::unordered_map<qint64, std::size_t> at;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i)
                array += ',';
            array += QByteArray::number(keys[i]);
            at.emplace(keys[i], i);
        }
        array += '}';
        QVariantList params = m_firstSql.isEmpty() ? m_params : QVariantList();
        params.append(QString::fromLatin1(array));
        const QByteArray sql = m_firstSql.isEmpty() ? m_sql : std::exchange(m_firstSql, {});
        PgResult result = server->runNativePrepared(sql, params);
        const int rows = PQntuples(result.get());
        for (int r = 0; r < rows; ++r) {
            const auto it = at.find(std::strtoll(PQgetvalue(result.get(), r, 0), nullptr, 10));
            if (it == at.end())
                continue;
            found(it->second, server->capture(result.get(), r, m_shown));
        }
    }

    std::vector<std::unique_ptr<char[]>> readWhole(std::size_t &) override
    {
        // A server keyset is complete and unique at the open: never copied later.
        Engine::raise(ErrIllegalOperation);
    }

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    QByteArray m_sql;
    QByteArray m_firstSql; ///< the first page's statement, until it is read; empty: m_sql
    QVariantList m_params;
    std::vector<int> m_shown; ///< the page's columns that the record set shows
};

/// The page statement by key alone of a simple statement that reads plain columns of one table
/// or view named in its FROM (an alias allowed): its select list with the key in front, from
/// that table, narrowed to an array of keys ($1); empty when the statement is not of that form
/// or its select list takes parameters.
QByteArray keyedPageSql(const QByteArray &text, const SqlShape &shape, const QString &keyName)
{
    if (shape.afterSelect < 0 || shape.from <= shape.afterSelect)
        return {};
    const QString columns = QString::fromUtf8(text.mid(shape.afterSelect, shape.from - shape.afterSelect));
    static const QRegularExpression source(
        uR"(^FROM\s+((?:"[^"]+"|\[[^\]]+\]|[\w.]+))(?:\s+(?:AS\s+)?(?!WHERE\b|ORDER\b)([\w]+))?\s*(?:WHERE\b|ORDER\s+BY\b|$))"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch from = source.match(QString::fromUtf8(text.mid(shape.from)));
    if (!from.hasMatch() || columns.contains(u'?'))
        return {};
    QString item = from.captured(1);
    if (from.hasCaptured(2))
        item += u' ' + from.captured(2);
    const SqlDialect::ServerSql inner = SqlDialect::toServer(
        QString::fromUtf8(text.left(shape.afterSelect)) + u' ' + serverName(keyName) + u" AS hv_key, "_s + columns
        + u" FROM "_s + item);
    if (inner.parameters != 0)
        return {};
    return "SELECT * FROM (" + inner.text + ") AS hv_page WHERE hv_key = ANY($1::bigint[])";
}

} // namespace

std::unique_ptr<Recordset::Impl> ServerRecordset::load(const std::shared_ptr<DatabaseHandle> &handle,
                                                             const QString &sql, LockType lock,
                                                             const QVariantList &params, Bookmark firstBookmark,
                                                             bool &returnsRows)
{
    PgSession *server = ServerHandle::sessionOf(handle.get());
    if (!server)
        throw RuntimeError(ErrObjectClosed, describeError(ErrObjectClosed));
    const QByteArray text = sql.toUtf8();
    const SqlShape shape = shapeOf(text);
    if (shape.several) // as on the file: a record set runs one statement
        throw RuntimeError(ErrInvalidArgument, u"命令文本只能包含一条语句。"_s);
    auto d = std::make_unique<ServerRecordset>();
    d->handle = handle;
    d->nextBookmark = firstBookmark;

    const std::vector<PgSession::Column> described = server->columnsOf(sql); // a copy: the cache may be emptied meanwhile
    returnsRows = !described.empty();
    if (!returnsRows) {
        server->run(sql, params);
        return d;
    }

    // The columns shown, and whether they all come from one table of the program.
    QString table;
    unsigned tableOid = 0;
    bool oneTable = true;
    bool fromView = false;
    bool allFromTables = true; ///< no computed column (an aggregate reads no row of its own)
    for (int i = 0; i < int(described.size()); ++i) {
        const PgSession::Column &column = described[std::size_t(i)];
        if (column.hidden)
            continue;
        d->resultColumns.push_back(i);
        Column shown;
        shown.name = column.name;
        shown.origin = column.origin;
        shown.type = column.type;
        const QString key = shown.name.toLower();
        if (!d->byName.contains(key))
            d->byName.insert(key, int(d->columns.size()));
        d->columns.push_back(std::move(shown));
        if (column.table.isEmpty() || (tableOid && column.tableOid != tableOid))
            oneTable = false;
        tableOid = column.tableOid;
        table = column.table;
        fromView = fromView || column.fromView;
        allFromTables = allFromTables && column.tableOid != 0;
    }

    bool simple = allFromTables && !shape.combines && !shape.joins && shape.afterSelect > 0
        && shape.from > shape.afterSelect;
    bool orderByAlias = false; // a term names a column by the name the statement gives it
    if (simple && shape.orderBy >= 0) {
        // A term by position would sort the key query by its key: such a statement is copied.
        // The key query has no select list, so a term by alias would sort by the table's column
        // of that name: such rows are read whole, with their keys.
        const QString clause = QString::fromUtf8(text.mid(shape.orderBy, shape.orderEnd - shape.orderBy));
        for (const QString &term : clause.split(u',')) {
            const QString trimmed = term.trimmed();
            if (!trimmed.isEmpty() && trimmed.front().isDigit())
                simple = false;
            QString word = trimmed.section(u' ', 0, 0);
            word.remove(u'"').remove(u'[').remove(u']');
            for (const Column &column : d->columns)
                if (column.name.compare(word, Qt::CaseInsensitive) == 0
                    && column.name.compare(column.origin, Qt::CaseInsensitive) != 0)
                    orderByAlias = true;
        }
    }
    const bool isTable = oneTable && !table.isEmpty() && !fromView;
    d->updatable = lock != LockType::ReadOnly && simple && isTable && !d->columns.empty();
    if (d->updatable) {
        d->table = table;
        d->serverKey = PgSession::keyColumn(table);
    }

    // The keys in the statement's order: the table's key, or the row key the view carries.
    QString keyName = d->updatable ? d->serverKey : QString();
    if (keyName.isEmpty() && simple && !d->columns.empty())
        keyName = QString::fromLatin1(ServerKeyColumn);
    if (orderByAlias)
        keyName.clear();
    d->rows.setFirstBookmark(firstBookmark);
    bool loaded = false; // the rows are in (whole, or their keys for the pages)
    // A statement of one table narrowed by a condition usually gives a few rows (the record an
    // editor writes): they are read whole with their keys in one round trip, as long as they
    // fit the cache; more rows go on to the keys and pages below.
    const QByteArray upper = text.toUpper();
    const qsizetype where = upper.indexOf("WHERE", shape.from);
    if (d->updatable && where > shape.from && !upper.contains("LIMIT") && !upper.contains("OFFSET")) {
        const int most = RowStore::PageRows * RowStore::CachedPages;
        const QString order = shape.orderBy < 0 ? u" ORDER BY "_s + serverName(d->serverKey) : QString();
        const QString keyed = QString::fromUtf8(text.left(shape.afterSelect)) + u' ' + serverName(d->serverKey) + u", "_s
            + QString::fromUtf8(text.mid(shape.afterSelect)) + order + u" LIMIT "_s + QString::number(most + 1);
        const bool guarded = server->inTransaction() && !server->isPrepared(keyed);
        if (guarded)
            server->command("SAVEPOINT hv_keys");
        try {
            PgResult result = server->run(keyed, params);
            if (guarded)
                server->command("RELEASE hv_keys");
            const int n = PQntuples(result.get());
            if (n <= most) {
                std::vector<int> shown;
                for (const int i : d->resultColumns)
                    shown.push_back(i + 1);
                for (int r = 0; r < n; ++r)
                    d->rows.appendStored(server->capture(result.get(), r, shown),
                                         std::strtoll(PQgetvalue(result.get(), r, 0), nullptr, 10));
                loaded = true;
            }
        } catch (const RuntimeError &error) {
            if (lostSession(error))
                throw;
            if (guarded)
                server->command("ROLLBACK TO hv_keys; RELEASE hv_keys");
        }
    }
    if (!loaded && !keyName.isEmpty()) {
        const QString head = QString::fromUtf8(text.left(shape.afterSelect));
        const QString from = QString::fromUtf8(text.mid(shape.from));
        const QString rest = QString::fromUtf8(text.mid(shape.afterSelect));
        // Without an ORDER BY the file gives a table's rows in rowid order and the server in
        // the order they lie on disk, where an updated row moves to the end: the keys are
        // put in key order, so that the rows stand where the file would show them.
        const QString order = shape.orderBy < 0 ? u" ORDER BY "_s + serverName(keyName) : QString();
        const QString keySql = head + u' ' + serverName(keyName) + u' ' + from + order;
        // Inside a transaction a key query the server refuses must not spoil it. Once it has
        // prepared on this session it reads what the statement itself reads: it runs unguarded.
        const bool guarded = server->inTransaction() && !server->isPrepared(keySql);
        if (guarded)
            server->command("SAVEPOINT hv_keys");
        try {
            bool hadNull = false;
            const std::vector<qint64> read = server->runKeys(keySql, params, hadNull);
            if (guarded)
                server->command("RELEASE hv_keys");
            KeySet keySet(KeySet::Kind::Integer);
            for (const qint64 key : read)
                keySet.appendInteger(key);
            const bool trusted = !hadNull;
            if (trusted && keySet.unique()) {
                const SqlDialect::ServerSql inner = SqlDialect::toServer(
                    head + u' ' + serverName(keyName) + u" AS hv_key, "_s + rest);
                std::vector<int> shown;
                for (const int i : d->resultColumns)
                    shown.push_back(i + 1);
                auto source = std::make_unique<ServerPages>(
                    handle,
                    "SELECT * FROM (" + inner.text + ") AS hv_page WHERE hv_key = ANY($"
                        + QByteArray::number(inner.parameters + 1) + "::bigint[])",
                    params, std::move(shown));
                source->setFirstPageSql(keyedPageSql(text, shape, keyName));
                source->columns = int(d->columns.size());
                source->keysAreRowids = d->updatable;
                source->remote = true;
                d->rows.setKeyset(std::move(keySet), std::move(source));
                loaded = true;
            }
        } catch (const RuntimeError &error) {
            if (lostSession(error))
                throw;
            if (guarded)
                server->command("ROLLBACK TO hv_keys; RELEASE hv_keys");
        }
    }
    if (!loaded && d->updatable) {
        // A copy of the rows, each with its key read in front.
        const QString keyed = QString::fromUtf8(text.left(shape.afterSelect)) + u' ' + serverName(d->serverKey)
            + u", "_s + QString::fromUtf8(text.mid(shape.afterSelect));
        PgResult result = server->run(keyed, params);
        std::vector<int> shown;
        for (const int i : d->resultColumns)
            shown.push_back(i + 1);
        const int n = PQntuples(result.get());
        for (int r = 0; r < n; ++r)
            d->rows.appendStored(server->capture(result.get(), r, shown),
                                 std::strtoll(PQgetvalue(result.get(), r, 0), nullptr, 10));
    } else if (!loaded) {
        PgResult result = server->run(sql, params);
        const int n = PQntuples(result.get());
        for (int r = 0; r < n; ++r)
            d->rows.appendStored(server->capture(result.get(), r, d->resultColumns), 0);
    }
    d->nextBookmark = firstBookmark + Bookmark(d->rows.count());
    d->cur = d->rows.empty() ? -1 : 0;
    return d;
}

Recordset::Impl::Written ServerRecordset::write(RowKey key, bool isNew, const PendingValues &changes,
                                                      const char *original) const
{
    PgSession *server = ServerHandle::sessionOf(handle.get());
    if (!server)
        throw RuntimeError(ErrObjectClosed, describeError(ErrObjectClosed));

    QStringList names;
    QVariantList values;
    convertedChanges(changes, names, values);
    QStringList shown;
    for (const Column &column : columns)
        shown.append(serverName(column.origin));
    const QString returning = u" RETURNING %1, %2"_s.arg(serverName(serverKey), shown.join(u", "));
    const QString keyTerm = u"%1 = ?"_s.arg(serverName(serverKey));
    // The rows read back give the key first, then the shown columns.
    std::vector<int> afterKey;
    for (int i = 0; i < columnCount(); ++i)
        afterKey.push_back(i + 1);

    Written written;
    written.rowid = key;
    QString sql;
    if (isNew) {
        if (names.isEmpty()) {
            sql = u"INSERT INTO %1 DEFAULT VALUES"_s.arg(serverName(table));
        } else {
            QStringList quoted, marks;
            for (const QString &name : std::as_const(names)) {
                quoted.append(serverName(name));
                marks.append(u"?"_s);
            }
            sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(serverName(table), quoted.join(u", "), marks.join(u", "));
        }
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString &name : std::as_const(names))
            sets.append(serverName(name) + u" = ?"_s);
        sql = u"UPDATE %1 SET %2 WHERE %3"_s.arg(serverName(table), sets.join(u", "), keyTerm);
        values.append(qlonglong(key));
        QString terms;
        originalTerms(original, terms, values, true);
        sql += terms;
    } else {
        sql = u"SELECT %1, %2 FROM %3 WHERE %4"_s.arg(serverName(serverKey), shown.join(u", "), serverName(table), keyTerm);
        values.append(qlonglong(key));
        PgResult result = server->run(sql, values);
        if (PQntuples(result.get()) == 1)
            written.data = server->capture(result.get(), 0, afterKey);
        return written;
    }

    PgResult result = server->run(sql + returning, values);
    if (PQntuples(result.get()) != 1) {
        // Nothing written: the row is gone, or another user changed it since it was read.
        PgResult now = server->run(
            u"SELECT %1, %2 FROM %3 WHERE %4"_s.arg(serverName(serverKey), shown.join(u", "), serverName(table), keyTerm),
            {qlonglong(key)});
        if (PQntuples(now.get()) == 1)
            throw RowChangedError(std::make_shared<RowBuffer>(server->capture(now.get(), 0, afterKey)));
        throw RuntimeError(ErrRecordDeleted, describeError(ErrRecordDeleted));
    }
    written.rowid = std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
    written.data = server->capture(result.get(), 0, afterKey);
    return written;
}

void ServerRecordset::removeFromTable(RowKey key, const char *original) const
{
    PgSession *server = ServerHandle::sessionOf(handle.get());
    if (!server)
        throw RuntimeError(ErrObjectClosed, describeError(ErrObjectClosed));
    QString terms;
    QVariantList values{qlonglong(key)};
    originalTerms(original, terms, values, true);
    const QString keyTerm = u"%1 = ?"_s.arg(serverName(serverKey));
    PgResult result = server->run(u"DELETE FROM %1 WHERE %2%3"_s.arg(serverName(table), keyTerm, terms), values);
    if (PgSession::changes(result.get()) == 1)
        return;
    QStringList shown;
    for (const Column &column : columns)
        shown.append(serverName(column.origin));
    PgResult now = server->run(
        u"SELECT %1 FROM %2 WHERE %3"_s.arg(shown.join(u", "), serverName(table), keyTerm), {qlonglong(key)});
    if (PQntuples(now.get()) == 1) {
        std::vector<int> all;
        for (int i = 0; i < columnCount(); ++i)
            all.push_back(i);
        throw RowChangedError(std::make_shared<RowBuffer>(server->capture(now.get(), 0, all)));
    }
    throw RuntimeError(ErrRecordDeleted, describeError(ErrRecordDeleted));
}

void ServerRecordset::writeBatch(const std::function<void()> &writes) const
{
    PgSession *server = ServerHandle::sessionOf(handle.get());
    if (!server)
        throw RuntimeError(ErrObjectClosed, describeError(ErrObjectClosed));
    // Outside a transaction the batch is a transaction of its own.
    const bool own = !server->inTransaction();
    server->command(own ? "BEGIN" : "SAVEPOINT hv_batch");
    try {
        writes();
        server->command(own ? "COMMIT" : "RELEASE hv_batch");
    } catch (...) {
        try {
            server->command(own ? "ROLLBACK" : "ROLLBACK TO hv_batch; RELEASE hv_batch");
        } catch (const RuntimeError &) {
        }
        throw;
    }
}
