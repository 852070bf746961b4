#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class DatabaseHandle;

/// What an engine can do, asked of it instead of telling the engines apart.
enum class EngineFeature {
    /// The data is one file of the program's format (a backup copies it, a restore puts a copy in place).
    SingleFile,
    /// A trigram index narrows a "contains" search.
    SearchIndex,
    /// The change log keeps its old and new values as JSON, each cast back to its column's
    /// declared type (the program's own types, not the engine's catalogue).
    LogValuesAsJson,
};

/// A condition that finds exactly the rows of a "contains" search, narrowed through an index.
struct IndexedCondition {
    QString clause;
    QVariantList params;
};

/// The employees of the view v员工详细资料 by department name (as stored) and their total.
struct DepartmentHeads {
    QHash<QString, qint64> byName;
    qint64 total = 0;
};

enum class CursorLocation { Server, Client };

/// One connection to the database: the file, named in the connection string with
/// "Data Source=<path>;" (it must exist: a missing file is an error, never a new database), or a
/// PostgreSQL server named with "Server=<conninfo>;" whose database holds the program's tables.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setCursorLocation(CursorLocation location) { m_cursorLocation = location; }
    CursorLocation cursorLocation() const { return m_cursorLocation; }

    /// Opens the file named by the connection string; raises when it is missing, is not a
    /// database, cannot be written (the file or its folder), or the connection is already open.
    /// On a server, password (when given) is the server password for this connection only;
    /// without one, the password typed at login for that server (ServerSetting), if any.
    void open(const QString &connectionString, const QString &password = {});
    /// Closes the file. Record sets opened on it keep their rows but can no longer write.
    void close();
    bool isOpen() const;
    /// The database file's path; empty on a server.
    const QString &path() const { return m_path; }
    /// Whether the open connection's engine can do feature (false once closed).
    bool can(EngineFeature feature) const;
    /// The schema version the open database records (SchemaVersion::Current once opened).
    int schemaVersion() const;
    /// The condition through the engine's search index for `column like '%typed%'` on the view
    /// v员工详细资料, finding exactly that LIKE's rows; empty where the index cannot narrow it.
    std::optional<IndexedCondition> indexedContains(const QString &column, const QString &typed) const;
    /// The head counts the engine keeps as rows change, read without counting the employees;
    /// empty where it keeps none.
    std::optional<DepartmentHeads> keptHeads() const;
    /// Whether the view's column, sorted by its values' plain order, comes in its pinyin order
    /// (every value such that the two agree), so that an index can give the order.
    bool plainOrderIsPinyin(const QString &column) const;

    /// The condition through the engine's index for `pinyin_match(column, letters)` on the view
    /// v员工详细资料, finding exactly its rows; empty where no index serves it.
    std::optional<IndexedCondition> indexedPinyin(const QString &column, const QString &letters) const;

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;
    /// Inside a transaction, many new rows of 员工详细资料 to come: the engine may index them
    /// all at once at endBulkAdd instead of one by one. The rows added in between are not
    /// updated or deleted before endBulkAdd; a rollback undoes the whole of it.
    void beginBulkAdd();
    void endBulkAdd();

    /// Runs a statement that returns no rows, values bound as parameters; returns the rows changed.
    int execute(const QString &sql, const QVariantList &params = {});

    /// The file path inside a connection string ("Data Source=...;", the value bare or quoted).
    static QString dataSource(const QString &connectionString);
    /// The server inside a connection string ("Server=<libpq conninfo or service=name>;"); empty
    /// when the string names the file.
    static QString serverInfo(const QString &connectionString);
    /// Whether the data a connection string names is one file of the program's format (a backup
    /// copies it, a restore puts a checked copy in its place); asked of the engine that opens it.
    static bool namesOneFile(const QString &connectionString);
    /// A value as a connection string holds it: bare when it can stand so, else in double
    /// quotes with its own double quotes doubled.
    static QString quoteValue(const QString &value);

    /// For the record sets of this connection: the shared engine handle (null when closed).
    std::shared_ptr<DatabaseHandle> handle() const { return m_handle; }

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    CursorLocation m_cursorLocation = CursorLocation::Server;
    QString m_path;
};

/// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

/// Quotes a name that the database itself supplied (a view's column, a table listed in the
/// database) for use as an identifier in a statement.
QString quoteIdentifier(const QString &name);
