#pragma once

// Inside the file engine only: its end of a copy between engines.

#include "data/CopyEnd.h"

namespace FileCopyEnd {
std::unique_ptr<CopyEnd> openToRead(const QString &path);
std::unique_ptr<CopyEnd> create(const QString &path);
} // namespace FileCopyEnd
