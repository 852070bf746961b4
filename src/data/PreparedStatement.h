#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class Connection;
struct PreparedRun;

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
    std::unique_ptr<PreparedRun> m_run;
};
