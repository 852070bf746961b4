#pragma once

// Cell styles and the dates they make of numbers.

#include "WorkbookPackage.h"

#include <vector>

namespace WorkbookReader::detail {

/// The kind of each cell style (index = the cell's s attribute).
std::vector<FormatKind> readStyles(Package &package, const QString &part);
/// The shared strings in index order.
std::vector<QString> readSharedStrings(Package &package, const QString &part);

} // namespace WorkbookReader::detail
