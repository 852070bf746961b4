#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class Connection;
class DatabaseHandle;
struct sqlite3_stmt;

/// One statement prepared once on an open connection and run many times with new values, for
/// writes of many rows (Connection::execute prepares its text anew on every call).
class PreparedStatement {
public:
    /// Prepares sql, which must be exactly one statement; raises when it does not prepare.
    PreparedStatement(Connection &connection, const QString &sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    /// Binds params to the "?" placeholders, runs the statement to its end and returns the rows
    /// it changed. Raises when the connection has closed meanwhile, or as the engine refuses.
    int execute(const QVariantList &params);

private:
    std::shared_ptr<DatabaseHandle> m_handle;
    struct Finalizer {
        void operator()(sqlite3_stmt *stmt) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
    QString m_serverSql; ///< on a server: the statement, prepared there once by text
};
