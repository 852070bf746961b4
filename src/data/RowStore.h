#pragma once

// Inside the data layer only: how a record set keeps its rows. Everything that knows the
// layout of a stored row is here, so another storage can take its place behind Recordset.

#include "DatabaseHandle.h"
#include "Recordset.h"
#include "Value.h"

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

/// The bytes of one row: n 8-byte cells, then n type tags, then the bytes of every text and
/// blob value. A cell holds an integer or a double itself, or the offset (low 32 bits) and the
/// length (high 32 bits) of its bytes. Values become QVariants only when read.
struct RowBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

/// One value of a row's bytes (null bytes: NULL), as a column of that kind reads it.
QVariant storedValue(const char *bytes, int columns, int column, FieldKind kind);

/// Copies the current row of a statement into one block, reusing its scratch space.
class RowCapture {
public:
    /// The columns [first, first + n) of stmt's current row.
    RowBuffer capture(sqlite3_stmt *stmt, int first, int n);

private:
    std::vector<const char *> m_pointers;
    std::vector<quint32> m_lengths;
    std::vector<quint8> m_tags;
    std::vector<quint64> m_cells;
};

/// Values assigned but not yet written: an edit in progress or, with the batch lock, the
/// changes of a row waiting for UpdateBatch.
struct PendingValues {
    std::vector<QVariant> values;
    std::vector<char> assigned;
    void start(std::size_t columns)
    {
        values.assign(columns, QVariant());
        assigned.assign(columns, 0);
    }
};

/// The keys of a result's rows in their order: integers (row ids) or byte strings, all of one kind.
class KeySet {
public:
    enum class Kind { Integer, Text };
    explicit KeySet(Kind kind = Kind::Integer) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    std::size_t size() const { return m_kind == Kind::Integer ? m_ints.size() : m_ends.size(); }
    void appendInteger(sqlite3_int64 key) { m_ints.push_back(key); }
    void appendText(const char *bytes, std::size_t length);
    void setInteger(std::size_t slot, sqlite3_int64 key) { m_ints[slot] = key; }
    sqlite3_int64 integer(std::size_t slot) const { return m_ints[slot]; }
    std::string_view text(std::size_t slot) const;
    /// No key appears twice.
    bool unique() const;
    std::size_t bytesHeld() const
    {
        return m_ints.capacity() * sizeof(sqlite3_int64) + m_text.capacity() + m_ends.capacity() * sizeof(quint32);
    }

private:
    Kind m_kind;
    std::vector<sqlite3_int64> m_ints;
    std::string m_text;
    std::vector<quint32> m_ends;
};

/// Where the rows of a keyset come from: a statement that yields the key first and then the
/// visible columns, for the keys bound to its last PageRows placeholders.
struct PageSource {
    std::shared_ptr<DatabaseHandle> handle;
    QByteArray sql;
    QVariantList params;  ///< the record set's own parameters, bound first
    int columns = 0;      ///< visible columns, after the key
    bool keysAreRowids = false;
};

/// The rows of a record set in their order, each with its bookmark, which grows with the order:
/// loads number the rows in order and new rows are appended.
///
/// Two storages sit behind it. A whole copy holds every row's bytes (results without a stable
/// key). A keyset holds only the rows' keys and reads their values in pages through a bounded
/// cache, as they are asked for; a key that the page read no longer finds is a vanished row.
class RowStore {
public:
    static constexpr int PageRows = 64;
    static constexpr int CachedPages = 16;

    RowStore();
    ~RowStore();
    RowStore(RowStore &&) noexcept;
    RowStore &operator=(RowStore &&) noexcept;

    int count() const { return int(m_order.size()); }
    bool empty() const { return m_order.empty(); }
    bool paged() const { return bool(m_source); }

    /// Whole copy: appends a row read from the table (rowid 0 when not updatable).
    void appendStored(RowBuffer buffer, sqlite3_int64 rowid);
    /// Keyset: the rows are the keys' rows, read from source page by page (at once when they all
    /// fit the cache). A failed read raises.
    void setKeyset(KeySet keys, PageSource source);
    /// Numbers the rows from first on; call once after loading.
    void setFirstBookmark(Bookmark first) { m_first = first; }
    /// Appends a row that is not in the table yet; returns its bookmark.
    Bookmark appendNew();
    void erase(int row);
    /// Replaces a row's bytes by what the table now holds (kept as they were when none came back).
    void storeWritten(int row, RowBuffer buffer, sqlite3_int64 rowid);

    Bookmark bookmark(int row) const { return m_first + m_order[std::size_t(row)]; }
    sqlite3_int64 rowid(int row) const;
    bool isNew(int row) const;
    /// The batch lock's changes waiting for UpdateBatch; null when there are none.
    const PendingValues *batch(int row) const;
    PendingValues &batchFor(int row, std::size_t columns);
    void dropBatch(int row);
    /// The rows that UpdateBatch writes (new or changed), in row order.
    std::vector<int> pendingRows() const;

    /// The row that carries bookmark, -1 when none does.
    int find(Bookmark bookmark) const;
    /// A row of the keyset that the table no longer holds (deleted by another connection since
    /// the open, or no longer passing its filter). Reads its page when needed.
    bool vanished(int row) const;
    /// The stored value of one cell, as the column's kind reads it; NULL for a vanished row.
    /// A page read may raise an engine error.
    QVariant value(int row, int column, int columns, FieldKind kind) const;
    /// Bytes of row storage held.
    std::size_t bytesHeld() const;

private:
    struct Slot;
    struct Page;
    const char *bytesOf(quint32 slot) const;
    const Page &page(quint32 index) const;
    void readPage(Page &page, quint32 index) const;

    std::vector<quint32> m_order;        ///< slots in row order (always ascending)
    KeySet m_keys;                       ///< by slot: the row id, or the keyset's key
    std::vector<std::unique_ptr<char[]>> m_whole; ///< whole copy: bytes by slot
    std::size_t m_wholeBytes = 0;
    std::unordered_map<quint32, Slot> m_slots; ///< new rows, batch changes, rows written since the read
    Bookmark m_first = 1;

    std::unique_ptr<PageSource> m_source;
    mutable Engine::Statement m_pageStmt;
    mutable std::vector<Page> m_pages;
    mutable quint64 m_clock = 0;
    mutable RowCapture m_capture;
};
