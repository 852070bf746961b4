#pragma once

// Inside the server engine only: its end of a copy between engines.

#include "data/CopyEnd.h"

namespace ServerCopyEnd {
std::unique_ptr<CopyEnd> openToRead(const QString &conninfo);
std::unique_ptr<CopyEnd> create(const QString &conninfo, const QStringList &tables);
std::unique_ptr<CopyEnd> openToReplace(const QString &conninfo, const QStringList &tables);
} // namespace ServerCopyEnd
