#pragma once

// Inside the data layer only: how a record set keeps its rows. Everything that knows the
// layout of a stored row is here, so another storage can take its place behind Recordset.

#include "data/DatabaseHandle.h"
#include "data/Recordset.h"
#include "core/Value.h"

#include <QByteArray>
#include <QVariant>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The bytes of one row: n 8-byte cells, then n type tags, then the bytes of every text and
/// blob value. A cell holds an integer or a double itself, or the offset (low 32 bits) and the
/// length (high 32 bits) of its bytes. Values become QVariants only when read.
struct RowBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

/// One value of a row's bytes (null bytes: NULL), as a column of that kind reads it.
QVariant storedValue(const char *bytes, int columns, int column, FieldKind kind);
/// One value of a row's bytes exactly as the engine gave it: an integer as qlonglong, a real as
/// double, text as QString, a blob as QByteArray, NULL as a null QVariant (for comparing a row
/// with what the table holds now).
QVariant rawStoredValue(const char *bytes, int columns, int column);

/// The type tags of a row's cells.
namespace RowTag {
enum : quint8 { Null, Integer, Real, Text, Blob };
}

/// One cell as an engine other than the file's hands it over for capture.
struct RowCell {
    quint8 tag = RowTag::Null;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr; ///< text or blob bytes, valid until the row is captured
    quint32 length = 0;
    std::string owned;           ///< bytes the filler had to make (decoded blobs)
};

/// Copies the current row of a statement into one block, reusing its scratch space.
class RowCapture {
public:
    /// One row cell by cell, as an engine reads its own results: start(n), one set... per cell,
    /// then finish(n). Text and blob bytes must stay valid until finish.
    void start(int n)
    {
        size(n);
        m_total = std::size_t(n) * (sizeof(quint64) + 1);
    }
    void setNull(int i)
    {
        m_tags[std::size_t(i)] = RowTag::Null;
        m_cells[std::size_t(i)] = 0;
    }
    void setInteger(int i, qint64 v)
    {
        m_tags[std::size_t(i)] = RowTag::Integer;
        std::memcpy(&m_cells[std::size_t(i)], &v, sizeof v);
    }
    void setReal(int i, double v)
    {
        m_tags[std::size_t(i)] = RowTag::Real;
        std::memcpy(&m_cells[std::size_t(i)], &v, sizeof v);
    }
    /// tag: RowTag::Text or RowTag::Blob.
    void setBytes(int i, quint8 tag, const char *bytes, quint32 length)
    {
        m_tags[std::size_t(i)] = tag;
        m_pointers[std::size_t(i)] = bytes;
        m_lengths[std::size_t(i)] = length;
        m_total += length;
    }
    RowBuffer finish(int n) { return assemble(n, m_total); }
    /// n cells, each filled by fill(i, cell).
    RowBuffer captureCells(int n, const std::function<void(int, RowCell &)> &fill);

private:
    /// The scratch space for n cells.
    void size(int n);
    RowBuffer assemble(int n, std::size_t total);
    std::vector<RowCell> m_cellsIn;
    std::vector<const char *> m_pointers;
    std::vector<quint32> m_lengths;
    std::vector<quint8> m_tags;
    std::vector<quint64> m_cells;
    std::size_t m_total = 0;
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
    void appendInteger(RowKey key) { m_ints.push_back(key); }
    void appendText(const char *bytes, std::size_t length);
    void setInteger(std::size_t slot, RowKey key) { m_ints[slot] = key; }
    RowKey integer(std::size_t slot) const { return m_ints[slot]; }
    std::string_view text(std::size_t slot) const;
    /// No key appears twice.
    bool unique() const;
    std::size_t bytesHeld() const
    {
        return m_ints.capacity() * sizeof(RowKey) + m_text.capacity() + m_ends.capacity() * sizeof(quint32);
    }

private:
    Kind m_kind;
    std::vector<RowKey> m_ints;
    std::string m_text;
    std::vector<quint32> m_ends;
};

/// Where the rows of a keyset come from: the engine's statement that gives, for a page of keys,
/// the key first and then the visible columns.
struct PageSource {
    virtual ~PageSource() = default;
    /// Calls found(i, row) for each keys[wanted[i]] whose row the engine still holds (found may
    /// be called twice for one key when a row matched twice). A failed read raises.
    virtual void read(const KeySet &keys, const std::vector<quint32> &wanted,
                      const std::function<void(std::size_t, RowBuffer)> &found) = 0;
    /// The statement's rows whole, for a copy when its keys turn out not to tell them apart.
    virtual std::vector<std::unique_ptr<char[]>> readWhole(std::size_t &bytes) = 0;

    int columns = 0; ///< visible columns, after the key
    bool keysAreRowids = false;
    /// Every page read is a round trip (a server): only the first page is read at the open.
    bool remote = false;
};

/// The rest of a keyset still to be read: the engine's statement stepped as far as the rows
/// asked for so far, and the number of rows the statement gives, counted at the open.
struct KeyStream {
    virtual ~KeyStream() = default;
    enum class Read { More, Done, Untrusted };
    /// Reads keys until keys holds n: More when n are there, Done at the end of the keys,
    /// Untrusted at a NULL key or one of another kind. Raises on an engine error.
    virtual Read read(KeySet &keys, std::size_t n) = 0;
    /// Lets go of the statement and its read lock; read is not called again.
    virtual void stop() = 0;
    virtual bool stopped() const = 0;
    std::size_t total = 0;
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
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int count() const { return int(m_stream ? m_stream->total : m_order.size()); }
    bool empty() const { return count() == 0; }
    bool paged() const { return bool(m_source); }

    /// Whole copy: appends a row read from the table (rowid 0 when not updatable).
    void appendStored(RowBuffer buffer, RowKey rowid);
    /// Keyset: the rows are the keys' rows, read from source page by page (at once when they all
    /// fit the cache). A failed read raises.
    void setKeyset(KeySet keys, std::unique_ptr<PageSource> source);
    /// Keyset whose first keys are read and whose rest comes from rest as rows are asked for, in
    /// idle time, or at once before anything writes to the database or the connection closes
    /// (until then the statement's read lock keeps the result as it was at the open).
    void setKeyset(KeySet firstKeys, std::unique_ptr<KeyStream> rest, std::unique_ptr<PageSource> source);
    /// Numbers the rows from first on; call once after loading.
    void setFirstBookmark(Bookmark first) { m_first = first; }
    /// Appends a row that is not in the table yet; returns its bookmark.
    Bookmark appendNew();
    void erase(int row);
    /// Replaces a row's bytes by what the table now holds (kept as they were when none came back).
    void storeWritten(int row, RowBuffer buffer, RowKey rowid);

    Bookmark bookmark(int row) const { return m_first + slotOf(row); }
    RowKey rowid(int row) const;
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
    /// The row's bytes as last read or written (null for a new or vanished row).
    const char *bytes(int row) const { return bytesOf(slotOf(row)); }

    /// Reads the rest of every keyset still being read, of every connection; raises the first
    /// failure (that record set then raises it for its unread rows).
    static void settleAll();
    /// Reads up to a slice of keys of the keysets still being read; true while some remain.
    static bool readIdleSlice();

private:
    struct Slot {
        bool isNew = false;                   ///< not in the table yet
        std::unique_ptr<PendingValues> batch; ///< batch lock: changes waiting for UpdateBatch
        std::unique_ptr<char[]> written;      ///< keyset: the row as the last write read it back
    };
    struct Page {
        quint32 index = std::numeric_limits<quint32>::max();
        quint64 used = 0;
        std::vector<std::unique_ptr<char[]>> rows; ///< by slot within the page; null: not found
        std::size_t bytes = 0;
    };
    quint32 slotOf(int row) const { return m_stream ? quint32(row) : m_order[std::size_t(row)]; }
    /// Reads keys until the keyset holds at least n of them (all when n exceeds the count).
    void needKeys(std::size_t n) const;
    /// Reads the rest of the keys; the rows then number as the keys do.
    void settle() const;
    /// Ends the reading of keys; untrusted keys (NULL, mixed kinds, shared) make a copy of the rows.
    void finishStream(bool trusted) const;
    void copyWhole() const;
    const char *bytesOf(quint32 slot) const;
    const Page &page(quint32 index) const;
    /// Fills page; true when a key matched more than one row.
    bool readPage(Page &page, quint32 index) const;

    mutable std::vector<quint32> m_order; ///< wanted in row order (always ascending); while keys stream: none
    mutable KeySet m_keys;                      ///< by slot: the row id, or the keyset's key
    mutable std::vector<std::unique_ptr<char[]>> m_whole; ///< whole copy: bytes by slot
    mutable std::size_t m_wholeBytes = 0;
    std::unordered_map<quint32, Slot> m_slots; ///< new rows, batch changes, rows written since the read
    Bookmark m_first = 1;

    mutable std::unique_ptr<PageSource> m_source;
    mutable std::unique_ptr<KeyStream> m_stream; ///< keys not read yet (none once read)
    mutable std::unique_ptr<RuntimeError> m_streamError; ///< why the keys stopped coming
    mutable std::vector<Page> m_pages;
    mutable quint64 m_clock = 0;
};
