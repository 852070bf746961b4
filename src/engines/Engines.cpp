// The one place that knows every engine: a connection string opens the engine it names.
#include "data/Connection.h"
#include "data/DatabaseHandle.h"
#include "data/file/FileHandle.h"
#include "data/server/ServerHandle.h"

std::shared_ptr<DatabaseHandle> Engines::open(const QString &connectionString, const QString &password)
{
    if (!Connection::serverInfo(connectionString).isEmpty())
        return ServerHandle::open(connectionString, password);
    return FileHandle::open(connectionString);
}
