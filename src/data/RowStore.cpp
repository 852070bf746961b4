/*
 * Keeps a result's rows as packed byte buffers and decodes single cells on demand. Rows are either
 * held whole or fetched by key in pages through a small cache; m_slots overlays either form with
 * new rows, written bytes and batched edits. A slot is a row's fixed place in the key list, and
 * m_order maps visible row numbers to slots in ascending order. Bookmarks are slots offset by
 * m_first, so they survive removals. Members that change rows call settle() before they touch
 * slots, and reading a page can itself end paging.
 */
#include "data/RowStore.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

enum Tag : quint8 {
    TagNull = RowTag::Null,
    TagInteger = RowTag::Integer,
    TagReal = RowTag::Real,
    TagText = RowTag::Text,
    TagBlob = RowTag::Blob,
};

/// Fast path for the stored date form yyyy-MM-dd.
QDate isoDate(const char *p, quint32 length)
{
    // Other lengths, such as a date with a time, are refused here and so read as text.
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
    // The digits of 2024-02-30 pass, but the QDate is invalid, and readCell() then returns the
    // stored text.
    return QDate(y, m, d);
}

// Decodes one cell of a packed row: n cells of 8 bytes, then n tag bytes, then the text and blob
// bytes. A null base, as for a new or vanished row, reads as NULL.
QVariant readCell(const char *base, int n, int column, FieldKind kind)
{
    if (!base)
        return {};
    quint64 cell;
    std::memcpy(&cell, base + std::size_t(column) * sizeof(quint64), sizeof cell);
    // With 3 columns, the tag of column 1 is byte 3 * 8 + 1 = 25.
    const quint8 tag = quint8(base[std::size_t(n) * sizeof(quint64) + std::size_t(column)]);
    switch (tag) {
    case TagInteger: {
        qint64 v;
        std::memcpy(&v, &cell, sizeof v);
        if (kind == FieldKind::YesNo)
            return v != 0;
        // The variant's type follows the value: 2147483647 comes back as int, 2147483648 as
        // qlonglong.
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
        // The low half of the cell is the offset from the start of the row, the high half the
        // length in bytes. The text has no terminator, so the length must go along.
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

QVariant storedValue(const char *bytes, int columns, int column, FieldKind kind)
{
    return readCell(bytes, columns, column, kind);
}

// Decodes without a column kind: integers stay 64-bit, yes/no values stay numbers and dates stay
// text, where storedValue() would convert them.
QVariant rawStoredValue(const char *bytes, int columns, int column)
{
    if (!bytes)
        return {};
    quint64 cell;
    std::memcpy(&cell, bytes + std::size_t(column) * sizeof(quint64), sizeof cell);
    switch (quint8(bytes[std::size_t(columns) * sizeof(quint64) + std::size_t(column)])) {
    case TagInteger: {
        qint64 v;
        std::memcpy(&v, &cell, sizeof v);
        return qlonglong(v);
    }
    case TagReal: {
        double v;
        std::memcpy(&v, &cell, sizeof v);
        return v;
    }
    case TagText:
        return QString::fromUtf8(bytes + quint32(cell), qsizetype(cell >> 32));
    case TagBlob:
        return QByteArray(bytes + quint32(cell), qsizetype(cell >> 32));
    default:
        return {};
    }
}

void RowCapture::size(int n)
{
    m_pointers.resize(std::size_t(n));
    m_lengths.resize(std::size_t(n));
    m_tags.resize(std::size_t(n));
    m_cells.resize(std::size_t(n));
}

// Collects n cells from fill, then packs them. Text and blobs are kept only as pointers until
// assemble() copies them, so the bytes that fill hands over must stay valid until this returns.
RowBuffer RowCapture::captureCells(int n, const std::function<void(int, RowCell &)> &fill)
{
    size(n);
    m_cellsIn.resize(std::size_t(n));
    // Starts with the header, 9 bytes per column; text and blob lengths are added as they come.
    std::size_t total = std::size_t(n) * (sizeof(quint64) + 1);
    for (int i = 0; i < n; ++i) {
        RowCell &cell = m_cellsIn[std::size_t(i)];
        // Reset for each row, so that a fill which sets only some members does not pick up the
        // rest from the row before.
        cell = RowCell();
        fill(i, cell);
        m_tags[i] = cell.tag;
        switch (cell.tag) {
        case TagInteger:
            std::memcpy(&m_cells[i], &cell.integer, sizeof cell.integer);
            break;
        case TagReal:
            std::memcpy(&m_cells[i], &cell.real, sizeof cell.real);
            break;
        case TagText:
        case TagBlob:
            m_pointers[i] = cell.bytes;
            m_lengths[i] = cell.length;
            total += cell.length;
            break;
        default:
            // An unknown tag is stored as NULL, with a zero cell in place of the previous row's
            // leftover.
            m_tags[i] = TagNull;
            m_cells[i] = 0;
            break;
        }
    }
    return assemble(n, total);
}

// Expects total to be exactly the header plus all text and blob lengths, as nothing here checks
// the writes against it. Cells and tags are copied last, because text cells get their offsets only
// in the loop.
RowBuffer RowCapture::assemble(int n, std::size_t total)
{
    const std::size_t header = std::size_t(n) * (sizeof(quint64) + 1);
    RowBuffer row{std::unique_ptr<char[]>(new char[total]), total};
    char *base = row.bytes.get();
    std::size_t offset = header;
    for (int i = 0; i < n; ++i) {
        if (m_tags[i] == TagText || m_tags[i] == TagBlob) {
            const quint32 length = m_lengths[i];
            // An empty value may come with a null pointer, which memcpy must not get. Its tag
            // still sets it apart from NULL.
            if (length)
                std::memcpy(base + offset, m_pointers[i], length);
            // With two text columns the header is 18 bytes: "ab" gets offset 18 and length 2, then
            // "xyz" offset 20 and length 3.
            m_cells[i] = quint64(offset) | (quint64(length) << 32);
            offset += length;
        }
    }
    std::memcpy(base, m_cells.data(), std::size_t(n) * sizeof(quint64));
    std::memcpy(base + std::size_t(n) * sizeof(quint64), m_tags.data(), std::size_t(n));
    return row;
}

// ---- KeySet ------------------------------------------------------------------------------------

void KeySet::appendText(const char *bytes, std::size_t length)
{
    m_text.append(bytes, length);
    // Only the ends are kept: keys "ab" and "cde" give 2 and 5, so slot 1 spans bytes 2 to 5.
    m_ends.push_back(quint32(m_text.size()));
}

std::string_view KeySet::text(std::size_t slot) const
{
    const quint32 begin = slot ? m_ends[slot - 1] : 0;
    // The view points into m_text, so appending another key may invalidate it.
    return std::string_view(m_text).substr(begin, m_ends[slot] - begin);
}

// Tries one pass for strictly ascending keys, then sorts and looks for equal neighbours. Keys 1,
// 3, 3 leave the first pass at the second 3 and are found there. An empty or single-key set is
// unique.
bool KeySet::unique() const
{
    // Keys that come in ascending order (a result sorted by its key) are told apart in one pass.
    const std::size_t n = size();
    bool ascending = true;
    for (std::size_t i = 1; i < n && ascending; ++i)
        ascending = m_kind == Kind::Integer ? m_ints[i - 1] < m_ints[i] : text(i - 1) < text(i);
    if (ascending)
        return true;
    if (m_kind == Kind::Integer) {
        // A copy is sorted, because the position of a key in m_ints is its slot.
        std::vector<RowKey> sorted(m_ints);
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    std::vector<std::string_view> sorted;
    sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted.push_back(text(i));
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// ---- RowStore ----------------------------------------------------------------------------------

RowStore::RowStore() = default;

void RowStore::appendStored(RowBuffer buffer, RowKey rowid)
{
    // Taken before the key is appended: the key, the bytes and the order entry must all use this
    // slot.
    const auto slot = quint32(m_keys.size());
    m_wholeBytes += buffer.size;
    m_whole.push_back(std::move(buffer.bytes));
    m_keys.appendInteger(rowid);
    m_order.push_back(slot);
}

// Replaces the contents with keys whose rows the source reads page by page. Keys, order and source
// must be in place before the first page() call, which uses them.
void RowStore::setKeyset(KeySet keys, std::unique_ptr<PageSource> source)
{
    m_keys = std::move(keys);
    m_whole.clear();
    m_order.resize(m_keys.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = quint32(i);
    m_source = std::move(source);
    // Cached pages are found by index alone, so pages of the old keys would be taken for the new
    // ones.
    m_pages.clear();
    // A result that fits the cache is read at once: it then reads as it was at the open, also
    // after the connection has closed, as a copy would. On a server every page is a round trip,
    // which the list's first screen would wait for: only the first page is read at the open
    // (the rows shown first, and the whole of a small result), the others as they are asked for.
    if (m_source->remote && m_keys.size() > 0)
        page(0);
    else if (m_keys.size() <= std::size_t(PageRows) * CachedPages)
        for (std::size_t slot = 0; slot < m_keys.size(); slot += PageRows)
            page(quint32(slot / PageRows));
}

Bookmark RowStore::appendNew()
{
    settle();
    // Only a record set whose keys are its table's row ids takes new rows.
    const auto slot = quint32(m_keys.size());
    // A placeholder until storeWritten() sets the key the table gave; isNew marks the row as not
    // yet stored.
    m_keys.appendInteger(0);
    if (!paged())
        m_whole.emplace_back();
    m_slots[slot].isNew = true;
    m_order.push_back(slot);
    return m_first + slot;
}

// Removes the row from the order but leaves its key and its place in m_whole, so other slots and
// bookmarks stay valid. Erasing row 1 of slots 0, 1, 2 leaves 0, 2: row 1 is now slot 2.
void RowStore::erase(int row)
{
    settle();
    const quint32 slot = m_order[std::size_t(row)];
    m_order.erase(m_order.begin() + row);
    m_slots.erase(slot);
    if (!paged() && m_whole[slot]) {
        m_whole[slot].reset();
    }
}

void RowStore::storeWritten(int row, RowBuffer buffer, RowKey rowid)
{
    settle();
    const quint32 slot = m_order[std::size_t(row)];
    m_keys.setInteger(slot, rowid);
    auto it = m_slots.find(slot);
    if (it != m_slots.end())
        it->second.isNew = false;
    // A row that could not be read back keeps its former bytes, though its key and state are
    // already updated.
    if (!buffer.bytes)
        return;
    // In paged form the bytes go to the slot state, which bytesOf() asks before the page; a cached
    // page may still hold the old row or be replaced.
    if (paged())
        m_slots[slot].written = std::move(buffer.bytes);
    else
        m_whole[slot] = std::move(buffer.bytes);
}

RowKey RowStore::rowid(int row) const
{
    // Zero stands for "no row id" when the keys are text or are not the table's row ids.
    if (m_keys.kind() != KeySet::Kind::Integer || (paged() && !m_source->keysAreRowids))
        return 0;
    needKeys(std::size_t(row) + 1);
    return m_keys.integer(slotOf(row));
}

bool RowStore::isNew(int row) const
{
    const auto it = m_slots.find(slotOf(row));
    return it != m_slots.end() && it->second.isNew;
}

const PendingValues *RowStore::batch(int row) const
{
    const auto it = m_slots.find(slotOf(row));
    return it == m_slots.end() ? nullptr : it->second.batch.get();
}

// Creates the row's batch on first use and returns the same one afterwards. The reference ends
// with dropBatch() or erase() of that row.
PendingValues &RowStore::batchFor(int row, std::size_t columns)
{
    settle();
    Slot &slot = m_slots[m_order[std::size_t(row)]];
    if (!slot.batch) {
        slot.batch = std::make_unique<PendingValues>();
        slot.batch->start(columns);
    }
    return *slot.batch;
}

void RowStore::dropBatch(int row)
{
    const auto it = m_slots.find(slotOf(row));
    if (it != m_slots.end())
        it->second.batch.reset();
}

std::vector<int> RowStore::pendingRows() const
{
    std::vector<int> rows;
    if (m_stream)
        return rows; // a change or a new row reads the whole keyset first
    for (const auto &[slot, state] : m_slots) {
        // A slot may be here only for its written bytes, which leaves nothing to send.
        if (!state.isNew && !state.batch)
            continue;
        // Binary search works because slots are appended in rising order and erasing keeps that
        // order.
        const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot);
        if (it != m_order.end() && *it == slot)
            rows.push_back(int(it - m_order.begin()));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int RowStore::find(Bookmark bookmark) const
{
    // The lower bound is tested first, since the unsigned subtraction would wrap round for a
    // smaller bookmark.
    if (bookmark < m_first || bookmark - m_first >= (m_stream ? std::size_t(count()) : m_keys.size()))
        return -1;
    const auto slot = quint32(bookmark - m_first);
    if (m_stream)
        return int(slot);
    // With m_first 100 and slots 0 and 2 left, bookmark 102 gives row 1, while 101 gives -1.
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot);
    if (it == m_order.end() || *it != slot)
        return -1;
    return int(it - m_order.begin());
}

// Looks in order of freshness: a new row has no stored bytes, then written bytes, then the page or
// the whole copy. The pointer belongs to the store; for a paged row, loading another page can free
// it.
const char *RowStore::bytesOf(quint32 slot) const
{
    const auto it = m_slots.find(slot);
    if (it != m_slots.end()) {
        if (it->second.isNew)
            return nullptr;
        if (it->second.written)
            return it->second.written.get();
    }
    if (paged()) {
        const Page &p = page(slot / PageRows);
        if (paged()) // (the read may have found keys that do not tell rows apart: a copy then)
            return p.rows[slot % PageRows].get();
    }
    return m_whole[slot].get();
}

// A row has vanished when its page was read and its key brought nothing back. New and written rows
// are settled from the slot state, without reading a page.
bool RowStore::vanished(int row) const
{
    if (!paged())
        return false;
    const quint32 slot = slotOf(row);
    const auto it = m_slots.find(slot);
    if (it != m_slots.end() && (it->second.isNew || it->second.written))
        return false;
    const Page &p = page(slot / PageRows);
    // paged() is asked again because page() may have switched to a whole copy and returned a page
    // without rows.
    return paged() && !p.rows[slot % PageRows];
}

// Returns the cached page or reads it, replacing the least recently used one when the cache is
// full. The reference holds only until a later call reuses that place.
const RowStore::Page &RowStore::page(quint32 index) const
{
    static const Page none;
    needKeys((std::size_t(index) + 1) * PageRows);
    if (!paged())
        return none;
    ++m_clock;
    Page *oldest = nullptr;
    for (Page &p : m_pages) {
        if (p.index == index) {
            p.used = m_clock;
            return p;
        }
        if (!oldest || p.used < oldest->used)
            oldest = &p;
    }
    Page *target = oldest;
    if (m_pages.size() < std::size_t(CachedPages)) {
        // Room for the full cache is reserved at once, so adding a page does not move those
        // already handed out by reference.
        m_pages.reserve(std::size_t(CachedPages));
        m_pages.emplace_back();
        target = &m_pages.back();
    }
    // The slot is taken only once the read succeeds: a failed read leaves no half page behind.
    Page fresh;
    if (readPage(fresh, index) && m_stream) {
        // A key that two rows of the result share: the keyset cannot name the rows.
        settle();
        if (!paged())
            return none;
    }
    *target = std::move(fresh);
    // Stamped after the move, which overwrote the whole page including its time of use.
    target->used = m_clock;
    return *target;
}

// Fetches the rows of one page by key and reports whether some key matched more than one row. Keys
// without a match leave a null entry, which vanished() relies on.
bool RowStore::readPage(Page &page, quint32 index) const
{
    const std::size_t first = std::size_t(index) * PageRows;
    const std::size_t end = std::min(first + PageRows, m_keys.size());
    std::vector<quint32> wanted;
    for (std::size_t slot = first; slot < end; ++slot) {
        const auto it = m_slots.find(quint32(slot));
        if (it != m_slots.end() && it->second.isNew)
            continue; // not in the table: nothing to look for
        wanted.push_back(quint32(slot));
    }
    page.index = index;
    page.rows.clear();
    // Full length even for a short last page, so slot % PageRows is a valid index.
    page.rows.resize(std::size_t(PageRows));
    page.bytes = 0;
    bool twice = false;
    m_source->read(m_keys, wanted, [&](std::size_t i, RowBuffer row) {
        // The source numbers rows by their place in wanted: if slot 1 is new, wanted is 0, 2 and i
        // = 1 lands in entry 2.
        auto &target = page.rows[wanted[i] - first];
        if (target) {
            twice = true; // a key that now matches twice keeps its first row
            return;
        }
        page.bytes += row.size;
        target = std::move(row.bytes);
    });
    return twice;
}

QVariant RowStore::value(int row, int column, int columns, FieldKind kind) const
{
    return readCell(bytesOf(slotOf(row)), columns, column, kind);
}

std::size_t RowStore::bytesHeld() const
{
    // Vectors count by capacity, the memory they occupy, rather than by the entries in use.
    std::size_t bytes = m_wholeBytes + m_whole.capacity() * sizeof(void *) + m_keys.bytesHeld()
        + m_order.capacity() * sizeof(quint32);
    for (const Page &p : m_pages)
        bytes += p.bytes + p.rows.capacity() * sizeof(void *);
    return bytes;
}
