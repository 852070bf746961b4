#pragma once

#include "core/RuntimeError.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

/// One row of a worksheet: its number (row 1 is the first) and the cells that hold a value.
struct SheetRow {
    int number = 0;
    /// Column (1 is column A) and value of each cell that holds one, in column order.
    std::vector<std::pair<int, QVariant>> cells;

    /// The value in a column; an invalid QVariant for an empty cell.
    QVariant value(int column) const;
    /// The last column that holds a value, 0 for none.
    int lastColumn() const { return cells.empty() ? 0 : cells.back().first; }

    /// The stored text of each number cell whose value reaches 15 digits before the decimal
    /// point, where a double no longer carries every digit, by column in column order.
    std::vector<std::pair<int, QString>> numberTexts;
    /// The stored text of the number in column, when numberTexts keeps one; else null.
    const QString *numberText(int column) const;

    /// A number cell's value in decimal digits, as the spreadsheet stored it, without exponent.
    struct Digits {
        QString text;
        bool rounded = false; ///< the stored number has lost digits: more than 15 significant ones
    };
    /// The digits of the number in column (which must hold a number).
    Digits digits(int column) const;
    /// The value as text: numbers as their digits, everything else as the windows show it.
    QString text(int column) const;
    /// As text, but a number beyond 15 digits as the cell holds it ("1E+308"), not written out.
    QString heldText(int column) const;
};

/// The values of one worksheet. Text is a QString, a number a double, a truth value a bool, a
/// date cell a QDate (a QDateTime when it carries a time of day, a QTime for a bare time), a
/// formula its cached result, an error cell its text (#N/A, ...); empty cells are left out.
struct SheetData {
    QString name;
    /// The rows that hold at least one value, in row order.
    std::vector<SheetRow> rows;
};

// The reader raises ErrFileAccess, ErrWorkbookFormat, ErrWorkbookTooLarge and ErrWorkbookCancelled
// (data/RuntimeError.h).

namespace WorkbookReader {

/// How much the parts of a workbook may unpack to before it is refused.
struct Limits {
    qint64 partBytes = qint64(512) << 20;   ///< one part (a worksheet, the shared strings)
    qint64 totalBytes = qint64(1024) << 20; ///< every part read, together
    /// Bytes of one text or one tag: far more than a cell holds (32,767 characters).
    qint64 runBytes = qint64(1) << 20;
    qint64 cells = 10'000'000;    ///< cell elements in the worksheet (of an .xls: in all of them), empty ones included
    qint64 keptCells = 2'000'000; ///< cells that hold a value and are kept
    qint64 sheets = 256;          ///< worksheets of an .xls (each one costs FreeXL a table of its own)
    /// Characters of text held: of the kept cells together (a shared string at each cell that
    /// shows it, as an import would store it), and of the shared strings. What the program
    /// holds in memory, whatever the file's encoding or compression.
    qint64 heldCharacters = 32'000'000;
    /// Characters of one cell's text: the longest any column of the employee view takes (the
    /// long texts 职责, 个人简历 and 备注 as a workbook cell holds them whole).
    qint64 cellCharacters = 32'767;
};

/// Called while the workbook is read: bytes unpacked of the total; answering false stops the
/// reading at once (a RuntimeError ErrWorkbookCancelled).
using Progress = std::function<bool(qint64 done, qint64 total)>;

/// The top rows among which a table's header row may stand (titles and notes above it).
constexpr int HeaderRows = 10;

/// Which cells of the rows below the top rows are kept: all, or only those up to the last
/// column of text in the top rows (a reader of a table with a header row ignores the others
/// anyway).
enum class Columns { All, UpToHeader };

/// Reads the first worksheet of the workbook at path: an .xlsx package with its shared strings and
/// the date system and date formats of the workbook, or an older .xls (BIFF) file, told apart by
/// their contents. A file that is missing, is not a workbook, is damaged or encrypted, or whose
/// parts would unpack beyond the limits raises a RuntimeError with a Chinese description that
/// names the sheet cell at fault, and nothing is returned.
SheetData readFirstSheet(const QString &path, const Progress &progress = {}, const Limits &limits = {},
                         Columns columns = Columns::All);
/// Reads the worksheet at index (0 is the first; chart sheets are not counted), as readFirstSheet.
SheetData readSheet(const QString &path, int index, const Progress &progress = {}, const Limits &limits = {},
                    Columns columns = Columns::All);
/// Every worksheet of the workbook with its name and its top rows only (1 to HeaderRows), in
/// workbook order: what a choice of sheet needs. Raises as readFirstSheet.
std::vector<SheetData> sheetTops(const QString &path, const Limits &limits = {});

/// Given the top rows of each worksheet (as sheetTops gives them), the index of the one to
/// read; a negative answer stops the reading (a RuntimeError ErrWorkbookCancelled).
using SheetChoice = std::function<int(const std::vector<SheetData> &tops)>;
/// Reads the worksheet choose picks, the workbook opened once; choose is asked only when the
/// workbook has more than one worksheet (else the only one is read).
SheetData readChosenSheet(const QString &path, const SheetChoice &choose, const Progress &progress = {},
                          const Limits &limits = {}, Columns columns = Columns::All);

/// The number in a cell's stored text ("6222020200112233", "1.1010519500315E+17") in plain
/// decimal digits. Rounded when it has more than 15 significant digits in a form that shows
/// the spreadsheet rounded it (an exponent or a fraction); a whole number written out in
/// digits is taken as it stands.
SheetRow::Digits plainDigits(QStringView stored);

/// The value of a date serial number in the 1900 or 1904 date system, as a QDate (whole days)
/// or QDateTime; an invalid QVariant for a number that is no date (before the epoch, Excel's
/// phantom 1900-02-29, beyond 9999-12-31).
QVariant dateFromSerial(double serial, bool date1904);

/// Whether a number format shows a date, a time or both ("yyyy-mm-dd", "h:mm", "m/d/yy h:mm").
enum class FormatKind { Number, Date, Time, DateTime };
FormatKind formatKind(int numFmtId, const QString &formatCode);

} // namespace WorkbookReader
