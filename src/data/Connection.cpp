/*
 * Opens and closes a database through a shared engine handle, and hands statements, transactions
 * and feature queries on to it. Connection strings are split item by item by nextItem, from which
 * the file or server name is picked out; quoteValue writes values that nextItem reads back. Once
 * the handle is closed, calls that change data or transactions raise through live, while
 * capability queries answer false or empty. Transaction wraps beginTrans, commitTrans and
 * rollbackTrans so that leaving a scope without a commit rolls back.
 */
#include "data/Connection.h"

#include "data/DatabaseHandle.h"
#include "data/ServerSetting.h"

using namespace Qt::StringLiterals;

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

namespace {

/// One "key=value" item of a connection string from pos on; pos moves past its ";". A value in
/// double or single quotes may hold ";" and its own quote doubled.
std::pair<QString, QString> nextItem(const QString &text, qsizetype &pos)
{
    const qsizetype eq = text.indexOf(u'=', pos);
    const qsizetype semicolon = text.indexOf(u';', pos);
    // An item with no "=" before its ";" gives an empty pair but still moves pos, so the callers'
    // loops go on and end. In "a;Server=x" the first call returns nothing and sets pos to 2.
    if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
        pos = semicolon < 0 ? text.size() : semicolon + 1;
        return {};
    }
    const QString key = text.mid(pos, eq - pos).trimmed();
    qsizetype i = eq + 1;
    while (i < text.size() && text[i].isSpace() && text[i] != u';')
        ++i;
    QString value;
    if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
        const QChar quote = text[i++];
        while (i < text.size()) {
            // A doubled quote stands for one and a single one ends the value, so "a""b" reads as
            // a"b. Without a closing quote the value runs to the end of the text.
            if (text[i] == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    value += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        // Whatever stands between the closing quote and the next ";" is dropped.
        const qsizetype end = text.indexOf(u';', i);
        pos = end < 0 ? text.size() : end + 1;
    } else {
        const qsizetype end = text.indexOf(u';', i);
        value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
        pos = end < 0 ? text.size() : end + 1;
    }
    return {key, value};
}

} // namespace

QString Connection::dataSource(const QString &connectionString)
{
    // The first matching key wins, even with an empty value; key case and surrounding spaces don't
    // matter.
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        const auto [key, value] = nextItem(connectionString, pos);
        if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString Connection::serverInfo(const QString &connectionString)
{
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        const auto [key, value] = nextItem(connectionString, pos);
        if (key.compare(u"Server", Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool Connection::namesOneFile(const QString &connectionString)
{
    return Engines::namesOneFile(connectionString);
}

QString Connection::quoteValue(const QString &value)
{
    // These are the cases nextItem would misread if bare: a ";" would end the value, a leading
    // quote would open a quoted one, and outer spaces would be trimmed. A quote further in is
    // harmless, so a"b stays bare, while a;"b becomes "a;""b".
    const bool bare = !value.contains(u';') && !value.startsWith(u'"') && !value.startsWith(u'\'')
        && value.trimmed() == value;
    if (bare)
        return value;
    QString quoted = value;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

void Connection::open(const QString &connectionString, const QString &password)
{
    if (isOpen())
        Engine::raise(ErrObjectOpen);
    // A server's connection logs in with the password typed at login for it, unless given one.
    const QString server = serverInfo(connectionString);
    m_handle = Engines::open(connectionString,
                             password.isEmpty() && !server.isEmpty() ? ServerSetting::passwordFor(server) : password);
    // Set only after the engine has opened; close leaves it as it is.
    m_path = m_handle->path();
}

void Connection::close()
{
    // Record sets may share the handle, so dropping this pointer alone might not end the
    // connection; the engine is closed explicitly first. A second call does nothing.
    if (m_handle)
        m_handle->close();
    m_handle.reset();
}

bool Connection::isOpen() const
{
    return m_handle && m_handle->isOpen();
}

int Connection::schemaVersion() const
{
    if (!m_handle)
        Engine::raise(ErrObjectClosed);
    return m_handle->schemaVersion();
}

bool Connection::can(EngineFeature feature) const
{
    return isOpen() && m_handle->can(feature);
}

std::optional<IndexedCondition> Connection::indexedContains(const QString &column, const QString &typed) const
{
    // A closed connection gives the same empty answer as an index that cannot help, so callers
    // need no separate check.
    if (!isOpen())
        return std::nullopt;
    return m_handle->indexedContains(column, typed);
}

std::optional<IndexedCondition> Connection::indexedPinyin(const QString &column, const QString &letters) const
{
    if (!isOpen())
        return std::nullopt;
    return m_handle->indexedPinyin(column, letters);
}

std::optional<DepartmentHeads> Connection::keptHeads() const
{
    if (!isOpen())
        return std::nullopt;
    return m_handle->keptHeads();
}

bool Connection::plainOrderIsPinyin(const QString &column) const
{
    return isOpen() && m_handle->plainOrderIsPinyin(column);
}

namespace {

/// The engine of an open connection; raises ErrObjectClosed once it has closed.
DatabaseHandle &live(const std::shared_ptr<DatabaseHandle> &handle)
{
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    return *handle;
}

} // namespace

void Connection::beginTrans()
{
    live(m_handle).beginTrans();
}

void Connection::commitTrans()
{
    live(m_handle).commitTrans();
}

void Connection::rollbackTrans()
{
    live(m_handle).rollbackTrans();
}

bool Connection::inTransaction() const
{
    return isOpen() && m_handle->inTransaction();
}

void Connection::beginBulkAdd()
{
    live(m_handle).beginBulkAdd();
}

void Connection::endBulkAdd()
{
    live(m_handle).endBulkAdd();
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    return live(m_handle).execute(sql, params);
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    // If this raises, the object was never constructed and its destructor won't run, so nothing is
    // rolled back. The connection is held by reference and must outlive this object.
    m_connection.beginTrans();
}

Transaction::~Transaction()
{
    if (!m_done) {
        // The destructor may run while another exception unwinds, and one escaping it would end
        // the program. Rolling back on a closed connection raises, for instance.
        try {
            m_connection.rollbackTrans();
        } catch (const RuntimeError &) {
        }
    }
}

void Transaction::commit()
{
    m_connection.commitTrans();
    // Reached only when the commit succeeded; after a failed one the destructor still rolls back.
    m_done = true;
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
