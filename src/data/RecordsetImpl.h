#pragma once

// Inside the data layer only: the state behind a Recordset, shared by its files (the cursor
// and edit buffer, loading, writing).

#include "data/DatabaseHandle.h"
#include "data/Recordset.h"
#include "data/RowStore.h"

#include <QHash>

#include <functional>

struct Recordset::Impl {
    virtual ~Impl() = default;
    struct Column {
        QString name;
        QString origin; ///< the table column it comes from (updatable sets)
        ColumnType type;
    };
    /// What a write sends back: the row's key and its bytes as the table now holds it.
    struct Written {
        RowKey rowid = 0;
        RowBuffer data;
    };

    std::shared_ptr<DatabaseHandle> handle;
    std::vector<Column> columns;
    QHash<QString, int> byName;
    RowStore rows;
    bool updatable = false;
    QString table;
    QString rowidColumn; ///< the table's own name for its rowid, when it has one

    int cur = -1;
    bool onDeleted = false;
    Bookmark nextBookmark = 1;

    PendingValues edit;
    int prevCur = -1;
    bool prevOnDeleted = false;
    std::vector<RowKey> batchDeletes;

    int count() const { return rows.count(); }
    int columnCount() const { return int(columns.size()); }
    bool hasCurrent() const { return !onDeleted && cur >= 0 && cur < count(); }
    /// The current row's values cannot be read: another connection deleted it since the open.
    bool currentVanished() const { return hasCurrent() && rows.vanished(cur); }
    void startPending(PendingValues &p) const { p.start(columns.size()); }

    /// Sends a row's changes to the table (an INSERT for a new row, an UPDATE otherwise) and
    /// reads the row back. An UPDATE takes effect only while the row still holds original (its
    /// bytes as read, when given): else RowChangedError with the row as it is now.
    /// The engine's: a set that is not open (or not of a table) writes nothing.
    virtual Written write(RowKey rowid, bool isNew, const PendingValues &changes, const char *original) const;
    Written write(int row, const PendingValues &changes) const
    {
        return write(rows.rowid(row), rows.isNew(row), changes, rows.isNew(row) ? nullptr : rows.bytes(row));
    }
    /// Deletes a row from the table; raises "record deleted" when it is gone already, and
    /// RowChangedError when it no longer holds original (when given).
    virtual void removeFromTable(RowKey rowid, const char *original = nullptr) const;
    /// Runs the writes of UpdateBatch all or nothing (a savepoint, or a transaction of its own).
    virtual void writeBatch(const std::function<void()> &writes) const;
    /// The assigned values converted for their columns, one per table column (the last assigned
    /// wins where two shown columns are one table column); raises before anything is written.
    void convertedChanges(const PendingValues &changes, QStringList &names, QVariantList &values) const;
    /// The conditions "the row still holds original" over the shown columns, as
    /// " AND <column> IS ?" terms, with their values.
    void originalTerms(const char *original, QString &terms, QVariantList &values, bool server) const;
    /// The engine that loaded the set; raises ErrObjectClosed once its connection has closed.
    DatabaseHandle &liveHandle() const;
};

/// A write refused because another user changed the row since it was read; carries the row as
/// the table holds it now (empty when it could not be read).
struct RowChangedError : RuntimeError {
    explicit RowChangedError(std::shared_ptr<RowBuffer> now)
        : RuntimeError(ErrRowChanged, describeError(ErrRowChanged)), current(std::move(now)) {}
    std::shared_ptr<RowBuffer> current;
};
