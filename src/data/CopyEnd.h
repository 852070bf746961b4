#pragma once

// One end of a copy between engines (DataCopy): an engine's reader and writer of whole tables,
// with the exact value each cell holds, so that a copy keeps every value or refuses it.

#include "core/RuntimeError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

/// A stored value as either end holds it.
struct Cell {
    enum Type { Null, Integer, Real, Text, Blob } type = Null;
    qint64 integer = 0;
    QByteArray bytes; ///< text (UTF-8), blob, or a real number's digits
};

/// What a target column takes.
struct Column {
    QString name;      ///< as this end names it
    QString shown;     ///< as the program names it, in messages
    enum Kind { Any, Integer, Text, Date, Json, Bytes } kind = Any; ///< Json: a value of any kind, as a JSON scalar
    int width = 0;     ///< most characters of a text; 0: no limit
    qint64 min = std::numeric_limits<qint64>::min();
    qint64 max = std::numeric_limits<qint64>::max();
    QString typeName;  ///< as the messages show it
};

/// A table at one end: its columns but the key, and whether it has a key column of its own
/// that carries the row number (the file's INTEGER PRIMARY KEY, the server's id).
struct Layout {
    QList<Column> columns;
    QString key;     ///< the server's key column (hv_rowid or id); empty in a file
    QStringList identities; ///< the server's auto-numbered columns, the key among them
    bool keyIsColumn = false;
};

using RowSink = std::function<void(qint64 row, const QList<Cell> &cells)>;


/// Raises unless column can hold cell exactly, naming the table, the row and the column.
void checkCell(const QString &table, qint64 row, const Column &column, const Cell &cell);
[[noreturn]] void refuseCell(ErrorNumber number, const QString &table, qint64 row, const QString &column, const QString &why);

class CopyEnd {
public:
    virtual ~CopyEnd() = default;
    /// The table's layout at this end; none when the end lacks the table.
    virtual std::optional<Layout> layout(const QString &table) = 0;
    /// Calls sink with every row of the table, in key order.
    virtual void read(const QString &table, const Layout &layout, const RowSink &sink) = 0;
    /// The auto-number the table has reached, where it keeps one.
    virtual std::optional<qint64> counter(const QString &table, const Layout &layout) = 0;
    /// Writes the rows rows() gives; returns how many.
    virtual qint64 write(const QString &table, const Layout &layout, const std::function<void(const RowSink &)> &rows) = 0;
    /// New rows continue after the copied ones (and after counter, when given).
    virtual void setCounter(const QString &table, const Layout &layout, std::optional<qint64> counter) = 0;
    /// The restore of file becomes the newest entry of the target's change log.
    virtual void logRestore(const QString &file) = 0;
    virtual void commit() = 0;
    /// Whether the end names columns as the program does (messages name them so).
    virtual bool namesAsProgram() const = 0;
};

namespace CopyEnds {
/// Opens the data at where (a file, or on server the conninfo) to read it as one snapshot.
std::unique_ptr<CopyEnd> openToRead(bool server, const QString &where);
/// Makes the program's schema without rows at a new target, in a transaction left open.
std::unique_ptr<CopyEnd> create(bool server, const QString &where, const QStringList &tables);
/// Opens a server's data to replace all of it, in a transaction left open.
std::unique_ptr<CopyEnd> openToReplace(const QString &where, const QStringList &tables);
} // namespace CopyEnds
