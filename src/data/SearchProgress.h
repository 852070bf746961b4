#pragma once

// The build of a file's search index, as the windows see it (the file engine builds it).

#include <QtGlobal>

#include <functional>

namespace SearchIndex {

/// Told how far a build of the index has come: (0, total) when it starts, then after each slice
/// of employees, and (total, total) when it ends, whether it succeeded or not. A build happens
/// on the first open of a file without the index, and may take seconds on a large company.
using BuildProgress = std::function<void(qint64 done, qint64 total)>;
/// Set once by the program, so that a window can show the wait; none by default.
void setBuildProgress(BuildProgress progress);

} // namespace SearchIndex
