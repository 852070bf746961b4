#include "WorkbookPackage.h"

#include "core/RuntimeError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

Package::Package(const QString &path, const Limits &limits, const Progress &progress)
    : m_name(QFileInfo(path).fileName()), m_limits(limits), m_progress(progress)
{
    if (!QFileInfo::exists(path))
        throw RuntimeError(ErrFileNotFound, u"文件“%1”不存在。"_s.arg(m_name));
    int code = 0;
    // No ZIP_CHECKCONS: libzip's consistency check refuses valid Zip64 packages; what the
    // entries unpack to is counted as they are read instead.
    zip_t *raw = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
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
    const zip_int64_t entries = zip_get_num_entries(raw, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(raw, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            m_declaredTotal += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(m_limits.totalBytes)));
    }
    m_declaredTotal = std::max<qint64>(std::min(m_declaredTotal, m_limits.totalBytes), 1);
    if (m_progress && !m_progress(0, m_declaredTotal))
        refuseCancelled(m_name);
}

void Package::finished()
{
    if (m_progress)
        m_progress(m_declaredTotal, m_declaredTotal);
}

void Package::runTooLong(const QString &part) const
{
    throw RuntimeError(ErrWorkbookTooLarge,
                       u"工作簿“%1”的%2中有一段文本超过%3 KB，单元格容纳不下，为安全起见未读取任何数据。"_s.arg(m_name, part)
                           .arg(m_limits.runBytes >> 10));
}

void refuseNotAWorkbook(const QString &name)
{
    throw RuntimeError(ErrWorkbookFormat, u"文件“%1”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s.arg(name));
}

void refuseDamaged(const QString &name, const QString &where)
{
    const QString at = where.isEmpty() ? QString() : u"（"_s + where + u"）"_s;
    throw RuntimeError(ErrWorkbookFormat, u"工作簿“%1”已损坏%2，未读取任何数据。"_s.arg(name, at));
}

void refuseEncrypted(const QString &name)
{
    throw RuntimeError(ErrWorkbookFormat, u"工作簿“%1”已加密，无法读取。"_s.arg(name));
}

void refuseTooManyCells(const QString &name, const QString &sheet, qint64 limit)
{
    throw RuntimeError(ErrWorkbookTooLarge,
                       u"工作簿“%1”的工作表“%2”单元格太多（超过%3个），为安全起见未读取任何数据。"_s.arg(name, sheet).arg(limit));
}

QString columnName(int column)
{
    QString name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

void keepText(const QString &name, qint64 characters, qint64 &held, const Limits &limits,
              const std::function<QString()> &place)
{
    if (characters > limits.cellCharacters)
        refuseLongText(name, place(), characters, limits.cellCharacters);
    held += characters;
    if (held > limits.heldCharacters)
        refuseTooMuchText(name, limits.heldCharacters);
}

void refuseTooMuchText(const QString &name, qint64 limit)
{
    throw RuntimeError(ErrWorkbookTooLarge,
                       u"工作簿“%1”中的文字太多（超过%2个字符），为安全起见未读取任何数据。"_s.arg(name).arg(limit));
}

void refuseLongText(const QString &name, const QString &place, qint64 characters, qint64 limit)
{
    throw RuntimeError(ErrWorkbookTooLarge,
                       u"工作簿“%1”的%2有%3个字符，超过任何一列能保存的%4个字符，未读取任何数据。"_s
                           .arg(name, place).arg(characters).arg(limit));
}

void refuseTooManyCells(const QString &name, qint64 limit)
{
    throw RuntimeError(ErrWorkbookTooLarge,
                       u"工作簿“%1”的单元格太多（各工作表共超过%2个），为安全起见未读取任何数据。"_s.arg(name).arg(limit));
}

void refuseCancelled(const QString &name)
{
    throw RuntimeError(ErrWorkbookCancelled, u"已取消读取工作簿“%1”。"_s.arg(name));
}

void Package::notAWorkbook() const
{
    refuseNotAWorkbook(m_name);
}

void Package::damaged(const QString &where) const
{
    refuseDamaged(m_name, where);
}

void Package::tooLarge() const
{
    throw RuntimeError(ErrWorkbookTooLarge, u"工作簿“%1”解压后超过%2 MB，为安全起见未读取任何数据。"_s
                                                 .arg(m_name)
                                                 .arg(m_limits.partBytes >> 20));
}

void Package::encrypted() const
{
    refuseEncrypted(m_name);
}

QByteArray Package::Stream::next()
{
    if (!m_file)
        return {};
    // Never more than one byte past the declared size: an entry that inflates beyond what its
    // header says is stopped there, not after it has filled the memory.
    const qint64 room = std::max<qint64>(m_declared - m_done, 0) + 1;
    QByteArray chunk(qsizetype(std::min<qint64>(ChunkSize, room)), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(m_file.get(), chunk.data(), zip_uint64_t(chunk.size()));
    if (got < 0)
        m_package.damaged(m_part);
    if (got == 0) {
        m_file.reset();
        return {};
    }
    m_done += got;
    if (m_done > m_declared)
        m_package.damaged(u"%1解压后大于记录的大小"_s.arg(m_part));
    m_package.count(got);
    chunk.truncate(qsizetype(got));
    // One text or tag longer than any cell can hold is refused before the XML reader gathers
    // it whole.
    const char *at = chunk.constData();
    const char *end = at + chunk.size();
    for (;;) {
        const char *open = static_cast<const char *>(std::memchr(at, '<', std::size_t(end - at)));
        const qint64 run = (open ? open : end) - at;
        m_run += run;
        if (m_run > m_package.m_limits.runBytes)
            m_package.runTooLong(m_part);
        if (!open)
            break;
        m_run = 0;
        at = open + 1;
    }
    return chunk;
}

std::unique_ptr<Package::Stream> Package::open(const QString &part, bool required)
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

QByteArray Package::read(const QString &part, bool required)
{
    const std::unique_ptr<Stream> stream = open(part, required);
    QByteArray bytes;
    if (!stream)
        return bytes;
    for (QByteArray chunk = stream->next(); !chunk.isEmpty(); chunk = stream->next())
        bytes.append(chunk);
    return bytes;
}

void Package::count(qint64 bytes)
{
    m_partDone += bytes;
    m_total += bytes;
    if (m_partDone > m_limits.partBytes || m_total > m_limits.totalBytes)
        tooLarge();
    if (m_progress && !m_progress(std::min(m_total, m_declaredTotal), m_declaredTotal))
        refuseCancelled(m_name);
}

zip_int64_t Package::locate(const QString &part) const
{
    return zip_name_locate(m_archive.get(), part.toUtf8().constData(), ZIP_FL_NOCASE);
}

} // namespace WorkbookReader::detail
