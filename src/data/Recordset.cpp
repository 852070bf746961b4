// The record set's cursor and edit buffer: opening and closing, moving, reading fields, and
// the AddNew / field assignment / Update / CancelUpdate / Delete cycle.

#include "data/RecordsetImpl.h"

#include "data/Connection.h"
#include "core/RuntimeError.h"

#include <algorithm>

namespace {

/// A forward-only cursor goes on from the current row, never back to an earlier one.
void checkForward(CursorType cursor, int from, int to)
{
    if (cursor == CursorType::ForwardOnly && to < from)
        Engine::raise(ErrIllegalOperation);
}

} // namespace

Recordset::Recordset(QObject *parent) : QObject(parent) {}

Recordset::~Recordset() = default;

// Loads the rows before changing any member, so a failed query leaves the set closed as it was. A
// statement without rows has already run when returnsRows is tested, and the set stays closed then
// too.
void Recordset::open(const QString &sql, Connection &connection, CursorType cursor, LockType lock,
                     const QVariantList &params)
{
    if (m_open)
        Engine::raise(ErrObjectOpen);
    if (!connection.isOpen())
        Engine::raise(ErrObjectClosed);
    bool returnsRows = false;
    // Bookmark numbers go on from the previous rows (from 1 on the first open, when d is still
    // null), so a bookmark kept from before a reopen can't match a new row.
    auto loaded = connection.handle()->loadRecordset(sql, lock, params, d ? d->nextBookmark : 1, returnsRows);
    if (!returnsRows)
        return;
    d = std::move(loaded);
    m_sql = sql;
    m_params = params;
    m_lock = lock;
    m_cursor = cursor;
    m_editMode = EditMode::None;
    m_open = true;
    emit reset();
    emit moveComplete();
}

// Saves a pending edit first, and a failure there or in the query keeps the old rows. Under
// BatchOptimistic nothing is saved: the edit, the changes waiting for updateBatch and the queued
// deletes all go with the old d.
void Recordset::requery()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_editMode != EditMode::None && m_lock != LockType::BatchOptimistic)
        update();
    bool returnsRows = false;
    auto loaded = d->liveHandle().loadRecordset(m_sql, m_lock, m_params, d->nextBookmark, returnsRows);
    d = std::move(loaded);
    m_editMode = EditMode::None;
    emit reset();
    emit moveComplete();
}

// Drops a pending edit without saving it. An empty Impl takes the old one's place, which frees the
// rows but carries the bookmark count on to the next open.
void Recordset::close()
{
    if (!m_open)
        return;
    const Bookmark next = d->nextBookmark;
    d = std::make_unique<Impl>();
    d->nextBookmark = next;
    m_editMode = EditMode::None;
    m_open = false;
    emit reset();
}

// After deleteCurrent both eof and bof are false, even with no rows left, until onDeleted is
// cleared. Otherwise an empty set is at both ends; with 3 rows, cur runs from -1 (bof) to 3 (eof).
bool Recordset::eof() const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    return !d->onDeleted && (d->rows.empty() || d->cur >= d->count());
}

bool Recordset::bof() const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    return !d->onDeleted && (d->rows.empty() || d->cur < 0);
}

int Recordset::recordCount() const
{
    return m_open ? d->count() : 0;
}

void Recordset::moveFirst()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->rows.empty())
        Engine::raise(ErrNoCurrentRecord);
    // Saving comes before the cursor shifts, so a refused write raises with the cursor still on
    // the edited row. A forward-only cursor may come back here, as no checkForward guards this
    // move.
    update();
    d->cur = 0;
    d->onDeleted = false;
    emit moveComplete();
}

void Recordset::moveLast()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->rows.empty())
        Engine::raise(ErrNoCurrentRecord);
    update();
    d->cur = d->count() - 1;
    d->onDeleted = false;
    emit moveComplete();
}

void Recordset::moveNext()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->onDeleted) {
        // The deleted row's place now holds the row that followed it.
        d->onDeleted = false;
    } else {
        if (eof())
            Engine::raise(ErrNoCurrentRecord);
        update();
        ++d->cur;
    }
    emit moveComplete();
}

void Recordset::movePrevious()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_cursor == CursorType::ForwardOnly)
        Engine::raise(ErrIllegalOperation);
    if (d->onDeleted) {
        d->onDeleted = false;
        // cur holds the row after the deleted one, so the row before it is cur - 1; deleting row 0
        // leads to -1, which is bof.
        d->cur = std::max(d->cur - 1, -1);
    } else {
        if (bof())
            Engine::raise(ErrNoCurrentRecord);
        update();
        d->cur = std::min(d->cur, d->count()) - 1;
    }
    emit moveComplete();
}

int Recordset::absolutePosition() const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->rows.empty() || d->onDeleted)
        return PosUnknown;
    if (d->cur < 0)
        return PosBOF;
    if (d->cur >= d->count())
        return PosEOF;
    return d->cur + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (position < 1 || position > d->count())
        Engine::raise(ErrInvalidArgument);
    checkForward(m_cursor, d->cur, position - 1);
    update();
    d->cur = position - 1;
    d->onDeleted = false;
    emit moveComplete();
}

Bookmark Recordset::bookmark() const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (!d->hasCurrent())
        Engine::raise(ErrNoCurrentRecord);
    return d->rows.bookmark(d->cur);
}

void Recordset::setBookmark(Bookmark mark)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->rows.find(mark) < 0)
        Engine::raise(ErrInvalidArgument);
    checkForward(m_cursor, d->cur, d->rows.find(mark));
    update();
    // The write may not move rows, but look the row up again to be safe.
    const int row = d->rows.find(mark);
    if (row < 0)
        Engine::raise(ErrInvalidArgument);
    d->cur = row;
    d->onDeleted = false;
    emit moveComplete();
}

int Recordset::fieldCount() const
{
    return m_open ? d->columnCount() : 0;
}

Field Recordset::field(int index)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (index < 0 || index >= d->columnCount())
        Engine::raise(ErrItemNotFound);
    return Field(this, index);
}

Field Recordset::field(const QString &name)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    const int index = fieldIndex(name);
    if (index < 0)
        Engine::raise(ErrItemNotFound);
    return Field(this, index);
}

int Recordset::fieldIndex(const QString &name) const
{
    if (!m_open)
        return -1;
    return d->byName.value(name.toLower(), -1);
}

QString Recordset::fieldName(int index) const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (index < 0 || index >= d->columnCount())
        Engine::raise(ErrItemNotFound);
    return d->columns[std::size_t(index)].name;
}

ColumnType Recordset::columnType(int index) const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (index < 0 || index >= d->columnCount())
        Engine::raise(ErrItemNotFound);
    return d->columns[std::size_t(index)].type;
}

bool Recordset::isUpdatable() const
{
    return m_open && d->updatable;
}

int Recordset::currentRow() const
{
    return m_open ? d->cur : -1;
}

// Looks through three layers, newest first: the edit in progress, values waiting for updateBatch,
// then the stored row. With A stored, B in the batch and C just assigned, the current row shows C,
// and B after cancelUpdate. The assigned flags decide, so an assigned null hides a stored value.
// Arguments out of range give an invalid QVariant instead of an error.
QVariant Recordset::valueAt(int row, int column) const
{
    if (!m_open || row < 0 || row >= d->count() || column < 0 || column >= d->columnCount())
        return {};
    const std::size_t c = std::size_t(column);
    if (m_editMode != EditMode::None && row == d->cur && !d->onDeleted && d->edit.assigned[c])
        return d->edit.values[c];
    if (const PendingValues *batch = d->rows.batch(row); batch && batch->assigned[c])
        return batch->values[c];
    return d->rows.value(row, column, d->columnCount(), d->columns[c].type.kind);
}

void Recordset::addNew()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    update();
    // cancelUpdate returns to this place: with 5 rows and cur 2, the new row gets index 5 and
    // cancelling goes back to 2.
    d->prevCur = d->cur;
    d->prevOnDeleted = d->onDeleted;
    const int added = d->count();
    emit rowAboutToBeInserted(added);
    d->nextBookmark = d->rows.appendNew() + 1;
    d->cur = added;
    d->onDeleted = false;
    d->startPending(d->edit);
    m_editMode = EditMode::Adding;
    emit rowInserted(d->cur);
    emit moveComplete();
}

// Saves the pending edit, or does nothing without one. In batch mode the edit only moves into the
// row's batch values; otherwise it is written at once and the row takes on what write returns. If
// write raises anything but RowChangedError, the edit and its mode stay, so the caller can correct
// a value or cancel.
void Recordset::update()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_editMode == EditMode::None)
        return;
    if (m_lock == LockType::BatchOptimistic) {
        // Kept until UpdateBatch; a new row stays new, a changed row remembers its values.
        PendingValues &batch = d->rows.batchFor(d->cur, d->columns.size());
        // Merged column by column: assigning column 1 in one update and column 2 in the next keeps
        // both, and a second value for the same column replaces the first.
        for (std::size_t c = 0; c < d->edit.assigned.size(); ++c) {
            if (d->edit.assigned[c]) {
                batch.values[c] = d->edit.values[c];
                batch.assigned[c] = 1;
            }
        }
    } else {
        Impl::Written written;
        try {
            written = d->write(d->cur, d->edit);
        } catch (const RowChangedError &changed) {
            // The row shows what the other user stored; the edit goes.
            if (changed.current && changed.current->bytes)
                d->rows.storeWritten(d->cur, std::move(*changed.current), d->rows.rowid(d->cur));
            d->edit = {};
            m_editMode = EditMode::None;
            emit rowChanged(d->cur);
            throw RuntimeError(changed.number(), changed.description());
        }
        d->rows.storeWritten(d->cur, std::move(written.data), written.rowid);
    }
    d->edit = {};
    m_editMode = EditMode::None;
    emit rowChanged(d->cur);
}

// Editing only empties the buffer, so values already moved to the batch stay. Adding also erases
// the appended row and restores the cursor and the onDeleted flag that addNew saved.
void Recordset::cancelUpdate()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_editMode == EditMode::Editing) {
        d->edit = {};
        m_editMode = EditMode::None;
        emit rowChanged(d->cur);
    } else if (m_editMode == EditMode::Adding) {
        const int removed = d->cur;
        emit rowAboutToBeRemoved(removed);
        d->rows.erase(removed);
        d->edit = {};
        m_editMode = EditMode::None;
        d->cur = d->prevCur;
        d->onDeleted = d->prevOnDeleted;
        emit rowRemoved(removed);
        emit moveComplete();
    }
}

// Removes the current row from the table, or queues its key in batch mode, and then from memory.
// If the table refuses, the row and any pending edit stay; otherwise the edit is dropped unsaved.
// A new row exists only in memory, so the table isn't touched.
void Recordset::deleteCurrent()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    if (!d->hasCurrent())
        Engine::raise(ErrNoCurrentRecord);
    const int removed = d->cur;
    if (!d->rows.isNew(removed)) {
        if (m_lock == LockType::BatchOptimistic) {
            d->batchDeletes.push_back(d->rows.rowid(removed));
        } else {
            try {
                d->removeFromTable(d->rows.rowid(removed), d->rows.bytes(removed));
            } catch (const RowChangedError &changed) {
                if (changed.current && changed.current->bytes)
                    d->rows.storeWritten(removed, std::move(*changed.current), d->rows.rowid(removed));
                emit rowChanged(removed);
                throw RuntimeError(changed.number(), changed.description());
            }
        }
    }
    d->edit = {};
    m_editMode = EditMode::None;
    emit rowAboutToBeRemoved(removed);
    d->rows.erase(removed);
    // cur stays as it is: deleting row 1 of A, B, C leaves A, C with cur 1 on C, where moveNext
    // stops without a step.
    d->onDeleted = true;
    emit rowRemoved(removed);
}

// Sends what batch mode has collected in one writeBatch call; under other locks it is the same as
// update. If the call raises, the batch values and queued deletes are still there for another try.
void Recordset::updateBatch()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_lock != LockType::BatchOptimistic) {
        update();
        return;
    }
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    update();
    const std::vector<int> pendingRows = d->rows.pendingRows();
    if (pendingRows.empty() && d->batchDeletes.empty())
        return;

    // All or nothing: the rows take their new state only after the savepoint is released.
    std::vector<Impl::Written> results;
    d->writeBatch([&] {
        // Deletes go first, so that a new row can reuse a unique value that a deleted one held.
        for (const RowKey rowid : d->batchDeletes)
            d->removeFromTable(rowid);
        PendingValues none;
        d->startPending(none);
        for (const int i : pendingRows) {
            const PendingValues *batch = d->rows.batch(i);
            // results runs parallel to pendingRows, so results[k] belongs to row pendingRows[k]
            // below. A row with no batch values is written with nothing assigned.
            results.push_back(d->write(i, batch ? *batch : none));
        }
    });
    d->batchDeletes.clear();
    for (std::size_t k = 0; k < pendingRows.size(); ++k) {
        d->rows.storeWritten(pendingRows[k], std::move(results[k].data), results[k].rowid);
        d->rows.dropBatch(pendingRows[k]);
    }
    for (const int i : pendingRows)
        emit rowChanged(i);
}

void Recordset::setFieldValue(int index, const QVariant &value)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (index < 0 || index >= d->columnCount())
        Engine::raise(ErrItemNotFound);
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    if (!d->hasCurrent())
        Engine::raise(ErrNoCurrentRecord);
    // The first assignment opens the buffer; after addNew it is open already. Without this test
    // Adding would turn into Editing, and cancelUpdate would then leave the new row behind.
    if (m_editMode == EditMode::None) {
        d->startPending(d->edit);
        m_editMode = EditMode::Editing;
    }
    d->edit.values[std::size_t(index)] = value;
    d->edit.assigned[std::size_t(index)] = 1;
    emit rowChanged(d->cur);
}

QVariant Recordset::currentValue(int index) const
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (index < 0 || index >= d->columnCount())
        Engine::raise(ErrItemNotFound);
    if (!d->hasCurrent())
        Engine::raise(ErrNoCurrentRecord);
    if (d->currentVanished())
        Engine::raise(ErrRecordDeleted);
    return valueAt(d->cur, index);
}

std::size_t Recordset::bytesHeld() const
{
    return m_open ? d->rows.bytesHeld() : 0;
}

// ---- Field ------------------------------------------------------------------------------------

QString Field::name() const
{
    return m_rs->fieldName(m_index);
}

// A Field holds just the set and a column index, so it reads whichever row is current at the time
// of the call.
QVariant Field::value() const
{
    return m_rs->currentValue(m_index);
}

void Field::setValue(const QVariant &value)
{
    m_rs->setFieldValue(m_index, value);
}

int Field::definedSize() const
{
    return m_rs->columnType(m_index).definedSize;
}

FieldKind Field::kind() const
{
    return m_rs->columnType(m_index).kind;
}

QString Field::fitted(const QString &text) const
{
    const ColumnType type = m_rs->columnType(m_index);
    if (type.kind != FieldKind::Text && type.kind != FieldKind::Memo)
        return text;
    return Value::leftWhole(text, type.definedSize);
}

QString Field::text() const
{
    return Value::toText(value());
}

qint16 Field::toInt16() const
{
    return Value::toInt16(value());
}

bool Field::toBool() const
{
    return Value::toBool(value());
}

void dropPendingChange(Recordset &rs) noexcept
{
    // cancelUpdate raises on a closed set, and an exception leaving a noexcept function ends the
    // program, hence the test and the wrapper.
    skipOnError([&rs] {
        if (rs.isOpen() && rs.editMode() != EditMode::None)
            rs.cancelUpdate();
    });
}

DatabaseHandle &Recordset::Impl::liveHandle() const
{
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    return *handle;
}

// This and the two methods below answer for an Impl with no engine behind it, which has nothing to
// write to.
Recordset::Impl::Written Recordset::Impl::write(RowKey, bool, const PendingValues &, const char *) const
{
    Engine::raise(ErrObjectClosed);
}

void Recordset::Impl::removeFromTable(RowKey, const char *) const
{
    Engine::raise(ErrObjectClosed);
}

void Recordset::Impl::writeBatch(const std::function<void()> &) const
{
    Engine::raise(ErrObjectClosed);
}

// Collects the assigned columns as parallel lists of names and converted values. Columns with the
// same origin make one entry and the later wins: Name set to A in column 0 and B in column 3 gives
// one Name with B, so no column is set twice in a statement.
void Recordset::Impl::convertedChanges(const PendingValues &changes, QStringList &names, QVariantList &values) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (!changes.assigned[std::size_t(i)])
            continue;
        const QVariant value = Value::convertForColumn(changes.values[std::size_t(i)], columns[std::size_t(i)].type);
        const QString &origin = columns[std::size_t(i)].origin;
        const qsizetype already = names.indexOf(origin);
        if (already >= 0) {
            values[already] = value;
        } else {
            names.append(origin);
            values.append(value);
        }
    }
}

// Builds conditions that hold only while the row still has the values read earlier, so a write
// using them matches nothing once someone else changed the row. Name Li and Dept null give, for
// the file, AND Name IS ? AND Dept IS NULL, and values gains Li alone; its order must follow the
// question marks.
void Recordset::Impl::originalTerms(const char *original, QString &terms, QVariantList &values, bool onServer) const
{
    if (!original)
        return;
    QStringList seen;
    for (int i = 0; i < columnCount(); ++i) {
        const QString &origin = columns[std::size_t(i)].origin;
        if (seen.contains(origin, Qt::CaseInsensitive))
            continue;
        seen.append(origin);
        const QVariant value = rawStoredValue(original, columnCount(), i);
        QString name = quoteIdentifier(origin);
        if (onServer)
            name = name.toLower();
        // Null needs its own term: in SQL = with a null is never true, so such a row would not be
        // found on the server.
        if (value.isNull()) {
            terms += QStringLiteral(" AND %1 IS NULL").arg(name);
        } else {
            terms += onServer ? QStringLiteral(" AND %1 = ?").arg(name) : QStringLiteral(" AND %1 IS ?").arg(name);
            values.append(value);
        }
    }
}

