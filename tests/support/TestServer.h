#pragma once

#include <QString>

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

} // namespace TestServer
