#pragma once

// Inside the data layer only: how a record set keeps its rows. Everything that knows the
// layout of a stored row is here, so another storage can take its place behind Recordset.

#include "Recordset.h"
#include "Value.h"

#include <QVariant>

#include <memory>
#include <vector>

#include <sqlite3.h>

/// The bytes of one row: n 8-byte cells, then n type tags, then the bytes of every text and
/// blob value. A cell holds an integer or a double itself, or the offset (low 32 bits) and the
/// length (high 32 bits) of its bytes. Values become QVariants only when read.
struct RowBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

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

struct StoredRow {
    std::unique_ptr<char[]> data; ///< null for a new row that was never written
    sqlite3_int64 rowid = 0;
    Bookmark bookmark = 0;
    bool isNew = false;                    ///< not in the table yet
    std::unique_ptr<PendingValues> batch;  ///< batch lock: changes waiting for UpdateBatch
};

/// The rows of a record set in their order, each with its bookmark, which grows with the order:
/// loads number the rows in order and new rows are appended.
class RowStore {
public:
    int count() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    StoredRow &at(int row) { return m_rows[std::size_t(row)]; }
    const StoredRow &at(int row) const { return m_rows[std::size_t(row)]; }

    /// Appends a row read from the table.
    void appendStored(RowBuffer buffer, sqlite3_int64 rowid, Bookmark bookmark);
    /// Appends a row that is not in the table yet.
    void appendNew(Bookmark bookmark);
    void erase(int row) { m_rows.erase(m_rows.begin() + row); }
    /// Replaces a row's bytes by what the table now holds (kept as they were when none came back).
    void storeWritten(int row, RowBuffer buffer, sqlite3_int64 rowid);

    /// The row that carries bookmark, -1 when none does.
    int find(Bookmark bookmark) const;
    /// The stored value of one cell, as the column's kind reads it.
    QVariant value(int row, int column, int columns, FieldKind kind) const;
    /// Bytes of row storage held.
    std::size_t bytesHeld() const { return m_bytes + m_rows.capacity() * sizeof(StoredRow); }

private:
    std::vector<StoredRow> m_rows;
    std::size_t m_bytes = 0;
};
