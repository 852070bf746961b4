/*
 * Supplies the SQL that creates the log, holds the process-wide account source, and sets a
 * connection's note for as long as a Note lives.
 */
#include "data/ChangeLog.h"

#include "data/Connection.h"
#include "data/DatabaseHandle.h"

using namespace Qt::StringLiterals;

namespace {

// Never destroyed: a connection held by a global closes after static objects are gone.
std::function<QString()> &accountSource()
{
    static auto *source = new std::function<QString()>;
    return *source;
}

} // namespace

namespace ChangeLog {

QStringList objectStatements()
{
    // 旧值 and 新值 have no declared type, so SQLite keeps each value in the kind it was given.
    return {
        u"CREATE TABLE 变更记录 (id INTEGER PRIMARY KEY, 事件 INTEGER NOT NULL, 时间 TEXT NOT NULL, 帐号 TEXT, "
        "类别 TEXT NOT NULL, 表名 TEXT NOT NULL, 记录键 TEXT, 字段 TEXT, 旧值, 新值, 行号 INTEGER, 说明 TEXT)"_s,
        u"CREATE INDEX 变更记录事件索引 ON 变更记录 (事件)"_s,
        u"CREATE INDEX 变更记录记录索引 ON 变更记录 (表名, 记录键)"_s,
    };
}

void setAccountSource(std::function<QString()> source)
{
    accountSource() = std::move(source);
}

QString currentAccount()
{
    const auto &source = accountSource();
    return source ? source() : QString();
}

Note::Note(Connection &connection, const QString &text) : m_connection(connection)
{
    const std::shared_ptr<DatabaseHandle> handle = connection.handle();
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    // The destructor swaps this value back in, so nested Notes must end in reverse order.
    m_previous = handle->swapLogNote(text);
}

Note::~Note()
{
    // Skipped when the connection was closed during the Note's life.
    if (m_connection.isOpen())
        m_connection.handle()->swapLogNote(m_previous);
}

} // namespace ChangeLog
