/*
 * Runs the program's database operations on a PostgreSQL session: transactions, direct and
 * prepared statements, row readers, recordsets and the search conditions the server can answer
 * from what it keeps. open() makes a handle in a fixed order: connect, check for the employee
 * table, upgrade the schema, then note which kept tables exist. Members that need the session get
 * it through live(), which raises once close() has dropped it. Prepared statements and row readers
 * share ownership of the handle, yet close() can still take the session from under them, so they
 * ask sessionOf() for it at each use.
 */
#include "data/server/ServerHandle.h"

#include "data/Connection.h"
#include "data/RowStore.h"
#include "data/server/PgSession.h"
#include "data/server/ServerRecordset.h"
#include "data/server/ServerSchemaVersion.h"
#include "data/server/SqlDialect.h"
#include "data/server/ServerSchemaParts.h"

using namespace Qt::StringLiterals;

namespace {

/// A statement prepared on the server once by its text.
class ServerPrepared : public PreparedRun {
public:
    ServerPrepared(std::shared_ptr<DatabaseHandle> handle, QString sql) : m_handle(std::move(handle)), m_sql(std::move(sql)) {}
    int execute(const QVariantList &params) override
    {
        // Looked up at each run and not stored: the handle stays alive through m_handle, but its
        // session is gone after close(), and a stored pointer would then dangle.
        PgSession *server = ServerHandle::sessionOf(m_handle.get());
        if (!server)
            Engine::raise(ErrObjectClosed);
        return PgSession::changes(server->run(m_sql, params).get());
    }

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    QString m_sql;
};

// Shared by all readers of the process, so two readers open at once on one session get different
// cursor names, hv_reader_1 and hv_reader_2.
int g_nextCursor = 0;
constexpr int CursorBatch = 500;

/// A query read through a cursor a batch at a time. A cursor held past the statement's
/// transaction keeps the result as it was at the open while the rows are read in batches.
class ServerRows : public RowSource {
public:
    ServerRows(std::shared_ptr<DatabaseHandle> handle, const QString &sql, const QVariantList &params)
        : m_handle(std::move(handle))
    {
        // Dereferenced without a check because ServerHandle::read() calls live() first, which
        // raises on a closed handle.
        PgSession &server = *ServerHandle::sessionOf(m_handle.get());
        const std::vector<PgSession::Column> columns = server.columnsOf(sql);
        // Hidden columns get no name or kind, but they still take a place in the fetched rows.
        // m_shown therefore keeps the result positions of the others: with column 1 of 0 to 2
        // hidden it holds 0 and 2, which capture() is given for each row.
        for (int i = 0; i < int(columns.size()); ++i) {
            if (columns[std::size_t(i)].hidden)
                continue;
            m_shown.push_back(i);
            names.push_back(columns[std::size_t(i)].name);
            kinds.push_back(columns[std::size_t(i)].type.kind);
        }
        m_cursor = "hv_reader_" + QByteArray::number(++g_nextCursor);
        const SqlDialect::ServerSql text = SqlDialect::toServer(sql);
        // NO SCROLL is enough since next() only moves forward. WITH HOLD lets the cursor outlive a
        // commit, so the end of a transaction does not free it and this class has to close it.
        server.runNative("DECLARE " + m_cursor + " NO SCROLL CURSOR WITH HOLD FOR " + text.text, params);
        m_open = true;
    }
    ~ServerRows() override
    {
        // A reader dropped before its last row still has its cursor on the server. After close()
        // there is no session to ask, and the cursor ended with it. An error from CLOSE is
        // swallowed because a destructor must not throw.
        if (m_open)
            if (PgSession *server = ServerHandle::sessionOf(m_handle.get()))
                try {
                    server->command("CLOSE " + m_cursor);
                } catch (const RuntimeError &) {
                }
    }
    bool next(RowBuffer &row) override
    {
        if (!m_open)
            return false;
        PgSession *server = ServerHandle::sessionOf(m_handle.get());
        if (!server)
            Engine::raise(ErrObjectClosed);
        // True on the first call and after the last row of a batch. 1200 rows arrive as 500, 500
        // and 200; the fetch after those is empty, and that alone ends the reading, not the short
        // batch.
        if (!m_batch || m_batchRow >= PQntuples(m_batch.get())) {
            // Freed before the next fetch so that two batches are not held at once.
            m_batch.reset();
            m_batch = server->runNative("FETCH " + QByteArray::number(CursorBatch) + " FROM " + m_cursor, {});
            m_batchRow = 0;
            if (PQntuples(m_batch.get()) == 0) {
                m_batch.reset();
                server->command("CLOSE " + m_cursor);
                // Later calls return false without asking the server, and the destructor does not
                // close the cursor a second time.
                m_open = false;
                return false;
            }
        }
        row = server->capture(m_batch.get(), m_batchRow++, m_shown);
        return true;
    }

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    QByteArray m_cursor;
    PgResult m_batch;
    int m_batchRow = 0;
    bool m_open = false;
    std::vector<int> m_shown;
};

} // namespace

ServerHandle::ServerHandle(std::unique_ptr<PgSession> session) : m_session(std::move(session)) {}

ServerHandle::~ServerHandle()
{
    close();
}

std::shared_ptr<DatabaseHandle> ServerHandle::open(const QString &connectionString, const QString &password)
{
    std::unique_ptr<PgSession> session = PgSession::connect(Connection::serverInfo(connectionString), password);
    // to_regclass gives NULL for a missing table where naming the table directly would be an
    // error, so a foreign database ends in the message below. The check comes before the upgrade,
    // which thus never touches a database without this table.
    PgResult found = session->runNative("SELECT to_regclass('员工详细资料') IS NOT NULL", {});
    if (PQntuples(found.get()) != 1 || PQgetvalue(found.get(), 0, 0)[0] != 't')
        throw RuntimeError(ErrForeign, QStringLiteral("数据库服务器上的数据库“%1”中没有本程序的表。")
                                           .arg(QString::fromUtf8(PQdb(session->conn()))));
    ServerSchemaVersion::upgradeServer(session->conn(), QString::fromUtf8(PQdb(session->conn())));
    auto handle = std::make_shared<ServerHandle>(std::move(session));
    // Asked after the upgrade, which brings them to a database made before them.
    PgResult keys = handle->m_session->runNative(
        "SELECT to_regclass('hv_pinyin_keys') IS NOT NULL, to_regclass('hv_dept_heads') IS NOT NULL "
        "AND to_regprocedure('hv_pattern_grams(text)') IS NOT NULL, to_regclass('hv_pinyin_pieces') IS NOT NULL",
        {});
    // The three flags are read once and hold for the life of the handle. m_kept needs both the
    // head count table and the pattern function, as keptHeads() uses the one and indexedContains()
    // the other.
    handle->m_pinyinKeys = PQntuples(keys.get()) == 1 && PQgetvalue(keys.get(), 0, 0)[0] == 't';
    handle->m_kept = PQntuples(keys.get()) == 1 && PQgetvalue(keys.get(), 0, 1)[0] == 't';
    handle->m_pinyinPieces = PQntuples(keys.get()) == 1 && PQgetvalue(keys.get(), 0, 2)[0] == 't';
    return handle;
}

PgSession *ServerHandle::sessionOf(const DatabaseHandle *handle)
{
    // The cast gives null for a null handle as well as for another engine, so callers need only
    // the one check.
    const auto *server = dynamic_cast<const ServerHandle *>(handle);
    return server ? server->m_session.get() : nullptr;
}

PgSession &ServerHandle::live() const
{
    if (!m_session)
        Engine::raise(ErrObjectClosed);
    return *m_session;
}

void ServerHandle::close()
{
    // May run more than once: the destructor calls it again after an explicit close(), and
    // resetting an empty pointer does nothing.
    m_session.reset();
    transactionDepth = 0;
}

bool ServerHandle::can(EngineFeature feature) const
{
    // The server's data is not one file, and its searches scan.
    return feature == EngineFeature::LogValuesAsJson;
}

int ServerHandle::schemaVersion()
{
    return ServerSchemaVersion::serverVersion(live().conn());
}

void ServerHandle::beginTrans()
{
    // The outermost level is a real transaction, inner ones are savepoints named by the depth
    // before the increment. The second nested call sends SAVEPOINT hv_trans_1 and leaves the depth
    // at 2. The count rises only after the command succeeded.
    const int depth = transactionDepth;
    live().command(depth == 0 ? QByteArray("BEGIN") : "SAVEPOINT hv_trans_" + QByteArray::number(depth));
    ++transactionDepth;
}

void ServerHandle::commitTrans()
{
    PgSession &server = live();
    const int depth = openDepth(server.inTransaction());
    try {
        // Mirrors beginTrans(): at depth 2 it releases hv_trans_1, at depth 1 it commits. When the
        // command fails, the depth stays as it was, except in the lost session case below.
        server.command(depth == 1 ? QByteArray("COMMIT") : "RELEASE hv_trans_" + QByteArray::number(depth - 1));
    } catch (const RuntimeError &error) {
        // A transaction the broken session took with it ends here, reported as lost.
        if (error.number() == ErrServerReconnected && depth == 1)
            transactionDepth = 0;
        throw;
    }
    --transactionDepth;
}

void ServerHandle::rollbackTrans()
{
    PgSession &server = live();
    const int depth = openDepth(server.inTransaction());
    server.forgetLogContext();
    if (depth == 1) {
        server.command("ROLLBACK");
    } else {
        const QByteArray name = "hv_trans_" + QByteArray::number(depth - 1);
        // ROLLBACK TO undoes the work but leaves the savepoint itself defined, so it is released
        // too. From depth 3 this is hv_trans_2, and the transaction goes on at depth 2.
        server.command("ROLLBACK TO " + name + "; RELEASE " + name);
    }
    --transactionDepth;
}

bool ServerHandle::inTransaction() const
{
    // Answers false on a closed handle instead of raising. The handle's own count and the
    // session's state must both say that a transaction is open.
    return m_session && transactionDepth > 0 && m_session->inTransaction();
}

int ServerHandle::execute(const QString &sql, const QVariantList &params)
{
    PgSession &server = live();
    if (params.isEmpty() && sql.contains(u';') && !sql.trimmed().endsWith(u';')) {
        // Several statements without values: the server runs them as one text.
        server.prepareWrite();
        return PgSession::changes(server.command(SqlDialect::toServer(sql).text).get());
    }
    return PgSession::changes(server.run(sql, params).get());
}

std::unique_ptr<PreparedRun> ServerHandle::prepare(const QString &sql)
{
    live().prepare(sql);
    // The object holds the text, not a server-side name, and hands the same text to run() at each
    // execution. shared_from_this() needs a handle owned by a shared_ptr, as open() makes it.
    return std::make_unique<ServerPrepared>(shared_from_this(), sql);
}

std::unique_ptr<RowSource> ServerHandle::read(const QString &sql, const QVariantList &params)
{
    // Called for its check alone: the ServerRows constructor relies on the session being there.
    live();
    return std::make_unique<ServerRows>(shared_from_this(), sql, params);
}

std::unique_ptr<Recordset::Impl> ServerHandle::loadRecordset(const QString &sql, LockType lock, const QVariantList &params,
                                                             Bookmark firstBookmark, bool &returnsRows)
{
    return ServerRecordset::load(shared_from_this(), sql, lock, params, firstBookmark, returnsRows);
}

std::optional<IndexedCondition> ServerHandle::indexedPinyin(const QString &column, const QString &letters)
{
    // One or two letters are decided by the keys' pieces alone.
    if (m_pinyinPieces && letters.size() < 3)
        return ServerSchema::piecesCondition(column, letters);
    // The keys' trigram index narrows three letters or more; the match itself stays the judge.
    if (!m_pinyinKeys || letters.size() < 3 || !ServerSchema::pinyinKeyColumns().contains(column))
        return std::nullopt;
    // The three values follow the order of the question marks: the letters for pinyin_match, the
    // column name for field, the pattern for key. Rows whose key is '*' are let through for every
    // search and left to pinyin_match to decide.
    return IndexedCondition{
        u"pinyin_match(%1, ?) and hv_rowid in (select hv_rowid from hv_pinyin_keys where field = ? and key like ? "
        "union all select hv_rowid from hv_pinyin_keys where key = '*')"_s.arg(quoteIdentifier(column)),
        {letters, column, u'%' + letters + u'%'}};
}

std::optional<IndexedCondition> ServerHandle::indexedContains(const QString &column, const QString &typed)
{
    if (!m_kept)
        return std::nullopt;
    return ServerSchema::shortCondition(column, typed);
}

std::optional<DepartmentHeads> ServerHandle::keptHeads()
{
    if (!m_kept)
        return std::nullopt;
    PgSession &server = live();
    // The table holds several +1 and -1 rows per department, so the heads are their sum. The third
    // column repeats the table's raw row count in each result row, which lets the fold be decided
    // without another query.
    const PgResult counted = server.runNativePrepared(
        "SELECT d.隶属部门, sum(h.人数), (SELECT count(*) FROM hv_dept_heads) FROM hv_dept_heads AS h "
        "JOIN 隶属部门 AS d ON h.部门 = d.id GROUP BY d.隶属部门",
        {});
    DepartmentHeads heads;
    const int rows = PQntuples(counted.get());
    for (int r = 0; r < rows; ++r) {
        // Grouping by name makes each name appear once, so the insert below never replaces an
        // earlier count.
        const qint64 n = QByteArray(PQgetvalue(counted.get(), r, 1)).toLongLong();
        heads.total += n;
        // Employees of a department without a name count only towards the company.
        if (!PQgetisnull(counted.get(), r, 0))
            heads.byName.insert(QString::fromUtf8(PQgetvalue(counted.get(), r, 0)), n);
    }
    // Many changes since the last fold: they are folded now, outside the caller's transaction
    // only (a fold inside it would hold its rows until the caller ends it).
    constexpr qint64 FoldAfter = 1000;
    // With 12 groups the fold starts at 1013 stored rows. Without any group there is no row to
    // read the third column from, hence the test of rows first.
    if (rows > 0 && QByteArray(PQgetvalue(counted.get(), 0, 2)).toLongLong() > rows + FoldAfter
        && !server.inTransaction()) {
        // The counts are read already; a fold that fails leaves the rows for the next read.
        try {
            server.command("SELECT hv_dept_heads_fold()");
        } catch (const RuntimeError &) {
        }
    }
    return heads;
}

QString ServerHandle::swapLogNote(const QString &note)
{
    PgSession &server = live();
    QString previous = server.note;
    // The old note is handed back so that a caller can restore it with a second call.
    server.note = note;
    return previous;
}
