#pragma once

#include <QString>

/// Where the program keeps its data (Data.mdb, bak/, print files) and reads Halvenor.ini.
///
/// A build from the source tree keeps everything beside the program. The package's build keeps
/// the data in $XDG_DATA_HOME/Halvenor and Halvenor.ini in $XDG_CONFIG_HOME/Halvenor, wherever the
/// program was installed. Either build takes another data folder from `--data DIR` or from the
/// environment variable HALVENOR_DATA_DIR (the option wins).
namespace DataLocation {

/// The environment variable that names another data folder.
inline constexpr auto FolderVariable = "HALVENOR_DATA_DIR";

/// Whether this is the package's build (data in the user's folders).
bool userFolders();

/// The folder that holds Data.mdb, bak/ and the print files.
QString dataFolder();
/// The folder that holds Halvenor.ini.
QString configFolder();
/// The folder the print workbooks go to (the temporary folder in the tree's build).
QString printFolder();

/// Names the data folder for this process (from --data); an empty text restores the default.
void setDataFolder(const QString &folder);

/// In the package's build, or with a data folder named: makes the data folder (0700) and a new
/// Data.mdb in it (0600), as make-database does, when there is none and no server is named.
/// Returns the path of the file it made, or empty when it made none; raises when it cannot.
QString makeMissingDatabase();

} // namespace DataLocation
