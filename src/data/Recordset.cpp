#include "Recordset.h"

#include "Connection.h"
#include "DatabaseHandle.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// ---- compact row storage -------------------------------------------------------------------
//
// One heap block per row: n 8-byte cells, then n type tags, then the bytes of every text and
// blob value. A cell holds an integer or a double itself, or the offset (low 32 bits) and the
// length (high 32 bits) of its bytes. Values become QVariants only when read.

enum Tag : quint8 { TagNull, TagInteger, TagReal, TagText, TagBlob };

struct RowBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

/// Copies the current row of stmt, columns [first, first + n), into one block.
class RowCapture {
public:
    RowBuffer capture(sqlite3_stmt *stmt, int first, int n)
    {
        m_pointers.resize(std::size_t(n));
        m_lengths.resize(std::size_t(n));
        m_tags.resize(std::size_t(n));
        m_cells.resize(std::size_t(n));
        const std::size_t header = std::size_t(n) * (sizeof(quint64) + 1);
        std::size_t total = header;
        for (int i = 0; i < n; ++i) {
            const int col = first + i;
            switch (sqlite3_column_type(stmt, col)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
                m_tags[i] = TagInteger;
                std::memcpy(&m_cells[i], &v, sizeof v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, col);
                m_tags[i] = TagReal;
                std::memcpy(&m_cells[i], &v, sizeof v);
                break;
            }
            case SQLITE_TEXT:
                m_tags[i] = TagText;
                m_pointers[i] = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
                m_lengths[i] = quint32(sqlite3_column_bytes(stmt, col));
                total += m_lengths[i];
                break;
            case SQLITE_BLOB:
                m_tags[i] = TagBlob;
                m_pointers[i] = static_cast<const char *>(sqlite3_column_blob(stmt, col));
                m_lengths[i] = quint32(sqlite3_column_bytes(stmt, col));
                total += m_lengths[i];
                break;
            default:
                m_tags[i] = TagNull;
                m_cells[i] = 0;
                break;
            }
        }
        RowBuffer row{std::unique_ptr<char[]>(new char[total]), total};
        char *base = row.bytes.get();
        std::size_t offset = header;
        for (int i = 0; i < n; ++i) {
            if (m_tags[i] == TagText || m_tags[i] == TagBlob) {
                const quint32 length = m_lengths[i];
                if (length)
                    std::memcpy(base + offset, m_pointers[i], length);
                m_cells[i] = quint64(offset) | (quint64(length) << 32);
                offset += length;
            }
        }
        std::memcpy(base, m_cells.data(), std::size_t(n) * sizeof(quint64));
        std::memcpy(base + std::size_t(n) * sizeof(quint64), m_tags.data(), std::size_t(n));
        return row;
    }

private:
    std::vector<const char *> m_pointers;
    std::vector<quint32> m_lengths;
    std::vector<quint8> m_tags;
    std::vector<quint64> m_cells;
};

/// Fast path for the stored date form yyyy-MM-dd.
QDate isoDate(const char *p, quint32 length)
{
    if (length != 10 || p[4] != '-' || p[7] != '-')
        return {};
    auto digits = [p](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

QVariant readCell(const char *base, int n, int column, FieldKind kind)
{
    if (!base)
        return {};
    quint64 cell;
    std::memcpy(&cell, base + std::size_t(column) * sizeof(quint64), sizeof cell);
    const quint8 tag = quint8(base[std::size_t(n) * sizeof(quint64) + std::size_t(column)]);
    switch (tag) {
    case TagInteger: {
        qint64 v;
        std::memcpy(&v, &cell, sizeof v);
        if (kind == FieldKind::YesNo)
            return v != 0;
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        return qlonglong(v);
    }
    case TagReal: {
        double v;
        std::memcpy(&v, &cell, sizeof v);
        return v;
    }
    case TagText: {
        const char *p = base + quint32(cell);
        const quint32 length = quint32(cell >> 32);
        if (kind == FieldKind::Date) {
            const QDate date = isoDate(p, length);
            if (date.isValid())
                return date;
        }
        return QString::fromUtf8(p, qsizetype(length));
    }
    case TagBlob:
        return QByteArray(base + quint32(cell), qsizetype(cell >> 32));
    default:
        return {};
    }
}

// ---- reading the statement text --------------------------------------------------------------

struct SqlShape {
    qsizetype afterSelect = -1; ///< byte offset just after a leading SELECT keyword, or -1
    bool combines = false;      ///< DISTINCT, GROUP BY, set operations or window functions
};

/// Looks at the keywords of a statement outside literals, quoted names and comments.
SqlShape shapeOf(const QByteArray &sql)
{
    SqlShape shape;
    const char *s = sql.constData();
    const qsizetype n = sql.size();
    qsizetype i = 0;
    bool firstWord = true;
    auto isWordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
            || (static_cast<unsigned char>(c) & 0x80);
    };
    while (i < n) {
        const char c = s[i];
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            i += 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            firstWord = false;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            const QByteArray word = QByteArray(s + start, i - start).toUpper();
            if (firstWord && word == "SELECT")
                shape.afterSelect = i;
            if (word == "DISTINCT" || word == "GROUP" || word == "UNION" || word == "INTERSECT" || word == "EXCEPT"
                || word == "OVER" || word == "WINDOW")
                shape.combines = true;
            firstWord = false;
        } else {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                firstWord = false;
            ++i;
        }
    }
    return shape;
}

struct ReadLog {
    QSet<QString> tables;
    bool throughView = false;
};

int logReads(void *context, int action, const char *table, const char *, const char *, const char *inner)
{
    auto *log = static_cast<ReadLog *>(context);
    if (action == SQLITE_READ && table) {
        if (inner && *inner)
            log->throughView = true;
        if (std::strncmp(table, "sqlite_", 7) != 0)
            log->tables.insert(QString::fromUtf8(table));
    }
    return SQLITE_OK;
}

/// Writes left before the one the test seam makes fail (0: none fails).
int s_writesBeforeFailure = 0;

/// Counts a row write down to the one the test seam makes fail.
void countWrite()
{
    if (s_writesBeforeFailure > 0 && --s_writesBeforeFailure == 0)
        throw RuntimeError(ErrEngineBase + SQLITE_IOERR_WRITE, QStringLiteral("磁盘读写错误。"));
}

sqlite3 *liveDb(const std::shared_ptr<DatabaseHandle> &handle)
{
    if (!handle || !handle->db())
        Engine::raise(ErrObjectClosed);
    return handle->db();
}

} // namespace

// ---- the record set's state ------------------------------------------------------------------

struct Recordset::Impl {
    struct Column {
        QString name;
        QString origin; ///< the table column it comes from (updatable sets)
        ColumnType type;
    };
    /// Values assigned but not yet written: an edit in progress or, with the batch lock, the
    /// changes of a row waiting for UpdateBatch.
    struct Pending {
        std::vector<QVariant> values;
        std::vector<char> assigned;
        bool any() const { return std::find(assigned.begin(), assigned.end(), 1) != assigned.end(); }
    };
    struct Row {
        std::unique_ptr<char[]> data; ///< null for a new row that was never written
        sqlite3_int64 rowid = 0;
        Bookmark serial = 0;
        bool isNew = false;                 ///< not in the table yet
        std::unique_ptr<Pending> batch;     ///< batch lock: changes waiting for UpdateBatch
    };
    struct Written {
        sqlite3_int64 rowid = 0;
        RowBuffer data;
    };

    std::shared_ptr<DatabaseHandle> handle;
    std::vector<Column> columns;
    QHash<QString, int> byName;
    std::vector<Row> rows;
    bool updatable = false;
    QString table;
    QString rowidColumn; ///< the table's own name for its rowid, when it has one
    std::size_t bytesHeld = 0;

    int cur = -1;
    bool onDeleted = false;
    Bookmark nextSerial = 1;

    Pending edit;
    int prevCur = -1;
    bool prevOnDeleted = false;
    std::vector<sqlite3_int64> batchDeletes;

    int count() const { return int(rows.size()); }
    int columnCount() const { return int(columns.size()); }
    bool hasCurrent() const { return !onDeleted && cur >= 0 && cur < count(); }

    void startPending(Pending &p) const
    {
        p.values.assign(columns.size(), QVariant());
        p.assigned.assign(columns.size(), 0);
    }

    static std::unique_ptr<Impl> load(const std::shared_ptr<DatabaseHandle> &handle, const QString &sql,
                                      LockType lock, const QVariantList &params, Bookmark firstSerial,
                                      bool &returnsRows);
    int findSerial(Bookmark mark) const;
    Written write(const Row &row, const Pending &changes) const;
    void removeFromTable(sqlite3_int64 rowid) const;
};

std::unique_ptr<Recordset::Impl> Recordset::Impl::load(const std::shared_ptr<DatabaseHandle> &handle,
                                                       const QString &sql, LockType lock,
                                                       const QVariantList &params, Bookmark firstSerial,
                                                       bool &returnsRows)
{
    sqlite3 *db = liveDb(handle);
    const QByteArray text = sql.toUtf8();
    auto d = std::make_unique<Impl>();
    d->handle = handle;
    d->nextSerial = firstSerial;

    // Prepare once with the read log on: it tells which tables and views the statement reads.
    ReadLog log;
    sqlite3_set_authorizer(db, logReads, &log);
    Engine::Statement stmt;
    int tail = 0;
    try {
        stmt = Engine::prepare(db, text, &tail);
    } catch (...) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        throw;
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (!stmt)
        throw RuntimeError(ErrInvalidArgument, QStringLiteral("命令文本中没有语句。"));
    if (tail < text.size()) {
        // One statement per record set: a second one would silently never run.
        bool more = true;
        try {
            more = Engine::prepare(db, text.mid(tail)) != nullptr;
        } catch (const RuntimeError &) {
        }
        if (more)
            throw RuntimeError(ErrInvalidArgument, QStringLiteral("命令文本只能包含一条语句。"));
    }

    const int visible = sqlite3_column_count(stmt.get());
    returnsRows = visible > 0;
    if (!returnsRows) {
        // A statement without rows runs and leaves the record set closed.
        Engine::bind(db, stmt.get(), params);
        while (Engine::step(db, stmt.get())) {
        }
        return d;
    }

    // Updatable: one base table, no view, no combining of rows, every column from that table.
    const SqlShape shape = shapeOf(text);
    bool updatable = lock != LockType::ReadOnly && log.tables.size() == 1 && !log.throughView && !shape.combines
        && shape.afterSelect > 0;
    if (updatable) {
        const QString table = *log.tables.cbegin();
        for (int i = 0; i < visible && updatable; ++i) {
            const char *origin = sqlite3_column_table_name(stmt.get(), i);
            const char *dbName = sqlite3_column_database_name(stmt.get(), i);
            updatable = origin && QString::fromUtf8(origin) == table && dbName && std::strcmp(dbName, "main") == 0;
        }
        if (updatable) {
            // The same statement with the hidden row key in front.
            const QByteArray keyed = "SELECT _rowid_, " + text.mid(shape.afterSelect);
            try {
                Engine::Statement withKey = Engine::prepare(db, keyed);
                if (withKey && sqlite3_column_count(withKey.get()) == visible + 1) {
                    stmt = std::move(withKey);
                    d->table = table;
                    if (const char *key = sqlite3_column_origin_name(stmt.get(), 0))
                        d->rowidColumn = QString::fromUtf8(key);
                } else {
                    updatable = false;
                }
            } catch (const RuntimeError &) {
                updatable = false; // e.g. a table without rowid
            }
        }
    }
    d->updatable = updatable;
    const int first = updatable ? 1 : 0;

    d->columns.reserve(std::size_t(visible));
    for (int i = 0; i < visible; ++i) {
        Column column;
        column.name = QString::fromUtf8(sqlite3_column_name(stmt.get(), first + i));
        column.type = Value::columnType(sqlite3_column_decltype(stmt.get(), first + i));
        if (updatable)
            column.origin = QString::fromUtf8(sqlite3_column_origin_name(stmt.get(), first + i));
        const QString key = column.name.toLower();
        if (!d->byName.contains(key))
            d->byName.insert(key, i);
        d->columns.push_back(std::move(column));
    }

    Engine::bind(db, stmt.get(), params);
    RowCapture capture;
    std::size_t bytes = 0;
    while (Engine::step(db, stmt.get())) {
        Row row;
        RowBuffer buffer = capture.capture(stmt.get(), first, visible);
        bytes += buffer.size;
        row.data = std::move(buffer.bytes);
        if (updatable)
            row.rowid = sqlite3_column_int64(stmt.get(), 0);
        row.serial = d->nextSerial++;
        d->rows.push_back(std::move(row));
    }
    d->bytesHeld = bytes;
    d->cur = d->rows.empty() ? -1 : 0;
    return d;
}

int Recordset::Impl::findSerial(Bookmark mark) const
{
    // Rows keep the order of their serial numbers: loads number them in order and AddNew appends.
    const auto it = std::lower_bound(rows.begin(), rows.end(), mark,
                                     [](const Row &row, Bookmark m) { return row.serial < m; });
    if (it == rows.end() || it->serial != mark)
        return -1;
    return int(it - rows.begin());
}

Recordset::Impl::Written Recordset::Impl::write(const Row &row, const Pending &changes) const
{
    sqlite3 *db = liveDb(handle);

    // Convert first: a value that does not fit raises before anything reaches the table.
    QStringList names;
    QVariantList values;
    sqlite3_int64 newRowid = row.rowid;
    bool rowidAssigned = false;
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
        if (!rowidColumn.isEmpty() && origin.compare(rowidColumn, Qt::CaseInsensitive) == 0 && !value.isNull()) {
            rowidAssigned = true;
            newRowid = value.toLongLong();
        }
    }

    QString sql;
    if (row.isNew) {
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
        values.append(qlonglong(row.rowid));
    }

    Written written;
    written.rowid = row.rowid;
    if (!sql.isEmpty()) {
        countWrite();
        auto stmt = Engine::prepare(db, sql.toUtf8());
        Engine::bind(db, stmt.get(), values);
        while (Engine::step(db, stmt.get())) {
        }
        // A row that another connection deleted meanwhile takes no change: that is an error,
        // never a quiet success that drops the values.
        if (!row.isNew && sqlite3_changes(db) == 0)
            Engine::raise(ErrRecordDeleted);
        written.rowid = row.isNew ? sqlite3_last_insert_rowid(db) : (rowidAssigned ? newRowid : row.rowid);
    }

    // Read the row back as the table now holds it: defaults, auto-numbers, converted values.
    QStringList select;
    for (const Column &column : columns)
        select.append(quoteIdentifier(column.origin));
    const QString reread = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                               .arg(select.join(u", "), quoteIdentifier(table));
    auto stmt = Engine::prepare(db, reread.toUtf8());
    Engine::bindValue(db, stmt.get(), 1, qlonglong(written.rowid));
    if (Engine::step(db, stmt.get())) {
        RowCapture capture;
        written.data = capture.capture(stmt.get(), 0, columnCount());
    }
    return written;
}

void Recordset::Impl::removeFromTable(sqlite3_int64 rowid) const
{
    sqlite3 *db = liveDb(handle);
    countWrite();
    auto stmt = Engine::prepare(db, QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quoteIdentifier(table)).toUtf8());
    Engine::bindValue(db, stmt.get(), 1, qlonglong(rowid));
    while (Engine::step(db, stmt.get())) {
    }
    if (sqlite3_changes(db) == 0)
        Engine::raise(ErrRecordDeleted);
}

// ---- Recordset --------------------------------------------------------------------------------

Recordset::Recordset(QObject *parent) : QObject(parent) {}

Recordset::~Recordset() = default;

void Recordset::open(const QString &sql, Connection &connection, CursorType, LockType lock,
                     const QVariantList &params)
{
    if (m_open)
        Engine::raise(ErrObjectOpen);
    if (!connection.isOpen())
        Engine::raise(ErrObjectClosed);
    bool returnsRows = false;
    auto loaded = Impl::load(connection.handle(), sql, lock, params, d ? d->nextSerial : 1, returnsRows);
    if (!returnsRows)
        return;
    d = std::move(loaded);
    m_sql = sql;
    m_params = params;
    m_lock = lock;
    m_editMode = EditMode::None;
    m_open = true;
    emit reset();
    emit moveComplete();
}

void Recordset::requery()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_editMode != EditMode::None && m_lock != LockType::BatchOptimistic)
        update();
    bool returnsRows = false;
    auto loaded = Impl::load(d->handle, m_sql, m_lock, m_params, d->nextSerial, returnsRows);
    d = std::move(loaded);
    m_editMode = EditMode::None;
    emit reset();
    emit moveComplete();
}

void Recordset::close()
{
    if (!m_open)
        return;
    const Bookmark serial = d->nextSerial;
    d = std::make_unique<Impl>();
    d->nextSerial = serial;
    m_editMode = EditMode::None;
    m_open = false;
    emit reset();
}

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
    if (d->onDeleted) {
        d->onDeleted = false;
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
    return d->rows[std::size_t(d->cur)].serial;
}

void Recordset::setBookmark(Bookmark mark)
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (d->findSerial(mark) < 0)
        Engine::raise(ErrInvalidArgument);
    update();
    // The write may not move rows, but look the row up again to be safe.
    const int row = d->findSerial(mark);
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

QVariant Recordset::valueAt(int row, int column) const
{
    if (!m_open || row < 0 || row >= d->count() || column < 0 || column >= d->columnCount())
        return {};
    const std::size_t c = std::size_t(column);
    if (m_editMode != EditMode::None && row == d->cur && !d->onDeleted && d->edit.assigned[c])
        return d->edit.values[c];
    const Impl::Row &r = d->rows[std::size_t(row)];
    if (r.batch && r.batch->assigned[c])
        return r.batch->values[c];
    return readCell(r.data.get(), d->columnCount(), column, d->columns[c].type.kind);
}

void Recordset::addNew()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    update();
    d->prevCur = d->cur;
    d->prevOnDeleted = d->onDeleted;
    Impl::Row row;
    row.isNew = true;
    row.serial = d->nextSerial++;
    d->rows.push_back(std::move(row));
    d->cur = d->count() - 1;
    d->onDeleted = false;
    d->startPending(d->edit);
    m_editMode = EditMode::Adding;
    emit rowInserted(d->cur);
    emit moveComplete();
}

void Recordset::update()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (m_editMode == EditMode::None)
        return;
    Impl::Row &row = d->rows[std::size_t(d->cur)];
    if (m_lock == LockType::BatchOptimistic) {
        // Kept until UpdateBatch; a new row stays new, a changed row remembers its values.
        if (!row.batch) {
            row.batch = std::make_unique<Impl::Pending>();
            d->startPending(*row.batch);
        }
        for (std::size_t c = 0; c < d->edit.assigned.size(); ++c) {
            if (d->edit.assigned[c]) {
                row.batch->values[c] = d->edit.values[c];
                row.batch->assigned[c] = 1;
            }
        }
    } else {
        Impl::Written written = d->write(row, d->edit);
        if (written.data.bytes)
            row.data = std::move(written.data.bytes);
        row.rowid = written.rowid;
        row.isNew = false;
    }
    d->edit = {};
    m_editMode = EditMode::None;
    emit rowChanged(d->cur);
}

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
        d->rows.erase(d->rows.begin() + removed);
        d->edit = {};
        m_editMode = EditMode::None;
        d->cur = d->prevCur;
        d->onDeleted = d->prevOnDeleted;
        emit rowRemoved(removed);
        emit moveComplete();
    }
}

void Recordset::deleteCurrent()
{
    if (!m_open)
        Engine::raise(ErrObjectClosed);
    if (!d->updatable)
        Engine::raise(ErrNotUpdatable);
    if (!d->hasCurrent())
        Engine::raise(ErrNoCurrentRecord);
    const int removed = d->cur;
    Impl::Row &row = d->rows[std::size_t(removed)];
    if (!row.isNew) {
        if (m_lock == LockType::BatchOptimistic)
            d->batchDeletes.push_back(row.rowid);
        else
            d->removeFromTable(row.rowid);
    }
    d->edit = {};
    m_editMode = EditMode::None;
    d->rows.erase(d->rows.begin() + removed);
    d->onDeleted = true;
    emit rowRemoved(removed);
}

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
    std::vector<int> pendingRows;
    for (int i = 0; i < d->count(); ++i)
        if (d->rows[std::size_t(i)].batch || d->rows[std::size_t(i)].isNew)
            pendingRows.push_back(i);
    if (pendingRows.empty() && d->batchDeletes.empty())
        return;

    // All or nothing: the rows take their new state only after the savepoint is released.
    sqlite3 *db = liveDb(d->handle);
    std::vector<Impl::Written> results;
    Engine::run(db, "SAVEPOINT hv_batch");
    try {
        for (const sqlite3_int64 rowid : d->batchDeletes)
            d->removeFromTable(rowid);
        Impl::Pending none;
        d->startPending(none);
        for (const int i : pendingRows) {
            const Impl::Row &row = d->rows[std::size_t(i)];
            results.push_back(d->write(row, row.batch ? *row.batch : none));
        }
        Engine::run(db, "RELEASE hv_batch");
    } catch (...) {
        try {
            Engine::run(db, "ROLLBACK TO hv_batch; RELEASE hv_batch");
        } catch (const RuntimeError &) {
        }
        throw;
    }
    d->batchDeletes.clear();
    for (std::size_t k = 0; k < pendingRows.size(); ++k) {
        Impl::Row &row = d->rows[std::size_t(pendingRows[k])];
        if (results[k].data.bytes)
            row.data = std::move(results[k].data.bytes);
        row.rowid = results[k].rowid;
        row.isNew = false;
        row.batch.reset();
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
    return valueAt(d->cur, index);
}

std::size_t Recordset::bytesHeld() const
{
    return m_open ? d->bytesHeld + d->rows.capacity() * sizeof(Impl::Row) : 0;
}

// ---- Field ------------------------------------------------------------------------------------

QString Field::name() const
{
    return m_rs->fieldName(m_index);
}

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
    if (type.definedSize < 0 || text.size() <= type.definedSize)
        return text;
    QString cut = text.left(type.definedSize);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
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

void TestSeam::failNthRecordsetWrite(int n)
{
    s_writesBeforeFailure = n > 0 ? n : 0;
}
