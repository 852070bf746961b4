#pragma once

// Inside the server engine only: a record set of a database server.

#include "data/RecordsetImpl.h"

struct ServerRecordset : Recordset::Impl {
    static std::unique_ptr<Recordset::Impl> load(const std::shared_ptr<DatabaseHandle> &handle, const QString &sql,
                                                 LockType lock, const QVariantList &params, Bookmark firstBookmark,
                                                 bool &returnsRows);
    Written write(RowKey key, bool isNew, const PendingValues &changes, const char *original) const override;
    void removeFromTable(RowKey key, const char *original = nullptr) const override;
    void writeBatch(const std::function<void()> &writes) const override;

    QString serverKey;              ///< the table's key column
    std::vector<int> resultColumns; ///< the statement's columns shown, by position
};
