#pragma once

// Inside the data layer only: one connection to a PostgreSQL server through libpq, the
// statements the record sets and commands send, and what the layer needs to know of a result's
// columns (their names as the program spells them, their declared kinds, the row key).

#include "data/RowStore.h"
#include "core/RuntimeError.h"
#include "data/server/ServerConnect.h"
#include "core/Value.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

#include <libpq-fe.h>

using PgResult = ServerConnect::Result;

/// The key column the server gives every table of the program (the departments and the notices
/// use their own id); the layer hides result columns of this name from the windows.
inline constexpr char ServerKeyColumn[] = "hv_rowid";

class PgSession {
public:
    /// Connects with a libpq conninfo (or "service=name"); raises ErrServerConnection with the
    /// server's reason in Chinese when the server cannot be reached or refuses the login.
    /// A password given is used for this connection only (else libpq's own places: ~/.pgpass,
    /// PGPASSFILE); when the server wants one that was not found, raises ErrServerPassword.
    static std::unique_ptr<PgSession> connect(const QString &conninfo, const QString &password = {});
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    PGconn *conn() const { return m_conn; }

    /// A statement in the program's dialect, translated and prepared once per text.
    struct Prepared {
        QString sql;          ///< the program's text, to prepare it again on a new session
        int generation = 0;   ///< the session it was prepared on (reconnections count them)
        QByteArray name;
        int parameters = 0;
        PgResult description; ///< the columns it gives (none for a command)
        bool writes = false;  ///< not a plain query: the change log's context goes first
    };
    const Prepared &prepare(const QString &sql);
    /// Runs a prepared statement with values bound; raises as the server refuses.
    PgResult run(const Prepared &statement, const QVariantList &params, bool binary = false);
    /// Runs a statement that gives one integer column and returns its values (read in binary).
    std::vector<qint64> runKeys(const QString &sql, const QVariantList &params, bool &hadNull);
    /// Translates, prepares and runs.
    PgResult run(const QString &sql, const QVariantList &params = {}) { return run(prepare(sql), params); }
    /// Runs text in the server's own dialect without parameters (BEGIN, SAVEPOINT, SET, several
    /// statements); returns the last statement's result.
    PgResult command(const QByteArray &sql);
    /// Runs text in the server's own dialect with values bound to $1.. (integers may go as int8[]).
    PgResult runNative(const QByteArray &sql, const QVariantList &params);
    /// runNative for a text run again and again (the pages of a record set): prepared once.
    PgResult runNativePrepared(const QByteArray &sql, const QVariantList &params);
    /// Whether the statement (in the program's dialect) is prepared on this session already.
    bool isPrepared(const QString &sql) const { return m_prepared.contains(sql); }

    /// Whether a transaction block is open on the server.
    bool inTransaction() const;
    /// Number of rows a command changed.
    static int changes(const PGresult *result);

    /// A result column as the layer sees it.
    struct Column {
        QString name;      ///< as the program spells it (ID, Note), else as the server names it
        QString origin;    ///< the table column it comes from, as the program spells it
        QString table;     ///< that table, as the program spells it; empty for a computed column
        unsigned tableOid = 0;
        ColumnType type;
        unsigned typeOid = 0;
        bool hidden = false; ///< the server's row key, not shown to the windows
        bool fromView = false; ///< the origin is a view's column
    };
    std::vector<Column> columns(const PGresult *description);
    /// The columns of a statement in the program's dialect, worked out once per prepared text.
    const std::vector<Column> &columnsOf(const QString &sql);
    /// The key column of a table on the server (id for 隶属部门 and Note, else hv_rowid).
    static QString keyColumn(const QString &table);

    /// Copies the given columns of a result's row into the layer's row form.
    RowBuffer capture(const PGresult *result, int row, const std::vector<int> &columns);

    /// Tells the server the account and the note the change log's entries carry (sent only
    /// when they differ from what the server was last told).
    void setLogContext(const QString &account, const QString &note);
    /// The note the entries of the following writes carry (ChangeLog::Note).
    QString note;
    /// Sends the log context (the account of ChangeLog's source, the note) when it changed.
    void prepareWrite();
    /// After a rollback the server has forgotten what it was told inside the transaction.
    void forgetLogContext() { m_contextSent = false; }

    [[noreturn]] void raise(const PGresult *result) const;

    /// The reconnections of this session so far.
    int generation() const { return m_generation; }

private:
    explicit PgSession(PGconn *conn) : m_conn(conn) {}
    /// The settings every session starts with (again after a reconnection).
    void setUp();
    /// How a statement may go again once the session broke under it: a read is sent again on
    /// the new session; a write never (the window asks the clerk to save again).
    enum class Replay { Read, Never };
    /// Sends a statement (send(again) gives its result, again on a new session) and checks the
    /// result. A session found broken is connected again with the same conninfo and password:
    /// a read outside a transaction is then sent once more; otherwise ErrServerReconnected is
    /// raised, or ErrServerAway while the server does not answer.
    PgResult deliver(Replay replay, const std::function<PGresult *(bool again)> &send);
    /// Before a statement: a session that broke earlier is connected again first; while the
    /// transaction it lost has not been ended by its caller every statement is refused.
    void ensureLive();
    /// Connects the broken session again; raises ErrServerAway when the server does not answer.
    void reconnect();
    struct TableColumns {
        QString table;
        bool view = false;
        std::vector<std::pair<QString, QString>> byNumber; ///< attnum - 1 -> (name, declared type)
    };
    const TableColumns &tableColumns(unsigned oid);
    /// Before a new prepared statement: drops them all when too many have piled up.
    void makeRoom();

    PGconn *m_conn;
    int m_generation = 0;
    /// The caller's transaction went with a broken session: its statements are refused until
    /// the caller ends it (ROLLBACK, or a COMMIT that reports the loss).
    bool m_transactionLost = false;
    /// When the last reconnection failed: another is not tried for a moment, so that one action
    /// of the clerk's gives one wait and one message.
    qint64 m_failedAt = 0;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    /// Statements of sessions gone: a caller may still hold one while it is prepared again.
    std::vector<std::shared_ptr<Prepared>> m_retired;
    QHash<QByteArray, QByteArray> m_preparedNative; ///< server text -> statement name
    QHash<unsigned, TableColumns> m_tables;
    QHash<QString, std::vector<Column>> m_columns; ///< columnsOf, by the statement's text
    int m_nextName = 0;
    QString m_account;
    QString m_note;
    bool m_contextSent = false;
    RowCapture m_scratch;
};
