#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFiles {

bool restrict(QFileDevice &file)
{
    return file.setPermissions(OwnerOnly);
}

bool makeFolder(const QString &folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeFolder(parent))
        return false;
    if (!QDir().mkdir(path))
        return QFileInfo(path).isDir();
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace PrivateFiles
