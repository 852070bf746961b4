// pinyin_match() on the server.
#include "ServerSchemaParts.h"

using namespace Qt::StringLiterals;

namespace ServerSchema {

QStringList pinyinStatements()
{
    return {};
}

void loadPinyinReadings(PGconn *)
{
}

} // namespace ServerSchema
