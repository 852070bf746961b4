#pragma once

// Inside the file engine only: the SQLite handle of one open connection and the statement
// helpers every part of the engine uses.

#include "data/DatabaseHandle.h"
#include "data/RowStore.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

#include <sqlite3.h>

/// The file's engine: owns the sqlite3 handle of one open connection.
class FileHandle : public DatabaseHandle {
public:
    explicit FileHandle(sqlite3 *db, QString path = {}) : m_db(db), m_path(std::move(path)) {}
    ~FileHandle() override;

    /// Opens the file a connection string names ("Data Source=<path>;"); raises when it is
    /// missing, is not a database of the program, or cannot be written.
    static std::shared_ptr<DatabaseHandle> open(const QString &connectionString);
    /// The file engine of handle; raises ErrIllegalOperation for another engine, ErrObjectClosed once closed.
    static sqlite3 *dbOf(const DatabaseHandle *handle);

    sqlite3 *db() const { return m_db; }

    bool isOpen() const override { return m_db; }
    void close() override;
    bool can(EngineFeature feature) const override;
    QString path() const override { return m_path; }
    int schemaVersion() override;
    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    bool inTransaction() const override;
    void beginBulkAdd() override;
    void endBulkAdd() override;
    int execute(const QString &sql, const QVariantList &params) override;
    std::unique_ptr<PreparedRun> prepare(const QString &sql) override;
    std::unique_ptr<RowSource> read(const QString &sql, const QVariantList &params) override;
    std::unique_ptr<Recordset::Impl> loadRecordset(const QString &sql, LockType lock, const QVariantList &params,
                                                   Bookmark firstBookmark, bool &returnsRows) override;
    QString swapLogNote(const QString &note) override;
    std::optional<IndexedCondition> indexedContains(const QString &column, const QString &typed) override;
    std::optional<DepartmentHeads> keptHeads() override;
    bool plainOrderIsPinyin(const QString &column) override;

private:
    sqlite3 *m_db;
    QString m_path;
    /// During a bulk add: the transaction depth it began at and the last rowid indexed before it.
    int m_bulkDepth = 0;
    std::optional<qint64> m_bulkAfter;
    bool m_indexAside = false; ///< the search index's insert trigger set aside
    bool m_keptAside = false;  ///< the kept counts' insert trigger set aside
};

namespace Engine {

struct StatementFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Raises the engine's last error on db: number ErrEngineBase + extended code, described in Chinese
/// (the engine's own message where the layer does not know the error).
[[noreturn]] void raiseEngine(sqlite3 *db);
[[noreturn]] void raiseEngine(sqlite3 *db, int rc);

/// The engine handle of an open file connection; raises ErrObjectClosed once it has closed.
inline sqlite3 *liveDb(const std::shared_ptr<DatabaseHandle> &handle) { return FileHandle::dbOf(handle.get()); }

/// Prepares the first statement of sql; *tail (when given) receives the byte offset of the rest.
Statement prepare(sqlite3 *db, const QByteArray &sql, int *tail = nullptr);
/// Whether the text holds a statement: one that prepares, or one the engine refuses (it would
/// never run either way); blanks and comments hold none.
bool holdsStatement(sqlite3 *db, const QByteArray &sql);
/// Prepares sql, which must be exactly one statement: raises ErrInvalidArgument with noneText
/// when it holds none and with moreText when another statement follows.
Statement prepareOne(sqlite3 *db, const QByteArray &sql, const QString &noneText, const QString &moreText);
/// Binds params to the "?" placeholders of stmt; their counts must agree.
void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params);
void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value);
/// Steps once: true for a row, false when done; raises on an engine error.
bool step(sqlite3 *db, sqlite3_stmt *stmt);
/// Runs a statement without parameters or rows (PRAGMA, SAVEPOINT, ...).
void run(sqlite3 *db, const char *sql);
/// The columns [first, first + n) of stmt's current row, captured into one block.
RowBuffer captureRow(RowCapture &capture, sqlite3_stmt *stmt, int first, int n);

} // namespace Engine
