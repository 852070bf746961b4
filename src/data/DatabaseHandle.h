#pragma once

// Inside the data layer only: the engine handle shared by a connection and its record sets,
// prepared statements and parameter binding.

#include "core/RuntimeError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include <sqlite3.h>

namespace Engine {
/// Reads the rest of every record set's keyset still being read (on every connection), so that
/// a write or a close finds no read lock held; raises the first failure.
void settleKeysets();
} // namespace Engine

/// Owns the sqlite3 handle of one open connection. Record sets keep a shared pointer, so after
/// Connection::close() they see a closed handle (db() == nullptr) instead of a dangling one.
class PgSession;

class DatabaseHandle {
public:
    explicit DatabaseHandle(sqlite3 *db) : m_db(db) {}
    /// A connection to a database server instead of the file.
    explicit DatabaseHandle(std::unique_ptr<PgSession> server);
    ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle &) = delete;
    DatabaseHandle &operator=(const DatabaseHandle &) = delete;

    sqlite3 *db() const { return m_db; }
    /// The server connection, null for the file and once closed.
    PgSession *server() const { return m_server.get(); }
    bool isOpen() const { return m_db || m_server; }
    void close()
    {
        closeServer();
        if (m_db) {
            try {
                Engine::settleKeysets();
            } catch (const RuntimeError &) {
                // the record set that could not read its keys raises it itself
            }
            sqlite3_close_v2(m_db);
        }
        m_db = nullptr;
        transactionDepth = 0;
    }

    /// BeginTrans nesting: 0 outside a transaction, 1 in BEGIN, more inside savepoints.
    int transactionDepth = 0;

private:
    void closeServer();
    sqlite3 *m_db;
    std::shared_ptr<PgSession> m_server;
};

namespace Engine {

struct StatementFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Raises the engine's last error on db: number ErrEngineBase + extended code, described in Chinese
/// (the engine's own message where the layer does not know the error).
[[noreturn]] void raiseEngine(sqlite3 *db);
[[noreturn]] void raiseEngine(sqlite3 *db, int rc);

/// The engine handle of an open connection; raises ErrObjectClosed once it has closed.
sqlite3 *liveDb(const std::shared_ptr<DatabaseHandle> &handle);

/// Prepares the first statement of sql; *tail (when given) receives the byte offset of the rest.
Statement prepare(sqlite3 *db, const QByteArray &sql, int *tail = nullptr);
/// Whether the text holds a statement: one that prepares, or one the engine refuses (it would
/// never run either way); blanks and comments hold none.
bool holdsStatement(sqlite3 *db, const QByteArray &sql);
/// Prepares sql, which must be exactly one statement: raises ErrInvalidArgument with noneText
/// when it holds none and with moreText when another statement follows.
Statement prepareOne(sqlite3 *db, const QByteArray &sql, const QString &noneText, const QString &moreText);
/// Binds params to the "?" placeholders of stmt; their counts must agree.
void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params);
void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value);
/// Steps once: true for a row, false when done; raises on an engine error.
bool step(sqlite3 *db, sqlite3_stmt *stmt);
/// Runs a statement without parameters or rows (PRAGMA, SAVEPOINT, ...).
void run(sqlite3 *db, const char *sql);

} // namespace Engine
