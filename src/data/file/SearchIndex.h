#pragma once

#include "data/DatabaseHandle.h"
#include "data/SearchProgress.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class Connection;
struct sqlite3;

/// The trigram index over the text columns of 员工详细资料 that lets a "contains" search of the
/// query bar skip the scan of every employee. It is a contentless FTS5 table keyed by the
/// employee row's rowid, kept in step by three triggers on 员工详细资料; it uses only what the
/// engine has built in, so any sqlite3 client can open and write the file.
namespace SearchIndex {

/// The FTS5 table.
inline constexpr auto Table = u"员工全文索引";

/// The columns of 员工详细资料 the index holds (its text columns but the long texts), in table order.
QStringList columns();

/// The statements that make the index: the table, then its triggers on 员工详细资料.
QStringList statements();

/// The statements of the index as earlier versions made it (every text column, with positions).
/// A file that holds it is still one of this program's; its first open builds the index anew.
QStringList formerStatements();

/// Whether the file holds the index and each of its triggers exactly as statements() makes them.
bool isPresent(sqlite3 *db);

/// Makes the index when the file lacks it or holds an incomplete one, filled from the employees
/// in the same transaction. A file without 员工详细资料 is left alone. Returns whether the file
/// holds the index afterwards; when making it fails, the transaction rolls back, the file stays
/// as it was and searches scan the table.
bool ensure(sqlite3 *db);

/// ensure's work inside the caller's transaction (a schema upgrade): raises when it fails.
/// Returns false, changing nothing, for a file that cannot hold the index.
bool build(sqlite3 *db);

/// The last rowid of 员工详细资料, after which rows added now come; empty when the engine would
/// not number new rows after the last.
std::optional<qint64> additionsStart(sqlite3 *db);
/// For many rows about to be added in the open transaction, after additionsStart: sets the
/// index's insert trigger aside. False, changing nothing, when the file lacks the index.
bool setAdditionsAside(sqlite3 *db);
/// Indexes the rows of 员工详细资料 after rowid `after` in one statement and puts the insert
/// trigger back, in the same transaction.
void indexAdditions(sqlite3 *db, qint64 after);
/// A condition on the view v员工详细资料 that finds exactly the rows of
/// `column like '%' + typed + '%'`, with its values. It keeps that LIKE and narrows the rows to
/// the index's candidates first: the index folds letter case wider than LIKE does, so its
/// answer is a superset that the LIKE then cuts down. Wildcards typed by the user stay
/// wildcards: every literal stretch of at least three characters between them must occur in
/// the value. Empty when the index cannot narrow the search: a column it does not hold, no
/// stretch of three characters, or a file without the index.
std::optional<IndexedCondition> containsCondition(sqlite3 *db, const QString &column, const QString &typed);
/// The same asked of a connection's engine (none on a server, which scans).
std::optional<IndexedCondition> containsCondition(Connection &connection, const QString &column, const QString &typed);
/// The condition of containsCondition with the index's candidates those of the given FTS5 query:
/// for a query that matches every value holding the typed text (and more), the rows of
/// `column like '%' + typed + '%'`. With numbered (every employee has a number) it leaves out
/// the rows without one, which the engine would otherwise have to sort in.
IndexedCondition candidatesCondition(const QString &column, const QString &typed, const QString &query,
                                     bool numbered = false);
bool isPresent(Connection &connection);

/// The FTS5 query that matches the values holding every trigram of each literal stretch of typed
/// (split at "%" and "_") of at least three characters, or empty when there is none. The index
/// keeps no positions, so this finds a superset of the values holding the stretches.
QString matchQuery(const QString &typed);

} // namespace SearchIndex
