/*
 * Hands a prepared statement's work to the connection's engine.
 */
#include "data/PreparedStatement.h"

#include "data/Connection.h"
#include "data/DatabaseHandle.h"

PreparedStatement::PreparedStatement(Connection &connection, const QString &sql)
{
    const std::shared_ptr<DatabaseHandle> handle = connection.handle();
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    m_run = handle->prepare(sql);
}

// The unique_ptr's deleter needs the complete PreparedRun, so this can't be defaulted in the
// header.
PreparedStatement::~PreparedStatement() = default;

int PreparedStatement::execute(const QVariantList &params)
{
    return m_run->execute(params);
}
