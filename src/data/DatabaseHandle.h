#pragma once

// Inside the data layer and its engines only: what one open connection's engine does. Connection,
// Recordset, RowReader and PreparedStatement talk to an engine through this interface alone; the
// file (data/file) and the server (data/server) each implement it.

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

/// A row's key as both engines give it: the file's rowid, the server's key column.
using RowKey = qint64;

struct RowBuffer;

namespace Engine {
/// Reads the rest of every record set's keyset still being read (on every connection), so that
/// a write or a close finds no read lock held; raises the first failure.
void settleKeysets();
} // namespace Engine

/// A statement prepared once and run many times (PreparedStatement).
struct PreparedRun {
    virtual ~PreparedRun() = default;
    /// Binds params, runs the statement to its end and returns the rows it changed.
    virtual int execute(const QVariantList &params) = 0;
};

/// The rows of one query read once, front to back (RowReader).
struct RowSource {
    virtual ~RowSource() = default;
    std::vector<QString> names;
    std::vector<FieldKind> kinds;
    /// Moves to the next row and captures it; false after the last.
    virtual bool next(RowBuffer &row) = 0;
};

/// One open connection's engine, shared by the connection and its record sets, statements and
/// readers: after close() they see a closed engine instead of a dangling one.
class DatabaseHandle : public std::enable_shared_from_this<DatabaseHandle> {
public:
    DatabaseHandle() = default;
    virtual ~DatabaseHandle() = default;
    DatabaseHandle(const DatabaseHandle &) = delete;
    DatabaseHandle &operator=(const DatabaseHandle &) = delete;

    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool can(EngineFeature feature) const = 0;
    /// The database file's path; empty where the data is not one file.
    virtual QString path() const { return {}; }
    /// The schema version the database records (SchemaVersion; 0 for one made before versions).
    virtual int schemaVersion() = 0;

    /// BeginTrans nesting: a transaction, then savepoints inside it (depth counts them).
    virtual void beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollbackTrans() = 0;
    virtual bool inTransaction() const = 0;

    /// Runs a statement without rows (or, without params, several); returns the rows changed.
    virtual int execute(const QString &sql, const QVariantList &params) = 0;
    /// Prepares sql, which must be exactly one statement.
    virtual std::unique_ptr<PreparedRun> prepare(const QString &sql) = 0;
    /// Starts reading sql's rows, which must be exactly one query.
    virtual std::unique_ptr<RowSource> read(const QString &sql, const QVariantList &params) = 0;
    /// Runs sql for a record set: its keyset, or a copy of its rows where they have no stable key;
    /// returnsRows tells whether it is a query at all (a statement without rows has run).
    virtual std::unique_ptr<Recordset::Impl> loadRecordset(const QString &sql, LockType lock,
                                                           const QVariantList &params, Bookmark firstBookmark,
                                                           bool &returnsRows) = 0;
    /// Sets the note the change log's entries of the following writes carry; returns the one it replaces.
    virtual QString swapLogNote(const QString &note) = 0;
    /// The condition through the engine's search index for a "contains" search, when it has one.
    virtual std::optional<IndexedCondition> indexedContains(const QString & /*column*/, const QString & /*typed*/)
    {
        return std::nullopt;
    }

    /// The condition through the engine's index for a 拼音 search of letters (lower case, no
    /// blanks) on a view column, finding exactly pinyin_match's rows, when it has one.
    virtual std::optional<IndexedCondition> indexedPinyin(const QString & /*column*/, const QString & /*letters*/)
    {
        return std::nullopt;
    }
    /// The employees of the view v员工详细资料 by department name, when the engine keeps them.
    virtual std::optional<DepartmentHeads> keptHeads() { return std::nullopt; }
    /// Whether the view's column sorts by its plain order (and its index) exactly as by pinyin.
    virtual bool plainOrderIsPinyin(const QString & /*column*/) { return false; }
    /// Rows about to be added to 员工详细资料 in bulk inside the open transaction: the engine may
    /// defer its per-row upkeep (the search index) to endBulkAdd, which catches up on the rows
    /// added since. Rows added meanwhile are neither updated nor deleted before endBulkAdd; a
    /// rollback of the transaction ends the bulk phase with everything it did.
    virtual void beginBulkAdd() {}
    virtual void endBulkAdd() {}

    int transactionDepth = 0;

protected:
    /// For a commit or rollback: the depth of the open transaction; raises ErrNoTransaction (and
    /// forgets the nesting) when none is open, by the count or by the engine (engineOpen).
    int openDepth(bool engineOpen)
    {
        if (transactionDepth == 0 || !engineOpen) {
            transactionDepth = 0;
            Engine::raise(ErrNoTransaction);
        }
        return transactionDepth;
    }
};

namespace Engines {
/// Opens the database a connection string names, with the engine it names ("Data Source=" the
/// file, "Server=" a server); password (when given) is the server's for this connection only.
/// Defined above the engines (src/engines), so that this layer names none of them.
std::shared_ptr<DatabaseHandle> open(const QString &connectionString, const QString &password);
/// Whether the engine a connection string names keeps the data in one file (EngineFeature::SingleFile).
bool namesOneFile(const QString &connectionString);
} // namespace Engines
