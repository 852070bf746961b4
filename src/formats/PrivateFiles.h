#pragma once

// The files the program writes hold personal data: readable and writable by their owner only,
// in folders that only the owner can open where the program makes one.

#include <QFileDevice>
#include <QString>

namespace PrivateFiles {

inline constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

/// Sets an open file (a QSaveFile before its commit too) to OwnerOnly; false when it cannot be.
bool restrict(QFileDevice &file);

/// Makes folder and the missing folders above it, each made one 0700; true when it is there.
bool makeFolder(const QString &folder);

} // namespace PrivateFiles
