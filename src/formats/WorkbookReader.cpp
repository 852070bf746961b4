#include "WorkbookReader.h"

#include "data/RuntimeError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

/// What one workbook read needs to say about its file.
class Package {
public:
    Package(const QString &path, const WorkbookReader::Limits &limits)
        : m_name(QFileInfo(path).fileName()), m_limits(limits)
    {
        if (!QFileInfo::exists(path))
            throw RuntimeError(ErrFileNotFound, u"文件“%1”不存在。"_s.arg(m_name));
        int code = 0;
        zip_t *raw = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!raw) {
            switch (code) {
            case ZIP_ER_NOZIP:
                notAWorkbook();
            case ZIP_ER_OPEN:
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
            case ZIP_ER_MEMORY:
                throw RuntimeError(ErrFileAccess, u"无法读取文件“%1”。"_s.arg(m_name));
            default:
                damaged();
            }
        }
        m_archive.reset(raw);
    }

    [[noreturn]] void notAWorkbook() const
    {
        throw RuntimeError(ErrWorkbookFormat, u"文件“%1”不是Excel工作簿(*.xlsx)，未读取任何数据。"_s.arg(m_name));
    }
    [[noreturn]] void damaged(const QString &where = {}) const
    {
        const QString at = where.isEmpty() ? QString() : u"（"_s + where + u"）"_s;
        throw RuntimeError(ErrWorkbookFormat, u"工作簿“%1”已损坏%2，未读取任何数据。"_s.arg(m_name, at));
    }
    [[noreturn]] void tooLarge() const
    {
        throw RuntimeError(ErrWorkbookTooLarge, u"工作簿“%1”解压后超过%2 MB，为安全起见未读取任何数据。"_s
                                                     .arg(m_name)
                                                     .arg(m_limits.partBytes >> 20));
    }
    [[noreturn]] void encrypted() const
    {
        throw RuntimeError(ErrWorkbookFormat, u"工作簿“%1”已加密，无法读取。"_s.arg(m_name));
    }

    bool has(const QString &part) const { return locate(part) >= 0; }

    /// One part, unpacked a chunk at a time; the size limits count what actually comes out.
    class Stream {
    public:
        Stream(Package &package, QString part, zip_file_t *file, qint64 declared)
            : m_package(package), m_part(std::move(part)), m_file(file), m_declared(declared) {}
        /// The next bytes; empty at the end of the part.
        QByteArray next()
        {
            if (!m_file)
                return {};
            QByteArray chunk(ChunkSize, Qt::Uninitialized);
            const zip_int64_t got = zip_fread(m_file.get(), chunk.data(), zip_uint64_t(chunk.size()));
            if (got < 0)
                m_package.damaged(m_part);
            if (got == 0) {
                m_file.reset();
                return {};
            }
            m_package.count(got);
            m_done += got;
            chunk.truncate(qsizetype(got));
            return chunk;
        }
        qint64 done() const { return m_done; }
        qint64 declared() const { return m_declared; }
        const QString &part() const { return m_part; }

    private:
        static constexpr qsizetype ChunkSize = 1 << 18;
        Package &m_package;
        QString m_part;
        Entry m_file;
        qint64 m_declared;
        qint64 m_done = 0;
    };

    /// Opens a part; nullptr for a missing optional part.
    std::unique_ptr<Stream> open(const QString &part, bool required)
    {
        const zip_int64_t index = locate(part);
        if (index < 0) {
            if (required)
                damaged(part);
            return {};
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) != 0)
            damaged(part);
        if (stat.valid & ZIP_STAT_ENCRYPTION_METHOD && stat.encryption_method != ZIP_EM_NONE)
            encrypted();
        const qint64 declared = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        if (declared > m_limits.partBytes || m_total + declared > m_limits.totalBytes)
            tooLarge();
        zip_file_t *file = zip_fopen_index(m_archive.get(), zip_uint64_t(index), 0);
        if (!file) {
            const int code = zip_error_code_zip(zip_get_error(m_archive.get()));
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
                encrypted();
            damaged(part);
        }
        m_partDone = 0;
        return std::make_unique<Stream>(*this, part, file, declared);
    }

    /// The unpacked bytes of a part; an empty array for a missing optional part.
    QByteArray read(const QString &part, bool required)
    {
        const std::unique_ptr<Stream> stream = open(part, required);
        QByteArray bytes;
        if (!stream)
            return bytes;
        bytes.reserve(qsizetype(stream->declared()));
        for (QByteArray chunk = stream->next(); !chunk.isEmpty(); chunk = stream->next())
            bytes.append(chunk);
        return bytes;
    }

private:
    /// Counts bytes unpacked from the part being read: never trust the declared size alone.
    void count(qint64 bytes)
    {
        m_partDone += bytes;
        m_total += bytes;
        if (m_partDone > m_limits.partBytes || m_total > m_limits.totalBytes)
            tooLarge();
    }

    zip_int64_t locate(const QString &part) const
    {
        return zip_name_locate(m_archive.get(), part.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    QString m_name;
    WorkbookReader::Limits m_limits;
    Archive m_archive;
    qint64 m_total = 0;
    qint64 m_partDone = 0;
};

/// A stream reader that refuses document type declarations (no workbook part has one, and
/// entity declarations are how a small part grows without bound).
class PartReader : public QXmlStreamReader {
public:
    PartReader(const QByteArray &bytes, const Package &package, QString part)
        : QXmlStreamReader(bytes), m_package(package), m_part(std::move(part)) {}
    /// Reads the part as it unpacks, a chunk at a time.
    PartReader(Package::Stream &stream, const Package &package)
        : m_package(package), m_part(stream.part()), m_stream(&stream) {}

    /// The next token; raises for malformed XML or a DTD.
    TokenType step()
    {
        for (;;) {
            const TokenType type = readNext();
            if (m_stream && error() == PrematureEndOfDocumentError) {
                const QByteArray more = m_stream->next();
                if (!more.isEmpty()) {
                    addData(more);
                    continue;
                }
            }
            if (type == DTD || hasError())
                fail();
            return type;
        }
    }
    [[noreturn]] void fail() const
    {
        m_package.damaged(u"%1 第%2行"_s.arg(m_part).arg(lineNumber()));
    }
    /// The text of the current element (which it consumes); raises on malformed XML.
    QString elementText()
    {
        QString collected;
        for (int depth = 1; depth > 0;) {
            switch (step()) {
            case Characters:
                if (collected.isEmpty())
                    collected = text().toString();
                else
                    collected += text();
                break;
            case StartElement:
                ++depth;
                break;
            case EndElement:
                --depth;
                break;
            case EndDocument:
                fail();
            default:
                break;
            }
        }
        return collected;
    }
    QStringView attribute(QLatin1StringView name) const { return attributes().value(name); }
    /// The r:id of a sheet: an attribute named id in any namespace.
    QString relationshipId() const
    {
        for (const QXmlStreamAttribute &a : attributes())
            if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                return a.value().toString();
        return {};
    }

private:
    const Package &m_package;
    QString m_part;
    Package::Stream *m_stream = nullptr;
};

/// Part names relative to the folder of the part that names them ("worksheets/sheet1.xml" from
/// "xl/workbook.xml"), or absolute ("/xl/worksheets/sheet1.xml").
QString resolve(const QString &fromPart, const QString &target)
{
    QString joined;
    if (target.startsWith(u'/')) {
        joined = target.mid(1);
    } else {
        const qsizetype slash = fromPart.lastIndexOf(u'/');
        joined = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    for (const QString &piece : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(piece);
    }
    return out.join(u'/');
}

/// The relationships file of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return (slash >= 0 ? part.left(slash + 1) : QString()) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

struct Relationship {
    QString id;
    QString type; ///< the last segment of the type URI: worksheet, sharedStrings, styles, ...
    QString target;
};

std::vector<Relationship> readRelationships(Package &package, const QString &ofPart)
{
    const QString part = ofPart.isEmpty() ? u"_rels/.rels"_s : relsOf(ofPart);
    const QByteArray bytes = package.read(part, false);
    std::vector<Relationship> out;
    if (bytes.isEmpty())
        return out;
    PartReader xml(bytes, package, part);
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            if (xml.attribute("TargetMode"_L1) == u"External")
                continue;
            const QStringView type = xml.attribute("Type"_L1);
            out.push_back({xml.attribute("Id"_L1).toString(), type.mid(type.lastIndexOf(u'/') + 1).toString(),
                           resolve(ofPart, xml.attribute("Target"_L1).toString())});
        }
    }
    return out;
}

/// Whether text[at] starts an escape _xHHHH_; its code in code.
bool escapeAt(const QString &text, qsizetype at, ushort &code)
{
    if (at + 6 >= text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    bool ok = false;
    code = QStringView(text).mid(at + 2, 4).toUShort(&ok, 16);
    return ok;
}

/// Excel's escape of characters XML cannot carry: _xHHHH_ for a control character, and _x005F_
/// for the "_" that begins a text which would read as such an escape. Other _xHHHH_ stay as
/// they are (a writer that escapes only control characters leaves them so).
QString unescape(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        ushort code = 0;
        ushort next = 0;
        if (escapeAt(text, i, code) && (code < 0x20 || (code == 0x5F && escapeAt(text, i + 6, next)))) {
            out.append(QChar(code));
            i += 6;
            continue;
        }
        out.append(text[i]);
    }
    return out;
}

/// The text of an <si> or <is> element: its own <t>, or the <t> of each run; phonetic runs
/// (<rPh>) are a reading aid and not part of the text. The reader stands on the start element.
QString richText(PartReader &xml)
{
    QString text;
    int depth = 1;
    bool inPhonetic = false;
    while (depth > 0) {
        const auto type = xml.step();
        if (type == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                inPhonetic = true;
                ++depth;
            } else if (xml.name() == u"t") {
                const QString piece = xml.elementText();
                if (!inPhonetic)
                    text += piece;
            } else {
                ++depth;
            }
        } else if (type == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                inPhonetic = false;
            --depth;
        } else if (type == QXmlStreamReader::EndDocument) {
            xml.fail();
        }
    }
    return unescape(text);
}

std::vector<QString> readSharedStrings(Package &package, const QString &part)
{
    std::vector<QString> strings;
    const QByteArray bytes = part.isEmpty() ? QByteArray() : package.read(part, false);
    if (bytes.isEmpty())
        return strings;
    PartReader xml(bytes, package, part);
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"sst") {
            bool ok = false;
            const qsizetype count = xml.attribute("uniqueCount"_L1).toLongLong(&ok);
            if (ok && count > 0 && count < bytes.size())
                strings.reserve(std::size_t(count));
        } else if (xml.name() == u"si") {
            strings.push_back(richText(xml));
        }
    }
    return strings;
}

/// The kind of each cell style (index = the cell's s attribute).
std::vector<WorkbookReader::FormatKind> readStyles(Package &package, const QString &part)
{
    using WorkbookReader::FormatKind;
    std::vector<FormatKind> kinds;
    const QByteArray bytes = part.isEmpty() ? QByteArray() : package.read(part, false);
    if (bytes.isEmpty())
        return kinds;
    QHash<int, QString> custom;
    PartReader xml(bytes, package, part);
    bool inCellXfs = false;
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                custom.insert(xml.attribute("numFmtId"_L1).toInt(), xml.attribute("formatCode"_L1).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attribute("numFmtId"_L1).toInt();
                kinds.push_back(WorkbookReader::formatKind(id, custom.value(id)));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return kinds;
}

/// "AB12" -> column 28, row 12; false for a malformed reference.
bool parseReference(QStringView ref, int &column, int &row)
{
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    int r = 0;
    const qsizetype digitsFrom = i;
    while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9') {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > 1048576)
            return false;
        ++i;
    }
    if (i != ref.size() || (c == 0 && i == digitsFrom))
        return false;
    column = c;
    row = digitsFrom == i ? 0 : r; // a reference without a row number keeps the row's
    return c > 0;
}

QVariant isoDateValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    const QDateTime dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return dt.date();
    return QDateTime(dt.date(), dt.time());
}

struct SheetContext {
    const std::vector<QString> &strings;
    const std::vector<WorkbookReader::FormatKind> &styles;
    bool date1904;
};

/// The value of one <c> element; the reader stands on its start element.
QVariant readCell(PartReader &xml, const SheetContext &context)
{
    using WorkbookReader::FormatKind;
    enum class Type { Number, Shared, Inline, Formula, Error, Boolean, Date, Unknown } type = Type::Number;
    int style = 0;
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView t = attributes.value("t"_L1);
        if (t.isEmpty() || t == u"n")
            type = Type::Number;
        else if (t == u"s")
            type = Type::Shared;
        else if (t == u"inlineStr")
            type = Type::Inline;
        else if (t == u"str")
            type = Type::Formula;
        else if (t == u"e")
            type = Type::Error;
        else if (t == u"b")
            type = Type::Boolean;
        else if (t == u"d")
            type = Type::Date;
        else
            type = Type::Unknown;
        style = attributes.value("s"_L1).toInt();
    }
    QString raw;
    bool haveValue = false;
    QVariant inline_;
    int depth = 1;
    while (depth > 0) {
        const auto token = xml.step();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"v") {
                raw = xml.elementText();
                haveValue = true;
            } else if (xml.name() == u"is") {
                inline_ = richText(xml);
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EndDocument) {
            xml.fail();
        }
    }

    if (type == Type::Inline)
        return inline_.isValid() ? inline_ : (haveValue ? QVariant(unescape(raw)) : QVariant());
    if (!haveValue)
        return {};
    const QStringView trimmed = QStringView(raw).trimmed();
    switch (type) {
    case Type::Shared: {
        bool ok = false;
        const qulonglong index = trimmed.toULongLong(&ok);
        if (!ok || index >= context.strings.size())
            xml.fail();
        return context.strings[std::size_t(index)];
    }
    case Type::Formula:
        return unescape(raw);
    case Type::Error:
        return raw;
    case Type::Boolean:
        if (trimmed == u"1" || trimmed == u"true")
            return true;
        if (trimmed == u"0" || trimmed == u"false")
            return false;
        xml.fail();
    case Type::Date: {
        const QVariant date = isoDateValue(raw);
        if (!date.isValid())
            xml.fail();
        return date;
    }
    case Type::Unknown:
        xml.fail();
    default:
        break;
    }
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        xml.fail();
    const FormatKind kind = style >= 0 && std::size_t(style) < context.styles.size() ? context.styles[std::size_t(style)]
                                                                                     : FormatKind::Number;
    if (kind == FormatKind::Number)
        return number;
    if (kind == FormatKind::Time && number >= 0 && number < 1) {
        const qint64 ms = qRound64(number * 86400000.0);
        return ms >= 86400000 ? QVariant(QTime(0, 0)) : QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    QVariant date = WorkbookReader::dateFromSerial(number, context.date1904);
    if (!date.isValid())
        return number; // a number no date stands for stays the number it is
    if (kind == FormatKind::Date && date.typeId() == QMetaType::QDateTime)
        return date.toDateTime().date();
    return date;
}

SheetData readSheet(Package &package, const QString &part, const SheetContext &context,
                    const WorkbookReader::Progress &progress)
{
    const std::unique_ptr<Package::Stream> stream = package.open(part, true);
    SheetData sheet;
    PartReader xml(*stream, package);
    int rowNumber = 0;
    SheetRow *current = nullptr;
    int column = 0;
    bool sorted = true;
    std::size_t widest = 0; // cells of the widest row so far, reserved for the next
    qint64 reported = 0;
    const qint64 total = std::max<qint64>(stream->declared(), 1);
    if (progress)
        progress(0, total);
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement()) {
            if (xml.name() == u"row") {
                bool ok = false;
                const int r = xml.attribute("r"_L1).toInt(&ok);
                if (ok && (r < 1 || r > 1048576))
                    xml.fail();
                rowNumber = ok ? r : rowNumber + 1;
                if (!sheet.rows.empty() && rowNumber <= sheet.rows.back().number)
                    sorted = false;
                sheet.rows.push_back(SheetRow{rowNumber, {}});
                current = &sheet.rows.back();
                current->cells.reserve(widest);
                column = 0;
            } else if (xml.name() == u"c") {
                if (!current)
                    xml.fail();
                const QStringView ref = xml.attribute("r"_L1);
                if (ref.isEmpty()) {
                    ++column;
                } else {
                    int c = 0, r = 0;
                    if (!parseReference(ref, c, r) || (r != 0 && r != current->number))
                        xml.fail();
                    column = c;
                }
                if (column > 16384)
                    xml.fail();
                QVariant value = readCell(xml, context);
                if (value.isValid()) {
                    if (!current->cells.empty() && column <= current->cells.back().first)
                        sorted = false;
                    current->cells.emplace_back(column, std::move(value));
                }
                if (progress && stream->done() - reported > (1 << 20)) {
                    reported = stream->done();
                    progress(std::min(reported, total), total);
                }
            }
        } else if (xml.isEndElement() && xml.name() == u"row") {
            if (current)
                widest = std::max(widest, current->cells.size());
            if (current && current->cells.empty())
                sheet.rows.pop_back();
            current = nullptr;
        }
    }
    if (!sorted) {
        // Rows or cells written out of order: put them in order, merging repeats of a row.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const SheetRow &a, const SheetRow &b) { return a.number < b.number; });
        std::vector<SheetRow> merged;
        for (SheetRow &row : sheet.rows) {
            if (!merged.empty() && merged.back().number == row.number)
                std::move(row.cells.begin(), row.cells.end(), std::back_inserter(merged.back().cells));
            else
                merged.push_back(std::move(row));
        }
        for (SheetRow &row : merged)
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        sheet.rows = std::move(merged);
    }
    if (progress)
        progress(total, total);
    return sheet;
}

} // namespace

QVariant SheetRow::value(int column) const
{
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const std::pair<int, QVariant> &cell, int c) { return cell.first < c; });
    return it != cells.end() && it->first == column ? it->second : QVariant();
}

namespace WorkbookReader {

QVariant dateFromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    double whole = std::floor(serial);
    qint64 ms = qRound64((serial - whole) * 86400000.0);
    if (ms >= 86400000) {
        whole += 1;
        ms = 0;
    }
    const qint64 days = qint64(whole);
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // Day 1 is 1900-01-01; day 60 is the 1900-02-29 that never was, so later days count
        // from one day earlier.
        if (days < 1 || days == 60)
            return {};
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    if (!date.isValid() || date.year() > 9999)
        return {};
    if (ms == 0)
        return date;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

FormatKind formatKind(int numFmtId, const QString &formatCode)
{
    if (formatCode.isEmpty()) {
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
            return FormatKind::Date;
        if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47))
            return FormatKind::Time;
        if (numFmtId == 22)
            return FormatKind::DateTime;
        return FormatKind::Number;
    }
    // The first section of the code, without quoted text, escaped characters, fill and padding
    // characters and bracketed parts (colours, locales, conditions); elapsed times [h] count.
    bool date = false, time = false;
    QString bare;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode[i];
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype close = formatCode.indexOf(u'"', i + 1);
            i = close < 0 ? formatCode.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = formatCode.indexOf(u']', i + 1);
            const QString inside = formatCode.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(u'h') == inside.size() || inside.count(u'm') == inside.size()
                                      || inside.count(u's') == inside.size()))
                time = true;
            else if (inside.startsWith(u"$-") && inside.contains(u"f800"))
                date = true;
            else if (inside.startsWith(u"$-") && inside.contains(u"f400"))
                time = true;
            i = close < 0 ? formatCode.size() : close;
        } else {
            bare.append(c.toLower());
        }
    }
    if (bare.contains(u"am/pm") || bare.contains(u"a/p")) {
        time = true;
        bare.remove(u"am/pm"_s).remove(u"a/p"_s);
    }
    if (bare.contains(u'y') || bare.contains(u'd'))
        date = true;
    if (bare.contains(u'h') || bare.contains(u's'))
        time = true;
    else if (!time && bare.contains(u'm'))
        date = true; // m without hours or seconds is the month
    if (date && time)
        return FormatKind::DateTime;
    if (date)
        return FormatKind::Date;
    if (time)
        return FormatKind::Time;
    return FormatKind::Number;
}

SheetData readFirstSheet(const QString &path, const Progress &progress, const Limits &limits)
{
    Package package(path, limits);

    // The package's own relationships name the workbook part.
    QString workbookPart;
    for (const Relationship &rel : readRelationships(package, {}))
        if (rel.type == u"officeDocument") {
            workbookPart = rel.target;
            break;
        }
    if (workbookPart.isEmpty())
        workbookPart = u"xl/workbook.xml"_s;
    if (!package.has(workbookPart))
        package.notAWorkbook();

    // The workbook: its date system and its sheets in order.
    bool date1904 = false;
    std::vector<std::pair<QString, QString>> sheets; // name, relationship id
    {
        const QByteArray bytes = package.read(workbookPart, true);
        PartReader xml(bytes, package, workbookPart);
        bool sawWorkbook = false;
        while (xml.step() != QXmlStreamReader::EndDocument) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbook") {
                sawWorkbook = true;
            } else if (xml.name() == u"workbookPr") {
                const QStringView v = xml.attribute("date1904"_L1);
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                sheets.emplace_back(xml.attribute("name"_L1).toString(), xml.relationshipId());
            }
        }
        if (!sawWorkbook)
            package.notAWorkbook();
    }

    QString sharedStringsPart, stylesPart;
    QHash<QString, Relationship> byId;
    for (const Relationship &rel : readRelationships(package, workbookPart)) {
        byId.insert(rel.id, rel);
        if (rel.type == u"sharedStrings")
            sharedStringsPart = rel.target;
        else if (rel.type == u"styles")
            stylesPart = rel.target;
    }

    // The first sheet that is a worksheet (a chart sheet holds no cells).
    QString sheetPart, sheetName;
    for (const auto &[name, id] : sheets) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd() && it->type == u"worksheet") {
            sheetPart = it->target;
            sheetName = name;
            break;
        }
    }
    if (sheetPart.isEmpty())
        package.damaged(u"没有工作表"_s);

    const std::vector<QString> strings = readSharedStrings(package, sharedStringsPart);
    const std::vector<FormatKind> styles = readStyles(package, stylesPart);
    SheetData sheet = readSheet(package, sheetPart, SheetContext{strings, styles, date1904}, progress);
    sheet.name = sheetName;
    return sheet;
}

} // namespace WorkbookReader
