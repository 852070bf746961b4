#include "RowStore.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

enum Tag : quint8 { TagNull, TagInteger, TagReal, TagText, TagBlob };

/// Fast path for the stored date form yyyy-MM-dd.
QDate isoDate(const char *p, quint32 length)
{
    if (length != 10 || p[4] != '-' || p[7] != '-')
        return {};
    auto digits = [p](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

QVariant readCell(const char *base, int n, int column, FieldKind kind)
{
    if (!base)
        return {};
    quint64 cell;
    std::memcpy(&cell, base + std::size_t(column) * sizeof(quint64), sizeof cell);
    const quint8 tag = quint8(base[std::size_t(n) * sizeof(quint64) + std::size_t(column)]);
    switch (tag) {
    case TagInteger: {
        qint64 v;
        std::memcpy(&v, &cell, sizeof v);
        if (kind == FieldKind::YesNo)
            return v != 0;
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        return qlonglong(v);
    }
    case TagReal: {
        double v;
        std::memcpy(&v, &cell, sizeof v);
        return v;
    }
    case TagText: {
        const char *p = base + quint32(cell);
        const quint32 length = quint32(cell >> 32);
        if (kind == FieldKind::Date) {
            const QDate date = isoDate(p, length);
            if (date.isValid())
                return date;
        }
        return QString::fromUtf8(p, qsizetype(length));
    }
    case TagBlob:
        return QByteArray(base + quint32(cell), qsizetype(cell >> 32));
    default:
        return {};
    }
}

} // namespace

RowBuffer RowCapture::capture(sqlite3_stmt *stmt, int first, int n)
{
    m_pointers.resize(std::size_t(n));
    m_lengths.resize(std::size_t(n));
    m_tags.resize(std::size_t(n));
    m_cells.resize(std::size_t(n));
    const std::size_t header = std::size_t(n) * (sizeof(quint64) + 1);
    std::size_t total = header;
    for (int i = 0; i < n; ++i) {
        const int col = first + i;
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
            m_tags[i] = TagInteger;
            std::memcpy(&m_cells[i], &v, sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, col);
            m_tags[i] = TagReal;
            std::memcpy(&m_cells[i], &v, sizeof v);
            break;
        }
        case SQLITE_TEXT:
            m_tags[i] = TagText;
            m_pointers[i] = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
            m_lengths[i] = quint32(sqlite3_column_bytes(stmt, col));
            total += m_lengths[i];
            break;
        case SQLITE_BLOB:
            m_tags[i] = TagBlob;
            m_pointers[i] = static_cast<const char *>(sqlite3_column_blob(stmt, col));
            m_lengths[i] = quint32(sqlite3_column_bytes(stmt, col));
            total += m_lengths[i];
            break;
        default:
            m_tags[i] = TagNull;
            m_cells[i] = 0;
            break;
        }
    }
    RowBuffer row{std::unique_ptr<char[]>(new char[total]), total};
    char *base = row.bytes.get();
    std::size_t offset = header;
    for (int i = 0; i < n; ++i) {
        if (m_tags[i] == TagText || m_tags[i] == TagBlob) {
            const quint32 length = m_lengths[i];
            if (length)
                std::memcpy(base + offset, m_pointers[i], length);
            m_cells[i] = quint64(offset) | (quint64(length) << 32);
            offset += length;
        }
    }
    std::memcpy(base, m_cells.data(), std::size_t(n) * sizeof(quint64));
    std::memcpy(base + std::size_t(n) * sizeof(quint64), m_tags.data(), std::size_t(n));
    return row;
}

void RowStore::appendStored(RowBuffer buffer, sqlite3_int64 rowid, Bookmark bookmark)
{
    StoredRow row;
    m_bytes += buffer.size;
    row.data = std::move(buffer.bytes);
    row.rowid = rowid;
    row.bookmark = bookmark;
    m_rows.push_back(std::move(row));
}

void RowStore::appendNew(Bookmark bookmark)
{
    StoredRow row;
    row.isNew = true;
    row.bookmark = bookmark;
    m_rows.push_back(std::move(row));
}

void RowStore::storeWritten(int row, RowBuffer buffer, sqlite3_int64 rowid)
{
    StoredRow &r = at(row);
    if (buffer.bytes)
        r.data = std::move(buffer.bytes);
    r.rowid = rowid;
    r.isNew = false;
}

int RowStore::find(Bookmark bookmark) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), bookmark,
                                     [](const StoredRow &row, Bookmark b) { return row.bookmark < b; });
    if (it == m_rows.end() || it->bookmark != bookmark)
        return -1;
    return int(it - m_rows.begin());
}

QVariant RowStore::value(int row, int column, int columns, FieldKind kind) const
{
    return readCell(at(row).data.get(), columns, column, kind);
}
