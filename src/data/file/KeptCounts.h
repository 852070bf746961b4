#pragma once

#include "data/Connection.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct sqlite3;

/// Counts the file keeps as rows change, so that the tree, the status panels and the lists read a
/// small table instead of counting every employee, and the short searches of the query bar (one
/// or two characters) that the trigram index cannot serve.
///
/// - 部门人数: the employees of each stored 隶属部门 value ('' for none).
/// - 短词计数: for each of the short-search columns, how many employees hold each character and
///   each pair of characters (ASCII letters folded to lower case, as LIKE folds them).
/// - 姓名短词: the employee numbers whose 姓名 holds each character and each pair, which finds the
///   people of a short name search without reading every row.
///
/// Triggers on 员工详细资料 keep all three, in the statement that changes the row, whoever writes
/// it; they use only what the engine has built in. A value longer than the position table marks
/// the short counts as not kept (the searches then count by reading the rows) until a rebuild.
namespace KeptCounts {

/// The columns whose short searches are counted.
QStringList shortColumns();

/// The statements that make the tables, their triggers and the position table.
QStringList statements();

/// Whether the file holds every object exactly as statements() makes it.
bool isPresent(sqlite3 *db);

/// Makes the objects when the file lacks them (or holds other ones) and fills them from the
/// employees, in one transaction. With verify, also compares the kept counts with a count of the
/// rows and rebuilds them when they disagree. Returns whether the file holds them afterwards; a
/// file that cannot take them (busy, read-only, without 员工详细资料) is left as it was.
bool ensure(sqlite3 *db, bool verify = false);
/// ensure's work inside the caller's transaction (a schema upgrade): raises when it fails.
bool build(sqlite3 *db, bool verify = false);

/// Whether the kept counts agree with the rows (read whole: for the restore's and the schema's checks).
bool agrees(sqlite3 *db);

/// The employees of the view v员工详细资料 by department name, and their total; empty when the
/// file does not keep them.
struct Heads {
    QHash<QString, qint64> byName;
    qint64 total = 0;
};
std::optional<Heads> heads(sqlite3 *db);

/// The condition on the view for `column like '%typed%'` where the longest literal stretch of typed
/// (between the wildcards) is one or two characters: through 姓名短词 for 姓名, the plain LIKE for
/// the other short-search columns (their count is kept), nothing that matches when the count is 0.
std::optional<IndexedCondition> shortCondition(sqlite3 *db, const QString &column, const QString &typed);

/// Inside an open transaction, before rows are added to 员工详细资料 in bulk: the insert trigger
/// set aside (false when the file keeps no counts). countAdditions(db, after, true) then adds what
/// the rows past rowid after bring, in one read of them, and puts the trigger back.
bool setAdditionsAside(sqlite3 *db);
void countAdditions(sqlite3 *db, qint64 after, bool restoreTrigger);

/// Whether every employee number is made of digits and capital ASCII letters, so that the numbers
/// sort by their bytes (and their index) exactly as by pinyin.
bool numbersSortAsPinyin(sqlite3 *db);

/// The rows of "SELECT ... <from>" with the given parameters when the file keeps their count:
/// from is "FROM v员工详细资料" alone or with the WHERE of a shortCondition of typed text without
/// wildcards. Empty otherwise (the caller counts the rows).
std::optional<qint64> countOf(sqlite3 *db, const QByteArray &from, const QVariantList &params);

/// The keys of "SELECT key <from>" with the same parameters, in the same order, from a kept
/// table without reading the employees, and the FROM clause (same parameters) that reads the rows
/// of given keys through each key: from is "FROM v员工详细资料 WHERE" the short name condition of
/// typed text without wildcards, "ORDER BY 员工编号", and key 员工编号. Empty otherwise, or when
/// the kept table may miss someone the view lists.
struct KeptKeyset {
    QByteArray keys;
    QByteArray pageFrom;
};
std::optional<KeptKeyset> keysetOf(sqlite3 *db, const QByteArray &key, const QByteArray &from, const QVariantList &params);

} // namespace KeptCounts
