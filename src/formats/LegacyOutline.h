#pragma once

// What an .xls file says about its own size, read from its bytes before FreeXL is asked to open
// it: FreeXL makes room for every cell a worksheet's DIMENSION record claims as it reads the
// workbook, so the claims are added up first.

#include <QByteArrayView>
#include <QtGlobal>

namespace WorkbookReader::detail {

struct LegacyOutline {
    bool readable = false; ///< the compound document and its workbook stream could be followed
    qint64 sheets = 0;     ///< the larger of the BOUNDSHEET entries and the sheet substreams found
    qint64 cells = 0;      ///< every DIMENSION record's rows times columns, added up
};

/// Walks the compound document in file, finds its workbook stream (Workbook or Book) and reads
/// every record of it in order, whatever the BOUNDSHEET offsets and the stream's stated size say. Each DIMENSION counts at
/// the larger of its two readings (32-bit rows of BIFF8, 16-bit rows of BIFF5), so the sum is
/// never below what FreeXL reserves for it.
LegacyOutline legacyOutline(QByteArrayView file);

} // namespace WorkbookReader::detail
