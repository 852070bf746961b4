#pragma once

// Inside the data layer only: the pieces ServerSchema::statements() puts together.

#include "data/Connection.h"
#include "data/Schema.h"

#include <QStringList>

#include <optional>

typedef struct pg_conn PGconn;

namespace ServerSchema {

/// The collations, operators and SQLite-compatible functions.
QStringList functionStatements();

/// The change log: its table, indexes, event sequence and functions.
QStringList changeLogStatements();
/// The change log's triggers on the followed tables among tables.
QStringList triggerStatements(const QList<Schema::Table> &tables);

/// The tables the change log follows: Schema::tables() and the photo table.
QList<Schema::Table> loggedTables();
/// The change log's trigger on the photo table alone.
QStringList photoTriggerStatements();
/// What the upgrade step that adds the photo table does: the table and its change log trigger.
QStringList photoStepStatements();

/// The pinyin readings table and pinyin_match().
QStringList pinyinStatements();
/// Fills the readings table.
void loadPinyinReadings(PGconn *conn);
/// Replaces the readings and surname tables' rows with the program's own.
void refillPinyinReadings(PGconn *conn);

/// The trigram indexes of the short text columns and the pinyin keys of the name columns with
/// the trigger that keeps them (after pinyinStatements, whose functions they use).
QStringList searchStatements();
/// The columns whose pinyin keys are kept.
QStringList pinyinKeyColumns();
/// The one- and two-letter pieces of the pinyin keys with the trigger that keeps them (after
/// searchStatements) and hv_pinyin_pieces_rebuild().
QStringList pieceStatements();
/// The condition on the view for pinyin_match(column, letters) of one or two letters through
/// the pieces' index, the same rows as the match.
std::optional<IndexedCondition> piecesCondition(const QString &column, const QString &letters);

/// The kept head counts (hv_dept_heads, its triggers and functions) and the short-search indexes
/// (after functionStatements).
QStringList keptStatements();
/// The condition on the view for `column like '%typed%'` through the short-search index, where
/// the longest piece of typed between the wildcards is one or two characters.
std::optional<IndexedCondition> shortCondition(const QString &column, const QString &typed);
/// Compares the kept head counts with a count of the rows, and makes them anew when they
/// disagree; returns whether they agreed.
bool verifyKept(PGconn *conn);

/// The server's name of a column or table: unquoted, so the server folds it.
QString serverName(const QString &name);

/// The server's type of the values of a column the file declares as declared (its key and
/// default aside): smallint for SMALLINT and BIT, bigint for INTEGER, date, varchar(n), text.
QString valueType(const QString &declared);

/// The column that keys a row of table on the server (hv_rowid, or id for the tables that
/// have SQLite's INTEGER PRIMARY KEY).
QString rowKey(const Schema::Table &table);

} // namespace ServerSchema
