// The one place that knows every engine: a connection string opens the engine it names.
#include "data/Connection.h"
#include "data/CopyEnd.h"
#include "data/DatabaseHandle.h"
#include "data/file/FileCopyEnd.h"
#include "data/file/FileHandle.h"
#include "data/server/ServerCopyEnd.h"
#include "data/server/ServerHandle.h"

// A connection string without server information is taken as a file's. The password goes only to
// the server engine.
std::shared_ptr<DatabaseHandle> Engines::open(const QString &connectionString, const QString &password)
{
    if (!Connection::serverInfo(connectionString).isEmpty())
        return ServerHandle::open(connectionString, password);
    return FileHandle::open(connectionString);
}

// Must use the same test as open(), or callers would treat a server as a file.
bool Engines::namesOneFile(const QString &connectionString)
{
    return Connection::serverInfo(connectionString).isEmpty();
}

// Here the caller's flag picks the engine; the text in where is not examined.
std::unique_ptr<CopyEnd> CopyEnds::openToRead(bool server, const QString &where)
{
    return server ? ServerCopyEnd::openToRead(where) : FileCopyEnd::openToRead(where);
}

// Only the server end is told the tables in advance.
std::unique_ptr<CopyEnd> CopyEnds::create(bool server, const QString &where, const QStringList &tables)
{
    return server ? ServerCopyEnd::create(where, tables) : FileCopyEnd::create(where);
}

std::unique_ptr<CopyEnd> CopyEnds::openToReplace(const QString &where, const QStringList &tables)
{
    return ServerCopyEnd::openToReplace(where, tables);
}
