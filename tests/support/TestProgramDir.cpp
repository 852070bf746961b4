/*
 * Keeps Data.mdb inside the temporary folder and derives both its creation and the connection
 * string from databasePath(), so the two cannot point at different files.
 */
#include "TestProgramDir.h"

#include "data/Connection.h"
#include "data/Schema.h"

#include <QDir>

TestProgramDir::TestProgramDir(bool withDatabase)
{
    if (withDatabase)
        Schema::createDatabase(databasePath());
}

QString TestProgramDir::databasePath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Data.mdb"));
}

QString TestProgramDir::connectionString() const
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + Connection::quoteValue(databasePath())
        + QStringLiteral(";Persist Security Info=True");
}
