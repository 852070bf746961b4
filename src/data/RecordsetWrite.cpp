// Writing a record set's rows back to its table: the INSERT, UPDATE and DELETE it sends.

#include "Connection.h"
#include "RecordsetImpl.h"

#include <QStringList>

// Builds one INSERT or UPDATE from the assigned columns, runs it, then reads the row back under
// its final key. With nothing assigned on an existing row, no statement is sent and the call is
// only a fresh read. If that read finds no row, data stays empty.
Recordset::Impl::Written Recordset::Impl::write(sqlite3_int64 rowid, bool isNew, const PendingValues &changes) const
{
    sqlite3 *db = Engine::liveDb(handle);

    // Convert first: a value that does not fit raises before anything reaches the table.
    QStringList names;
    QVariantList values;
    sqlite3_int64 newRowid = rowid;
    bool rowidAssigned = false;
    for (int i = 0; i < columnCount(); ++i) {
        if (!changes.assigned[std::size_t(i)])
            continue;
        const QVariant value = Value::convertForColumn(changes.values[std::size_t(i)], columns[std::size_t(i)].type);
        const QString &origin = columns[std::size_t(i)].origin;
        // Two shown columns may share one table column: with a, a AS b both assigned, b's value
        // replaces a's in place, so names and values stay parallel and the statement names the
        // column once.
        const qsizetype already = names.indexOf(origin);
        if (already >= 0) {
            values[already] = value;
        } else {
            names.append(origin);
            values.append(value);
        }
        // Assigning the key column moves the row: after setting it from 5 to 9, the row must be
        // read back under 9.
        if (!rowidColumn.isEmpty() && origin.compare(rowidColumn, Qt::CaseInsensitive) == 0 && !value.isNull()) {
            rowidAssigned = true;
            newRowid = value.toLongLong();
        }
    }

    QString sql;
    if (isNew) {
        if (names.isEmpty()) {
            // SQLite accepts no empty column list, so a new row without assigned values needs this
            // form.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table));
        } else {
            QStringList quoted, marks;
            for (const QString &name : std::as_const(names)) {
                quoted.append(quoteIdentifier(name));
                marks.append(QStringLiteral("?"));
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoteIdentifier(table), quoted.join(u", "), marks.join(u", "));
        }
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString &name : std::as_const(names))
            sets.append(quoteIdentifier(name) + QStringLiteral("=?"));
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?").arg(quoteIdentifier(table), sets.join(u", "));
        // Bound last to match the final placeholder, and with the old key, under which the table
        // still holds the row.
        values.append(qlonglong(rowid));
    }

    Written written;
    written.rowid = rowid;
    if (!sql.isEmpty()) {
        auto stmt = Engine::prepare(db, sql.toUtf8());
        Engine::bind(db, stmt.get(), values);
        while (Engine::step(db, stmt.get())) {
        }
        // A row that another connection deleted meanwhile takes no change: that is an error,
        // never a quiet success that drops the values.
        if (!isNew && sqlite3_changes(db) == 0)
            Engine::raise(ErrRecordDeleted);
        // An INSERT may have its key chosen by the table, so the connection is asked for it,
        // before any other insert can replace the answer.
        written.rowid = isNew ? sqlite3_last_insert_rowid(db) : (rowidAssigned ? newRowid : rowid);
    }

    // Read the row back as the table now holds it: defaults, auto-numbers, converted values.
    QStringList select;
    // Selected in the order of columns, so that cell i of the captured row belongs to column i.
    for (const Column &column : columns)
        select.append(quoteIdentifier(column.origin));
    const QString reread = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                               .arg(select.join(u", "), quoteIdentifier(table));
    auto stmt = Engine::prepare(db, reread.toUtf8());
    Engine::bindValue(db, stmt.get(), 1, qlonglong(written.rowid));
    if (Engine::step(db, stmt.get())) {
        RowCapture capture;
        // Starts at column 0, as this SELECT has no hidden key in front, unlike the updatable one
        // at the open.
        written.data = capture.capture(stmt.get(), 0, columnCount());
    }
    return written;
}

// Success is judged by the count of changed rows: a DELETE that matches no key is no error to
// SQLite, so zero is raised as a deleted record.
void Recordset::Impl::removeFromTable(sqlite3_int64 rowid) const
{
    sqlite3 *db = Engine::liveDb(handle);
    auto stmt = Engine::prepare(db, QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quoteIdentifier(table)).toUtf8());
    Engine::bindValue(db, stmt.get(), 1, qlonglong(rowid));
    while (Engine::step(db, stmt.get())) {
    }
    if (sqlite3_changes(db) == 0)
        Engine::raise(ErrRecordDeleted);
}
