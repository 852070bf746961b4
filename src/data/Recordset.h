#pragma once

#include "core/Value.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

class Connection;
class DatabaseHandle;
class Recordset;

/// Every kind keeps a copy of the whole result, so each sees the rows as they were at open or
/// requery; a forward-only cursor refuses to move back to an earlier row.
enum class CursorType { ForwardOnly, Keyset, Dynamic, Static };
enum class LockType { ReadOnly, Pessimistic, Optimistic, BatchOptimistic };
enum class EditMode { None, Editing, Adding };

/// AbsolutePosition outside the rows.
enum PositionEnum : int { PosUnknown = -1, PosBOF = -2, PosEOF = -3 };

/// Names a row of one record set for as long as the row is in it; grows with the row order.
using Bookmark = quint64;

/// A column of the current row of a record set.
class Field {
public:
    Field(Recordset *recordset, int index) : m_rs(recordset), m_index(index) {}
    Field(const Field &) = default;
    /// Deleted so that rs[a] = rs2[b] cannot rebind the handle silently: write rs[a] = rs2[b].value().
    Field &operator=(const Field &) = delete;

    QString name() const;
    /// The current row's value; raises "no current record" at BOF or EOF.
    QVariant value() const;
    /// Assigns the current row's value (starts an edit); the conversion happens on Update.
    void setValue(const QVariant &value);
    Field &operator=(const QVariant &value) { setValue(value); return *this; }
    int definedSize() const;
    FieldKind kind() const;
    /// text as this column can hold it: cut to the defined size of a text column (never in the
    /// middle of a character); unchanged for the other kinds.
    QString fitted(const QString &text) const;
    int index() const { return m_index; }

    QString text() const;  ///< value() as text: NULL reads as ""
    qint16 toInt16() const; ///< raises overflow beyond 16 bits
    bool toBool() const;
    bool isNull() const { return value().isNull(); }

private:
    Recordset *m_rs;
    int m_index;
};

/// After a failed Update or a failed step of an edit: drops the change still pending, if any (a
/// new row goes, a changed one reads as stored again). Never throws.
void dropPendingChange(Recordset &rs) noexcept;

/// A client-side copy of a query's whole result with an ADO-like cursor. A SELECT on one
/// table is updatable: Update and Delete reach the table at once (or at UpdateBatch with the
/// batch lock). A SELECT that reads through a view, joins or computes columns is read-only.
class Recordset : public QObject {
    Q_OBJECT
public:
    explicit Recordset(QObject *parent = nullptr);
    ~Recordset() override;

    void open(const QString &sql, Connection &connection, CursorType cursor = CursorType::Dynamic,
              LockType lock = LockType::Pessimistic, const QVariantList &params = {});
    /// Runs the same statement with the same parameters again; the first row becomes current.
    void requery();
    /// Drops the rows; does nothing on a closed record set.
    void close();
    bool isOpen() const { return m_open; }

    // On a closed record set recordCount(), fieldCount(), fieldIndex(), currentRow() and valueAt()
    // answer 0, 0, -1, -1 and NULL (grids may ask at any time); the other members raise ErrObjectClosed.
    bool eof() const;
    bool bof() const;
    bool hasCurrent() const { return m_open && absolutePosition() >= 1; } ///< a row to read or change
    int recordCount() const;

    void moveFirst();
    void moveNext();
    /// Raises ErrIllegalOperation on a forward-only cursor, as do moves by position or bookmark
    /// to an earlier row.
    void movePrevious();
    void moveLast();

    /// 1-based; PosBOF / PosEOF outside the rows.
    int absolutePosition() const;
    void setAbsolutePosition(int position);
    Bookmark bookmark() const;
    void setBookmark(Bookmark mark);

    int fieldCount() const;
    Field field(int index);
    Field field(const QString &name); ///< letter case ignored; raises "item not found"
    Field operator[](int index) { return field(index); }
    Field operator[](const QString &name) { return field(name); }
    /// -1 when there is no such column; letter case ignored.
    int fieldIndex(const QString &name) const;
    QString fieldName(int index) const;
    ColumnType columnType(int index) const;

    void addNew();
    /// Writes the edit; raises "record deleted" when another connection deleted the row meanwhile.
    void update();
    void cancelUpdate();
    /// Deletes the current row; it stays current (fields unreadable, neither EOF nor BOF) until
    /// the next move. Raises "record deleted" when another connection deleted it meanwhile.
    void deleteCurrent();
    void updateBatch();
    EditMode editMode() const { return m_editMode; }
    bool isUpdatable() const;
    LockType lockType() const { return m_lock; }
    CursorType cursorType() const { return m_cursor; }
    const QString &source() const { return m_sql; }

    /// Rows without moving the cursor, for grids: row is 0-based over the visible rows.
    int currentRow() const; ///< -1 at BOF, recordCount() at EOF
    QVariant valueAt(int row, int column) const;
    QString textAt(int row, int column) const { return Value::toText(valueAt(row, column)); }

    /// Bytes of row storage held by this record set (for measurements).
    std::size_t bytesHeld() const;

signals:
    void moveComplete();        ///< the current row changed
    void reset();               ///< opened, requeried or closed: every row may differ
    void rowChanged(int row);   ///< a row's values changed (edit, update)
    /// AddNew is about to append a row at row; recordCount() does not count it yet.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);  ///< AddNew appended a row
    /// Delete or CancelUpdate of a new row is about to remove row; it is still readable.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);   ///< Delete or CancelUpdate of a new row removed a row

public:
    /// The engine's side of a record set (inside the data layer and its engines only).
    struct Impl;

private:
    friend class Field;
    void setFieldValue(int index, const QVariant &value);
    QVariant currentValue(int index) const;
    std::unique_ptr<Impl> d;
    QString m_sql;
    QVariantList m_params;
    LockType m_lock = LockType::ReadOnly;
    CursorType m_cursor = CursorType::Dynamic;
    EditMode m_editMode = EditMode::None;
    bool m_open = false;
};
