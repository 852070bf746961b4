#pragma once

#include <QString>

#include <memory>
#include <optional>

/// A PostgreSQL server for tests: the one HALVENOR_TEST_PG names (a libpq conninfo of a server
/// where the tests may create databases), else a throwaway cluster started on first use in a
/// temporary folder (Unix socket only) and stopped when the test program ends.
namespace TestServer {

/// The conninfo of a user who may create databases; nullopt when there is no server and no
/// PostgreSQL programs to start one (the reason in reason()). Raises RuntimeError when the
/// programs are there but the cluster does not start.
std::optional<QString> conninfo();

/// Why conninfo() has none.
QString reason();

/// Drops the database name if it exists, creates it empty (UTF8), or as a copy of the database
/// copyOf, and returns its conninfo. Raises RuntimeError when the server refuses.
QString freshDatabase(const QString &name, const QString &copyOf = {});

/// A throwaway cluster of the test's own (its folder, its socket), which the test may stop,
/// start and restart without disturbing other tests. Its pg_hba.conf makes the role hv_office
/// (if the test creates it) log in with a password.
class OwnCluster {
public:
    explicit OwnCluster(int port = 55430);
    ~OwnCluster();
    /// The superuser's conninfo (database postgres); nullopt without PostgreSQL programs.
    std::optional<QString> conninfo() const;
    QString reason() const;
    /// pg_ctl stop -m fast, start, restart -m fast; false when pg_ctl fails.
    bool stop();
    bool start();
    bool restart();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace TestServer
