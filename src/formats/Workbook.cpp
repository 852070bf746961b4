#include "Workbook.h"

#include "PrivateFiles.h"

#include "core/RuntimeError.h"
#include "core/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The largest sheet the .xlsx format allows; the last column, 16384, is XFD.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// The group starts after the underscore, so a replacement can rewrite the underscore and put the
// rest back unchanged. Exactly four hex digits are needed: _x0041_ matches, _x41_ does not. The
// static pattern is compiled once, on first use.
const QRegularExpression &escapeLike()
{
    static const QRegularExpression pattern(u"_(x[0-9A-Fa-f]{4}_)"_s);
    return pattern;
}

[[noreturn]] void fail(const QString &description)
{
    throw RuntimeError(ErrWorkbook, description);
}

QString describe(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"内存不足，无法写入工作簿。"_s;
    case LXW_ERROR_CREATING_XLSX_FILE:
        return u"不能创建工作簿文件。"_s;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return u"不能使用工作簿的临时文件，临时文件夹可能已满或不可写。"_s;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return u"文本超过32767个字符，单元格容纳不下。"_s;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return u"单元格超出工作表的范围。"_s;
    default:
        return u"写入工作簿时出错（%1）。"_s.arg(int(error));
    }
}

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        fail(describe(error));
}

// The library takes seconds as a double, so milliseconds go in as a fraction: 12 s and 345 ms
// become 12.345.
lxw_datetime toLxw(const QDate &date, const QTime &time)
{
    lxw_datetime value{};
    value.year = date.year();
    value.month = date.month();
    value.day = date.day();
    value.hour = time.hour();
    value.min = time.minute();
    value.sec = time.second() + time.msec() / 1000.0;
    return value;
}

/// Copies the finished scratch file into place through a temporary file beside the target.
void copyInto(const QString &scratch, const QString &target)
{
    QFile in(scratch);
    if (!in.open(QIODevice::ReadOnly))
        fail(u"不能读取工作簿的临时文件。"_s);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !PrivateFiles::restrict(out))
        fail(u"不能写入文件“%1”，文件夹不存在或没有写入权限。"_s.arg(QDir::toNativeSeparators(target)));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            fail(u"不能读取工作簿的临时文件。"_s);
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            fail(u"不能写入文件“%1”，磁盘可能已满。"_s.arg(QDir::toNativeSeparators(target)));
        }
    }
    if (!out.commit())
        fail(u"不能保存文件“%1”，文件可能正被其他程序使用，或磁盘已满。"_s.arg(QDir::toNativeSeparators(target)));
}

} // namespace

// ---- worksheet ------------------------------------------------------------------------------

lxw_worksheet *Worksheet::sheet() const
{
    return m_book.m_sheet;
}

namespace {

/// The text as the library is given it. A workbook reads _xHHHH_ as the character HHHH (that is
/// how characters XML cannot hold are written); text that looks like one keeps its underscore
/// as _x005F_.
QByteArray written(const QString &text)
{
    if (!text.contains(u"_x"_s))
        return text.toUtf8();
    // _x0041_ is written as _x005F_x0041_, 13 characters for 7, which is why a text within MaxText
    // can still be too long for the library.
    return QString(text).replace(escapeLike(), u"_x005F_\\1"_s).toUtf8();
}

/// The characters the library counts against its limit: code points of the written text.
qsizetype libraryLength(const QByteArray &utf8)
{
    qsizetype points = 0;
    // UTF-8 continuation bytes have the bit form 10xxxxxx; skipping them counts one per code
    // point. A Chinese character of three bytes counts as 1.
    for (const char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++points;
    return points;
}

} // namespace

bool Worksheet::fits(const QString &text)
{
    // The spreadsheet counts UTF-16 units; the library counts the code points of the escaped
    // text, which an escape-like run makes longer. Both must hold.
    return text.size() <= MaxText && libraryLength(written(text)) <= MaxText;
}

QString Worksheet::fitted(const QString &text)
{
    // A surrogate pair is kept whole or dropped whole.
    const auto whole = [&text](qsizetype length) {
        // If the last unit kept is a high surrogate, its other half lies beyond the cut, so the
        // cut moves back by one. A length equal to the whole text cuts nothing and is left alone.
        return length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate() ? length - 1 : length;
    };
    const auto fitsAt = [&text](qsizetype length) { return libraryLength(written(text.left(length))) <= MaxText; };
    qsizetype length = whole(std::min(text.size(), MaxText));
    if (fitsAt(length))
        return text.left(length);
    // Escape-like runs make the written text longer: the longest beginning that fits, searched
    // by halves (a longer beginning is never written shorter).
    qsizetype low = 0;
    while (low < length) {
        // Rounding up makes each pass shrink the range. With low 4 and length 5, middle is 5, and
        // either low becomes 5 or length becomes 4; rounding down would give 4 again and loop
        // forever.
        const qsizetype middle = low + (length - low + 1) / 2;
        if (fitsAt(middle))
            low = middle;
        else
            length = middle - 1;
    }
    // The halving may stop between the halves of a surrogate pair, so the result goes through
    // whole() once more.
    return text.left(whole(low));
}

void Worksheet::setText(int row, int column, const QString &text)
{
    // The cell is checked before the empty text returns, so a bad position or a closed book raises
    // even when nothing would be written.
    m_book.checkCell(row, column);
    if (text.isEmpty())
        return;
    if (text.size() > MaxText)
        fail(describe(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));
    const QByteArray utf8 = written(text);
    check(worksheet_write_string(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), utf8.constData(), nullptr));
}

void Worksheet::setCutText(int row, int column, const QString &text)
{
    // Where setText raises for a long text, this cuts it; an empty text is not skipped here.
    m_book.checkCell(row, column);
    const QByteArray utf8 = written(fitted(text));
    check(worksheet_write_string(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), utf8.constData(),
                                 m_book.m_cutFormat));
}

void Worksheet::setNumber(int row, int column, double number)
{
    // A number cell cannot hold infinity or NaN, so these go in as the text QString::number gives,
    // such as "inf" or "nan".
    if (!std::isfinite(number)) {
        setText(row, column, QString::number(number));
        return;
    }
    m_book.checkCell(row, column);
    check(worksheet_write_number(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), number, nullptr));
}

void Worksheet::setDate(int row, int column, const QDate &date)
{
    // An invalid date writes nothing, yet the position is still checked.
    if (!date.isValid()) {
        m_book.checkCell(row, column);
        return;
    }
    if (date.year() < 1900 || date.year() > 9999) {
        setText(row, column, date.toString(u"yyyy-MM-dd"_s));
        return;
    }
    m_book.checkCell(row, column);
    lxw_datetime value = toLxw(date, QTime(0, 0));
    check(worksheet_write_datetime(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), &value, m_book.m_dateFormat));
}

void Worksheet::setDateTime(int row, int column, const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        m_book.checkCell(row, column);
        return;
    }
    // Years 1900 to 9999 become real date cells; others keep their reading as text, to the second.
    if (dateTime.date().year() < 1900 || dateTime.date().year() > 9999) {
        setText(row, column, dateTime.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        return;
    }
    m_book.checkCell(row, column);
    lxw_datetime value = toLxw(dateTime.date(), dateTime.time());
    check(worksheet_write_datetime(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), &value,
                                   m_book.m_dateTimeFormat));
}

void Worksheet::setBoolean(int row, int column, bool value)
{
    m_book.checkCell(row, column);
    check(worksheet_write_boolean(sheet(), lxw_row_t(row - 1), lxw_col_t(column - 1), value ? 1 : 0, nullptr));
}

void Worksheet::setValue(int row, int column, const QVariant &value)
{
    // NULL is tested ahead of the type, because a null QVariant can still carry one: a null
    // QString or QDate must leave the cell empty.
    if (value.isNull()) {
        m_book.checkCell(row, column);
        return;
    }
    if (Value::isIntegral(value.typeId())) {
        setNumber(row, column, value.toDouble());
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        setText(row, column, value.toString());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        setNumber(row, column, value.toDouble());
        return;
    case QMetaType::QDate:
        setDate(row, column, value.toDate());
        return;
    case QMetaType::QDateTime:
        setDateTime(row, column, value.toDateTime());
        return;
    case QMetaType::Bool:
        setBoolean(row, column, value.toBool());
        return;
    // Types without a case of their own, a QTime for instance, go in as QVariant's text. Where
    // QVariant has no conversion the text is empty, and setText then writes nothing.
    default:
        setText(row, column, value.toString());
        return;
    }
}

// ---- workbook -------------------------------------------------------------------------------

Workbook::Workbook(Rows rows) : m_rows(rows)
{
    // The library writes the file only when the workbook closes, to the name it was created
    // with: a scratch file, copied into place by saveAs.
    {
        // The temporary file only claims a unique name. The inner block closes its handle before
        // the library opens the same path, and with auto-removal off the file must be deleted by
        // this class.
        QTemporaryFile scratch(QDir(QDir::tempPath()).filePath(u"halvenor-XXXXXX.xlsx"_s));
        scratch.setAutoRemove(false);
        if (!scratch.open())
            fail(describe(LXW_ERROR_CREATING_TMPFILE));
        m_scratchPath = scratch.fileName();
    }
    lxw_workbook_options options{};
    options.constant_memory = rows == Rows::InOrder ? LXW_TRUE : LXW_FALSE;
    m_book = workbook_new_opt(QFile::encodeName(m_scratchPath).constData(), &options);
    if (!m_book) {
        QFile::remove(m_scratchPath);
        fail(describe(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    m_sheet = workbook_add_worksheet(m_book, nullptr);
    m_dateFormat = workbook_add_format(m_book);
    m_dateTimeFormat = workbook_add_format(m_book);
    m_cutFormat = workbook_add_format(m_book);
    if (!m_sheet || !m_dateFormat || !m_dateTimeFormat || !m_cutFormat) {
        // A constructor that throws never gets its destructor run, so the book and the scratch
        // file are released by hand.
        closeBook();
        fail(describe(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    format_set_num_format(m_dateFormat, "yyyy-mm-dd");
    format_set_num_format(m_dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    format_set_bg_color(m_cutFormat, LXW_COLOR_YELLOW);
    // Worksheet's constructor is private and open to Workbook as a friend; std::make_unique could
    // not call it.
    m_worksheet.reset(new Worksheet(*this));
}

Workbook::~Workbook()
{
    quit();
}

Worksheet &Workbook::worksheet(int index)
{
    if (!m_book)
        fail(u"工作簿已经关闭。"_s);
    if (index != 1)
        fail(u"下标越界：工作簿只有一张工作表。"_s);
    return *m_worksheet;
}

// Every setter passes through here before the library is called. In InOrder mode it also moves
// m_lastRow: after row 5, row 5 may be written again but row 4 raises. A call that writes nothing,
// such as setValue with NULL, counts as well.
void Workbook::checkCell(int row, int column)
{
    if (!m_book)
        fail(u"工作簿已经关闭。"_s);
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        fail(describe(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    if (m_rows == Rows::InOrder) {
        // The library drops such a cell without a word; say so instead.
        if (row < m_lastRow)
            fail(u"第%1行已经写出，不能再写入。"_s.arg(row));
        m_lastRow = row;
    }
}

void Workbook::saveAs(const QString &fileName)
{
    if (!m_book)
        fail(u"工作簿已经关闭。"_s);
    const QString target = QFileInfo(fileName).absoluteFilePath();
    lxw_workbook *book = m_book;
    // workbook_close frees the book even when it reports an error, so the pointer is dropped
    // first; otherwise the destructor would close it a second time.
    m_book = nullptr;
    const lxw_error written = workbook_close(book);
    // Both a failed close and a failed copy throw, and the scratch file must go in either case
    // before the error travels on.
    try {
        check(written);
        copyInto(m_scratchPath, target);
    } catch (...) {
        QFile::remove(m_scratchPath);
        throw;
    }
    QFile::remove(m_scratchPath);
}

void Workbook::quit()
{
    closeBook();
}

// May be called repeatedly: a closed book is skipped, and removing a scratch file that is already
// gone merely returns false. The destructor relies on this after saveAs() or quit().
void Workbook::closeBook()
{
    if (m_book) {
        // The library frees a workbook only by writing it: write the scratch file and drop it.
        workbook_close(m_book);
        m_book = nullptr;
    }
    if (!m_scratchPath.isEmpty())
        QFile::remove(m_scratchPath);
}
