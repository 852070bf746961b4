#include "data/PreparedStatement.h"

#include "data/Connection.h"
#include "data/DatabaseHandle.h"
#include "data/server/PgSession.h"

void PreparedStatement::Finalizer::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

PreparedStatement::PreparedStatement(Connection &connection, const QString &sql) : m_handle(connection.handle())
{
    if (PgSession *server = m_handle ? m_handle->server() : nullptr) {
        server->prepare(sql);
        m_serverSql = sql;
        return;
    }
    sqlite3 *db = Engine::liveDb(m_handle);
    const QString refusal = QStringLiteral("带参数的命令只能包含一条语句。");
    m_stmt.reset(Engine::prepareOne(db, sql.toUtf8(), refusal, refusal).release());
}

PreparedStatement::~PreparedStatement() = default;

int PreparedStatement::execute(const QVariantList &params)
{
    // A statement must not outlive its connection's handle: after a close it only refuses.
    if (!m_serverSql.isNull()) {
        PgSession *server = m_handle->server();
        if (!server)
            Engine::raise(ErrObjectClosed);
        return PgSession::changes(server->run(m_serverSql, params).get());
    }
    if (!m_handle->db())
        Engine::raise(ErrObjectClosed);
    sqlite3 *db = m_handle->db();
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
    Engine::bind(db, m_stmt.get(), params);
    while (Engine::step(db, m_stmt.get())) {
    }
    const int changes = sqlite3_changes(db);
    sqlite3_reset(m_stmt.get());
    return changes;
}
