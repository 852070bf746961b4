#pragma once

#include <QtGlobal>

/// Shows the build of the search index on the first open of a file without it: a wait cursor at
/// once, and after a moment a window that names the wait and how far it has come.
void showIndexBuildProgress(qint64 done, qint64 total);
