#pragma once

// The cells of a worksheet part.

#include "WorkbookPackage.h"

#include <vector>

namespace WorkbookReader::detail {

struct SheetContext {
    const std::vector<QString> &strings;
    const std::vector<FormatKind> &styles;
    bool date1904;
    QString sheetName;
    const Limits &limits;
    Columns columns;
    int lastRow = 0; ///< rows below it are not read; 0 reads them all
};

SheetData readSheet(Package &package, const QString &part, const SheetContext &context);

} // namespace WorkbookReader::detail
