#pragma once

// Older workbooks: the .xls (BIFF) files of Excel 97-2003, read through FreeXL.

#include "WorkbookReader.h"

namespace WorkbookReader::detail {

/// Whether the file at path is a compound document (the container of an .xls), by its first bytes.
bool isLegacyWorkbook(const QString &path);

SheetData readLegacySheet(const QString &path, const SheetChoice &choose, const Progress &progress,
                          const Limits &limits, Columns columns);
std::vector<SheetData> legacySheetTops(const QString &path, const Limits &limits);

} // namespace WorkbookReader::detail
