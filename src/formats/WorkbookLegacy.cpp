#include "WorkbookLegacy.h"

#include "LegacyOutline.h"
#include "WorkbookPackage.h"

#include "core/RuntimeError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <freexl.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

namespace {

/// A FreeXL handle, closed on every path (FreeXL asks for a close after a failed open too).
class Handle {
public:
    Handle() = default;
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const void **out() { return &m_handle; }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

/// The workbook at path opened by FreeXL, its worksheets checked against the limits first.
class LegacyBook {
public:
    LegacyBook(const QString &path, const Limits &limits);
    int count() const { return int(m_names.size()); }
    const QString &name(int index) const { return m_names[std::size_t(index)]; }
    /// The worksheet at index, its rows 1 to lastRow (0: every row).
    SheetData sheet(int index, const Progress &progress, Columns columns, int lastRow);

private:
    [[noreturn]] void refuse(int code) const;
    /// Raises when the records of the file claim more sheets or cells than the limits allow.
    void refuseOverClaims(const QString &path, const Limits &limits) const;
    /// The value of one cell; an invalid QVariant for an empty one. A number beyond 15 digits
    /// leaves its shortest exact digits in stored.
    QVariant cell(int row, int column, QString &stored) const;

    QString m_name;
    const Limits &m_limits;
    Handle m_book;
    std::vector<QString> m_names;
    qint64 m_heldCharacters = 0; ///< of every sheet read so far
};

void LegacyBook::refuseOverClaims(const QString &path, const Limits &limits) const
{
    // FreeXL reserves room for the cells each DIMENSION record claims while it opens the file,
    // before any of its sizes can be asked: the claims are read from the bytes first.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"无法读取文件“%1”。"_s.arg(m_name));
    const uchar *mapped = in.map(0, in.size());
    const QByteArray read = mapped ? QByteArray() : in.readAll();
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, in.size()) : QByteArrayView(read);
    const LegacyOutline outline = legacyOutline(bytes);
    if (!outline.readable)
        refuseDamaged(m_name);
    if (outline.sheets > limits.sheets)
        throw RuntimeError(ErrWorkbookTooLarge, u"工作簿“%1”的工作表太多（%2个，最多%3个），为安全起见未读取任何数据。"_s
                                                     .arg(m_name).arg(outline.sheets).arg(limits.sheets));
    if (outline.cells > limits.cells)
        refuseTooManyCells(m_name, limits.cells);
}

void LegacyBook::refuse(int code) const
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        throw RuntimeError(ErrFileAccess, u"无法读取文件“%1”。"_s.arg(m_name));
    case FREEXL_INSUFFICIENT_MEMORY:
        throw RuntimeError(ErrWorkbookTooLarge, u"工作簿“%1”太大，内存不足，未读取任何数据。"_s.arg(m_name));
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        refuseNotAWorkbook(m_name);
    default:
        refuseDamaged(m_name);
    }
}

LegacyBook::LegacyBook(const QString &path, const Limits &limits)
    : m_name(QFileInfo(path).fileName()), m_limits(limits)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw RuntimeError(ErrFileNotFound, u"文件“%1”不存在。"_s.arg(m_name));
    // FreeXL holds the whole workbook stream in memory.
    if (info.size() > limits.partBytes)
        throw RuntimeError(ErrWorkbookTooLarge, u"工作簿“%1”超过%2 MB，为安全起见未读取任何数据。"_s.arg(m_name)
                                                     .arg(limits.partBytes >> 20));
    refuseOverClaims(path, limits);
    const QByteArray file = QFile::encodeName(path);

    // A first look without the cells, for the names and the sizes FreeXL found.
    {
        Handle probe;
        if (const int code = freexl_open_info(file.constData(), probe.out()); code != FREEXL_OK)
            refuse(code);
        unsigned int value = 0;
        if (freexl_get_info(probe.get(), FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
            refuseEncrypted(m_name);
        unsigned int sheets = 0;
        if (freexl_get_info(probe.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
            refuseDamaged(m_name);
        qint64 cells = 0;
        for (unsigned int i = 0; i < sheets; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(probe.get(), (unsigned short)i, &name) != FREEXL_OK)
                refuseDamaged(m_name);
            m_names.push_back(name ? QString::fromUtf8(name) : QString());
            unsigned int rows = 0;
            unsigned short columns = 0;
            if (freexl_select_active_worksheet(probe.get(), (unsigned short)i) != FREEXL_OK
                || freexl_worksheet_dimensions(probe.get(), &rows, &columns) != FREEXL_OK)
                refuseDamaged(m_name, u"工作表“%1”"_s.arg(m_names.back()));
            cells += qint64(rows) * columns;
            if (cells > limits.cells)
                refuseTooManyCells(m_name, limits.cells);
        }
        if (m_names.empty())
            refuseDamaged(m_name, u"没有工作表"_s);
    }
    if (const int code = freexl_open(file.constData(), m_book.out()); code != FREEXL_OK)
        refuse(code);
}

QVariant LegacyBook::cell(int row, int column, QString &stored) const
{
    FreeXL_CellValue value;
    if (freexl_get_cell_value(m_book.get(), (unsigned int)row, (unsigned short)column, &value) != FREEXL_OK)
        return {};
    const auto text = [&value] { return QString::fromUtf8(value.value.text_value ? value.value.text_value : ""); };
    switch (value.type) {
    case FREEXL_CELL_INT:
        return double(value.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double number = value.value.double_value;
        if (!std::isfinite(number))
            return {};
        // The file holds the double alone: from 16 digits before the point on, it no longer
        // shows whether the spreadsheet rounded what was typed. Written as the .xlsx of a
        // spreadsheet writes such a number (an exponent), it is refused as rounded there too.
        if (std::fabs(number) >= 1e15)
            stored = QString::number(number, 'e', QLocale::FloatingPointShortest);
        return number;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return text();
    case FREEXL_CELL_DATE: {
        const QDate date = QDate::fromString(text(), u"yyyy-MM-dd"_s);
        return date.isValid() ? QVariant(date) : QVariant(text());
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime at = QDateTime::fromString(text(), u"yyyy-MM-dd HH:mm:ss"_s);
        if (!at.isValid())
            return text();
        // A whole day is a date, as the .xlsx reader gives it.
        return at.time() == QTime(0, 0) ? QVariant(at.date()) : QVariant(QDateTime(at.date(), at.time()));
    }
    case FREEXL_CELL_TIME: {
        const QTime time = QTime::fromString(text(), u"HH:mm:ss"_s);
        return time.isValid() ? QVariant(time) : QVariant(text());
    }
    default:
        return {};
    }
}

SheetData LegacyBook::sheet(int index, const Progress &progress, Columns columns, int lastRow)
{
    if (index < 0 || index >= count())
        refuseDamaged(m_name, u"没有第%1个工作表"_s.arg(index + 1));
    unsigned int rows = 0;
    unsigned short width = 0;
    if (freexl_select_active_worksheet(m_book.get(), (unsigned short)index) != FREEXL_OK
        || freexl_worksheet_dimensions(m_book.get(), &rows, &width) != FREEXL_OK)
        refuseDamaged(m_name, u"工作表“%1”"_s.arg(name(index)));
    const int last = lastRow > 0 ? std::min(int(rows), lastRow) : int(rows);

    SheetData sheet;
    sheet.name = name(index);
    int lastKeptColumn = width;
    bool sawTopRow = false;
    qint64 kept = 0;
    if (progress && !progress(0, last))
        refuseCancelled(m_name);
    for (int r = 0; r < last; ++r) {
        SheetRow row{r + 1, {}, {}};
        const int number = r + 1;
        for (int c = 0; c < int(width); ++c) {
            if (number > HeaderRows && c + 1 > lastKeptColumn)
                break;
            QString stored;
            QVariant value = cell(r, c, stored);
            if (!value.isValid())
                continue;
            if (++kept > m_limits.keptCells)
                refuseTooManyCells(m_name, sheet.name, m_limits.keptCells);
            if (value.typeId() == QMetaType::QString)
                keepText(m_name, value.toString().size(), m_heldCharacters, m_limits, [&] {
                    return u"工作表“%1”单元格%2%3"_s.arg(sheet.name, columnName(c + 1)).arg(number);
                });
            row.cells.emplace_back(c + 1, std::move(value));
            if (!stored.isEmpty())
                row.numberTexts.emplace_back(c + 1, std::move(stored));
        }
        if (number <= HeaderRows && columns == Columns::UpToHeader) {
            lastKeptColumn = sawTopRow ? std::max(lastKeptColumn, row.lastColumn()) : row.lastColumn();
            sawTopRow = true;
        }
        if (!row.cells.empty())
            sheet.rows.push_back(std::move(row));
        if (progress && !progress(r + 1, last))
            refuseCancelled(m_name);
    }
    return sheet;
}

} // namespace

bool isLegacyWorkbook(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return file.read(8) == signature;
}

SheetData readLegacySheet(const QString &path, const SheetChoice &choose, const Progress &progress,
                          const Limits &limits, Columns columns)
{
    LegacyBook book(path, limits);
    int index = 0;
    if (book.count() > 1) {
        std::vector<SheetData> tops;
        for (int i = 0; i < book.count(); ++i)
            tops.push_back(book.sheet(i, {}, Columns::All, HeaderRows));
        index = choose(tops);
        if (index < 0)
            refuseCancelled(QFileInfo(path).fileName());
    }
    return book.sheet(index, progress, columns, 0);
}

std::vector<SheetData> legacySheetTops(const QString &path, const Limits &limits)
{
    LegacyBook book(path, limits);
    std::vector<SheetData> tops;
    for (int i = 0; i < book.count(); ++i)
        tops.push_back(book.sheet(i, {}, Columns::All, HeaderRows));
    return tops;
}

} // namespace WorkbookReader::detail
