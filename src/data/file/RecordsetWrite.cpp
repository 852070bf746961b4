// Writing a record set's rows back to its table: the INSERT, UPDATE and DELETE it sends.

#include "data/Connection.h"
#include "data/file/FileHandle.h"
#include "data/file/FileRecordset.h"

#include <QStringList>

namespace {

/// The row of rowid as table now holds it, the columns read as the record set reads them.
std::shared_ptr<RowBuffer> storedRow(sqlite3 *db, const QString &select, sqlite3_int64 rowid)
{
    auto now = std::make_shared<RowBuffer>();
    try {
        auto stmt = Engine::prepare(db, select.toUtf8());
        Engine::bindValue(db, stmt.get(), 1, qlonglong(rowid));
        if (Engine::step(db, stmt.get())) {
            RowCapture capture;
            *now = Engine::captureRow(capture, stmt.get(), 0, sqlite3_column_count(stmt.get()));
        }
    } catch (const RuntimeError &) {
    }
    return now;
}

} // namespace

Recordset::Impl::Written FileRecordset::write(RowKey rowid, bool isNew, const PendingValues &changes,
                                                const char *original) const
{
    sqlite3 *db = Engine::liveDb(handle);

    // Convert first: a value that does not fit raises before anything reaches the table.
    QStringList names;
    QVariantList values;
    convertedChanges(changes, names, values);
    sqlite3_int64 newRowid = rowid;
    bool rowidAssigned = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!rowidColumn.isEmpty() && names[i].compare(rowidColumn, Qt::CaseInsensitive) == 0 && !values[i].isNull()) {
            rowidAssigned = true;
            newRowid = values[i].toLongLong();
        }
    }

    QString sql;
    if (isNew) {
        if (names.isEmpty()) {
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
        values.append(qlonglong(rowid));
        // Another program may have changed the row since it was read: then nothing is written.
        QString terms;
        originalTerms(original, terms, values, false);
        sql += terms;
    }

    QStringList select;
    for (const Column &column : columns)
        select.append(quoteIdentifier(column.origin));
    const QString reread = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                               .arg(select.join(u", "), quoteIdentifier(table));

    Written written;
    written.rowid = rowid;
    if (!sql.isEmpty()) {
        auto stmt = Engine::prepare(db, sql.toUtf8());
        Engine::bind(db, stmt.get(), values);
        while (Engine::step(db, stmt.get())) {
        }
        // A row that another connection deleted meanwhile takes no change: that is an error,
        // never a quiet success that drops the values.
        if (!isNew && sqlite3_changes(db) == 0) {
            std::shared_ptr<RowBuffer> now = storedRow(db, reread, rowid);
            if (now->bytes)
                throw RowChangedError(now);
            Engine::raise(ErrRecordDeleted);
        }
        written.rowid = isNew ? sqlite3_last_insert_rowid(db) : (rowidAssigned ? newRowid : rowid);
    }

    // Read the row back as the table now holds it: defaults, auto-numbers, converted values.
    auto stmt = Engine::prepare(db, reread.toUtf8());
    Engine::bindValue(db, stmt.get(), 1, qlonglong(written.rowid));
    if (Engine::step(db, stmt.get())) {
        RowCapture capture;
        written.data = Engine::captureRow(capture, stmt.get(), 0, columnCount());
    }
    return written;
}

void FileRecordset::removeFromTable(RowKey rowid, const char *original) const
{
    sqlite3 *db = Engine::liveDb(handle);
    QString terms;
    QVariantList values{qlonglong(rowid)};
    originalTerms(original, terms, values, false);
    auto stmt = Engine::prepare(
        db, QStringLiteral("DELETE FROM %1 WHERE _rowid_=?%2").arg(quoteIdentifier(table), terms).toUtf8());
    Engine::bind(db, stmt.get(), values);
    while (Engine::step(db, stmt.get())) {
    }
    if (sqlite3_changes(db) == 0) {
        QStringList select;
        for (const Column &column : columns)
            select.append(quoteIdentifier(column.origin));
        std::shared_ptr<RowBuffer> now = storedRow(
            db, QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?").arg(select.join(u", "), quoteIdentifier(table)), rowid);
        if (now->bytes)
            throw RowChangedError(now);
        Engine::raise(ErrRecordDeleted);
    }
}

void FileRecordset::writeBatch(const std::function<void()> &writes) const
{
    sqlite3 *db = Engine::liveDb(handle);
    Engine::run(db, "SAVEPOINT hv_batch");
    try {
        writes();
        Engine::run(db, "RELEASE hv_batch");
    } catch (...) {
        try {
            Engine::run(db, "ROLLBACK TO hv_batch; RELEASE hv_batch");
        } catch (const RuntimeError &) {
        }
        throw;
    }
}
