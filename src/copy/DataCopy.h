#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

/// Copying a whole data set between a database file and a PostgreSQL server, in either
/// direction: every table of the program's schema, the change log included, each row under its
/// own key (the file's rowid is the server's hv_rowid, or id where that is the table's key) and
/// every value as it is stored (text as text, integers as integers, NULL as NULL, dates as
/// yyyy-MM-dd), the auto-number counters too. The target is written in one transaction and must
/// be new: a file that does not exist yet, a server database without tables. A value the target
/// cannot hold exactly stops the copy before anything is kept, naming its table, row and column.
/// A server that is read is read in one snapshot (one repeatable-read transaction), so that a
/// copy taken while others write holds their changes whole or not at all.
namespace DataCopy {

/// One end of a copy.
struct Place {
    bool server = false;
    QString where; ///< the file's path, or the server's libpq conninfo

    /// "server:<conninfo>" names a server, anything else a file's path.
    static Place parse(const QString &argument);
};

/// The tables a copy carries, in copy order.
QStringList tables();

/// What a copy does with its target.
struct Options {
    /// The target, a server database holding the program's schema, gets the source's rows in
    /// place of its own (a restore): every row of the program's tables deleted and the source's
    /// copied, in the one transaction, without change log entries; the schema stays.
    bool replace = false;
    /// When set (with replace), the copy ends with the change log's entry of a restore of the
    /// whole database from this file, as ChangeLog::recordDatabaseRestore writes it.
    QString restoredFrom;
};

/// Copies from to to; returns the rows copied per table, in copy order (a table the source
/// lacks, such as the change log of a file never opened by the program, is left out). Raises
/// RuntimeError and leaves no target behind (no file, no table on the server) when it fails;
/// a target that was to be replaced then keeps its rows as they were.
QList<std::pair<QString, qint64>> copy(const Place &from, const Place &to, const Options &options = {});

} // namespace DataCopy
