/*
 * Settles which folders hold the data, settings and print files, and makes a first database where
 * one is due. A folder given to setDataFolder wins over the environment variable, which wins over
 * the build's default; configFolder follows the build alone. Paths are worked out at each call, so
 * setDataFolder must come before makeMissingDatabase to affect it.
 */
#include "DataLocation.h"

#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "data/ServerSetting.h"
#include "platform/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace DataLocation {

namespace {

// Returned by reference so that setDataFolder can write it; empty means none was set.
QString &namedFolder()
{
    static QString folder;
    return folder;
}

/// $XDG_..._HOME/Halvenor, with the standard default when the variable is unset or relative.
QString userFolder(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(u"Halvenor"_s);
}

QString environmentFolder()
{
    return QDir::cleanPath(qEnvironmentVariable(FolderVariable));
}

bool folderNamed()
{
    return !namedFolder().isEmpty() || !qEnvironmentVariable(FolderVariable).isEmpty();
}

} // namespace

bool userFolders()
{
#ifdef HALVENOR_USER_FOLDERS
    return true;
#else
    return false;
#endif
}

QString dataFolder()
{
    if (!namedFolder().isEmpty())
        return namedFolder();
    // A variable set to empty text counts as unset.
    if (!qEnvironmentVariable(FolderVariable).isEmpty())
        return QFileInfo(environmentFolder()).absoluteFilePath();
    return userFolders() ? userFolder(QStandardPaths::GenericDataLocation) : desktop().programDirectory();
}

QString configFolder()
{
    return userFolders() ? userFolder(QStandardPaths::GenericConfigLocation) : desktop().programDirectory();
}

QString printFolder()
{
    // Without user folders, print files go to the temporary folder even when a data folder is
    // named.
    return userFolders() ? dataFolder() : QDir::tempPath();
}

void setDataFolder(const QString &folder)
{
    // Made absolute now, so a later change of working directory cannot move a relative folder.
    namedFolder() = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

QString makeMissingDatabase()
{
    if (!userFolders() && !folderNamed())
        return {};
    if (!ServerSetting::server(configFolder()).isEmpty())
        return {};
    const QString folder = dataFolder();
    const QString path = QDir(folder).filePath(u"Data.mdb"_s);
    if (QFileInfo::exists(path))
        return {};
    // A folder that already exists keeps its permissions.
    if (!QFileInfo::exists(folder)) {
        // The file holds ID numbers and bank accounts: its folder is its owner's alone.
        if (!QDir().mkpath(folder))
            throw RuntimeError(ErrFileAccess, u"不能创建数据文件夹“%1”。"_s.arg(QDir::toNativeSeparators(folder)));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    Schema::createDatabase(path);
    return path;
}

} // namespace DataLocation
