#pragma once

// Inside the server engine only: one open connection to a database server.

#include "data/DatabaseHandle.h"

#include <memory>

class PgSession;

class ServerHandle : public DatabaseHandle {
public:
    explicit ServerHandle(std::unique_ptr<PgSession> session);
    ~ServerHandle() override;

    /// Connects to the server a connection string names ("Server=<conninfo>;"), whose database
    /// must hold the program's tables.
    static std::shared_ptr<DatabaseHandle> open(const QString &connectionString, const QString &password);
    /// The session of a server engine; null for another engine and once closed.
    static PgSession *sessionOf(const DatabaseHandle *handle);

    bool isOpen() const override { return bool(m_session); }
    void close() override;
    bool can(EngineFeature feature) const override;
    int schemaVersion() override;
    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    bool inTransaction() const override;
    int execute(const QString &sql, const QVariantList &params) override;
    std::unique_ptr<PreparedRun> prepare(const QString &sql) override;
    std::unique_ptr<RowSource> read(const QString &sql, const QVariantList &params) override;
    std::unique_ptr<Recordset::Impl> loadRecordset(const QString &sql, LockType lock, const QVariantList &params,
                                                   Bookmark firstBookmark, bool &returnsRows) override;
    QString swapLogNote(const QString &note) override;
    std::optional<IndexedCondition> indexedPinyin(const QString &column, const QString &letters) override;
    std::optional<IndexedCondition> indexedContains(const QString &column, const QString &typed) override;
    std::optional<DepartmentHeads> keptHeads() override;

private:
    /// The session of an open connection; raises ErrObjectClosed once it has closed.
    PgSession &live() const;
    std::unique_ptr<PgSession> m_session;
    bool m_pinyinKeys = false; ///< the database keeps the pinyin keys (made since they exist)
    bool m_kept = false;       ///< it keeps the head counts and the short-search indexes
    bool m_pinyinPieces = false; ///< it keeps the one- and two-letter pieces of the pinyin keys
};
