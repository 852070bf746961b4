#pragma once

// Declared here for the windows; the server engine implements it (data/server/ServerSetting.cpp).

#include <QString>

#include <optional>

/// Where the data is: the INI file Halvenor.ini beside the program may name a PostgreSQL server
/// in section Database, key Server, as a libpq conninfo ("host=... dbname=... user=...", a
/// postgresql:// URI) or a service of pg_service.conf ("service=name"). Without the key, or with
/// it empty, the data is Data.mdb beside the program. The program never stores a password: libpq
/// finds it in ~/.pgpass (mode 0600) or the file PGPASSFILE names.
namespace ServerSetting {

inline constexpr auto FileName = u"Halvenor.ini";

/// The INI file in programDirectory.
QString filePath(const QString &programDirectory);

/// The server the INI file names, trimmed; empty for the file (also when the INI is missing).
QString server(const QString &programDirectory);

/// What the user typed, as it is stored: a bare name (no "=", no URI) is a service name and
/// becomes "service=name"; the rest is kept trimmed.
QString normalized(const QString &typed);

/// Why conninfo cannot be stored, in Chinese, or nullopt when it can: libpq cannot read it, or
/// it holds a password (a password= key, a URI with user:password@).
std::optional<QString> refusal(const QString &conninfo);

/// Writes conninfo (normalized) as the server, or removes the key when it is empty. Raises
/// RuntimeError with refusal()'s text (and writes nothing) for a conninfo that cannot be stored,
/// and when the file cannot be written. The file is replaced as a whole and readable by its
/// owner only.
void save(const QString &programDirectory, const QString &conninfo);

/// Tries a connection to the server: nullopt when it succeeded, else the reason in Chinese with
/// the server's own message.
std::optional<QString> tryConnect(const QString &conninfo);

/// The password typed at login for the server conninfo names: kept in this process's memory
/// until the next login (forgetPassword) and given to every connection the program opens to
/// that same server; never written anywhere.
void rememberPassword(const QString &conninfo, const QString &password);
void forgetPassword();
/// The remembered password when conninfo is the server it was typed for; else empty.
QString passwordFor(const QString &conninfo);

} // namespace ServerSetting
