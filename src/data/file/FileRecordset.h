#pragma once

// Inside the file engine only: a record set of the file, its rows read through a keyset and
// written back with the INSERT, UPDATE and DELETE it sends.

#include "data/RecordsetImpl.h"

struct FileRecordset : Recordset::Impl {
    static std::unique_ptr<Recordset::Impl> load(const std::shared_ptr<DatabaseHandle> &handle, const QString &sql,
                                                 LockType lock, const QVariantList &params, Bookmark firstBookmark,
                                                 bool &returnsRows);
    Written write(RowKey rowid, bool isNew, const PendingValues &changes, const char *original) const override;
    void removeFromTable(RowKey rowid, const char *original = nullptr) const override;
    void writeBatch(const std::function<void()> &writes) const override;
};
