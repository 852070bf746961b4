/*
 * Copies the program's tables row by row between a SQLite file and a PostgreSQL database, and
 * gives up at the first value the target column cannot hold exactly. DataCopy::copy opens the
 * source in one read transaction, then the target in a transaction that stays open to the end. For
 * each table, match puts the target's columns in the source's order, and the source's read pushes
 * its rows straight into the target's write, where check tests each cell before it is stored.
 * setCounter then carries the numbering over. The commit comes last; an end destroyed before it
 * undoes its work.
 */
#include "DataCopy.h"

#include "ChangeLog.h"
#include "Connection.h"
#include "DatabaseFile.h"
#include "DatabaseHandle.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "SearchIndex.h"
#include "ServerConnect.h"
#include "ServerSchema.h"
#include "ServerJson.h"
#include "ServerSchemaParts.h"
#include "Value.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

#include <functional>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

/// A stored value as either end holds it.
struct Cell {
    enum Type { Null, Integer, Real, Text, Blob } type = Null;
    // Holds a value only when type is Integer; the other types leave 0 here, and all but Null keep
    // their value in bytes.
    qint64 integer = 0;
    QByteArray bytes; ///< text (UTF-8), blob, or a real number's digits
};

/// What a target column takes.
struct Column {
    QString name;      ///< as this end names it
    QString shown;     ///< as the program names it, in messages
    // A file's columns stay Any unless they are declared DATE. On the server every column gets one
    // of the other kinds, because an unlisted type is refused.
    enum Kind { Any, Integer, Text, Date, Json } kind = Any; ///< Json: a value of any kind, as a JSON scalar
    int width = 0;     ///< most characters of a text; 0: no limit
    // The bounds are tested for Integer columns only. The server's int2 and int4 narrow them; int8
    // keeps the full 64-bit range given here.
    qint64 min = std::numeric_limits<qint64>::min();
    qint64 max = std::numeric_limits<qint64>::max();
    QString typeName;  ///< as the messages show it
};

/// A table at one end: its columns but the key, and whether it has a key column of its own
/// that carries the row number (the file's INTEGER PRIMARY KEY, the server's id).
struct Layout {
    // Cells travel without names: cells[c] belongs to columns[c] of the source and, once match has
    // reordered them, of the target too. Changing the order of either list alone would put values
    // into the wrong columns.
    QList<Column> columns;
    QString key;     ///< the server's key column (hv_rowid or id); empty in a file
    QStringList identities; ///< the server's auto-numbered columns, the key among them
    // When true, the row number is also an ordinary member of columns, so write adds no separate
    // key column; otherwise write puts rowid or hv_rowid in front of the others.
    bool keyIsColumn = false;
};

using RowSink = std::function<void(qint64 row, const QList<Cell> &cells)>;

QString kindText(Cell::Type type)
{
    // There is no default case, so that a compiler which checks enum switches can point out a new
    // Cell type. Null leaves the switch and gets the text after it.
    switch (type) {
    case Cell::Integer: return u"整数"_s;
    case Cell::Real: return u"小数"_s;
    case Cell::Text: return u"文本"_s;
    case Cell::Blob: return u"二进制数据"_s;
    case Cell::Null: break;
    }
    return u"空值"_s;
}

[[noreturn]] void refuse(ErrorNumber number, const QString &table, qint64 row, const QString &column, const QString &why)
{
    // Column and reason go into one arg call, which fills both places in a single pass; a percent
    // sign followed by a digit in the column's name is therefore not taken for the place of the
    // reason.
    throw RuntimeError(number, u"不能原样复制：表“%1”行号 %2 的“%3”%4"_s.arg(table).arg(row).arg(column, why));
}

bool isIsoDate(const QByteArray &text)
{
    // The pattern fixes the shape and QDate the calendar: 2023-2-3 fails the first, and 2023-02-30
    // has the right shape but is no day. An empty text fails too, so a date column takes NULL but
    // not an empty string.
    static const QRegularExpression form(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    const QString s = QString::fromLatin1(text);
    return form.match(s).hasMatch() && QDate::fromString(s, u"yyyy-MM-dd"_s).isValid();
}

/// Raises unless column can hold cell exactly.
void check(const QString &table, qint64 row, const Column &column, const Cell &cell)
{
    // NULL fits every column; a file's column other than a date keeps any value as it is.
    if (cell.type == Cell::Null || column.kind == Column::Any)
        return;
    // A JSON scalar can carry integers, finite reals and text. Integers and finite reals are done
    // here; text goes on to the same encoding test as a text column.
    if (column.kind == Column::Json) {
        if (cell.type == Cell::Blob)
            refuse(ErrTypeMismatch, table, row, column.shown, u"是%1，目标的列是 %2。"_s.arg(kindText(cell.type), column.typeName));
        // JSON has no notation for infinity, so a real that SQLite stores as infinite has no exact
        // counterpart in such a column.
        if (cell.type == Cell::Real && !std::isfinite(cell.bytes.toDouble()))
            refuse(ErrTypeMismatch, table, row, column.shown, u"是无穷大，目标的列是 %1。"_s.arg(column.typeName));
        if (cell.type != Cell::Text)
            return;
    }
    // Storage types must agree without conversion: the text 12 is refused by an integer column,
    // and the integer 12 by a text column, although either could be converted. A converted value
    // would not come back as the same type.
    const bool wanted = (column.kind == Column::Integer && cell.type == Cell::Integer)
        || ((column.kind == Column::Text || column.kind == Column::Date || column.kind == Column::Json)
            && cell.type == Cell::Text);
    if (!wanted)
        refuse(ErrTypeMismatch, table, row, column.shown, u"是%1，目标的列是 %2。"_s.arg(kindText(cell.type), column.typeName));
    if (column.kind == Column::Integer) {
        // With int2 the bounds are -32768 and 32767, so 32767 passes and 32768 is refused here,
        // before the server sees the row.
        if (cell.integer < column.min || cell.integer > column.max)
            refuse(ErrFieldTooSmall, table, row, column.shown, u"超出目标的列（%1）的范围。"_s.arg(column.typeName));
        return;
    }
    const QString text = QString::fromUtf8(cell.bytes);
    // PostgreSQL text cannot hold a zero character. Decoding replaces an invalid sequence with
    // U+FFFD, so encoding again gives different bytes: a lone FF comes back as EF BF BD and the
    // comparison catches it.
    if (cell.bytes.contains('\0') || text.toUtf8() != cell.bytes)
        refuse(ErrTypeMismatch, table, row, column.shown, u"含有空字符或无效的 UTF-8 文本。"_s);
    if (column.kind == Column::Date) {
        if (!isIsoDate(cell.bytes))
            refuse(ErrTypeMismatch, table, row, column.shown, u"不是 yyyy-MM-dd 形式的日期。"_s);
        return;
    }
    // The limit counts characters, not bytes or UTF-16 units. Three Chinese characters take nine
    // bytes in UTF-8 but use only three places of a varchar(3).
    const qsizetype length = Value::characterCount(text);
    if (column.width > 0 && length > column.width)
        refuse(ErrFieldTooSmall, table, row, column.shown,
               u"有 %1 个字符，目标的列最多 %2 个字符。"_s.arg(length).arg(column.width));
}

QString textOf(const unsigned char *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// ---- the file ------------------------------------------------------------------------------

class FileEnd {
public:
    /// Opens an existing file to read it.
    static std::unique_ptr<FileEnd> openToRead(const QString &path)
    {
        // Checking comes before the lasting connection is opened, so a file that verify refuses
        // raises before there is a transaction to undo.
        DatabaseFile::verify(path, DatabaseFile::Depth::Quick, {}, false, DatabaseFile::Contents::Tables);
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // The handle takes over the connection before rc is looked at, because SQLite usually
        // hands out a connection even when opening fails, and that one must be closed as well. No
        // path is given, so the destructor deletes nothing.
        auto end = std::unique_ptr<FileEnd>(new FileEnd(raw, {}));
        if (rc != SQLITE_OK)
            Engine::raiseEngine(raw, rc);
        // Layouts, counters and rows are all read inside this one transaction, so a writer cannot
        // change the data between two tables.
        Engine::run(end->db(), "BEGIN");
        return end;
    }

    /// Makes the file with the program's schema and no rows, in a transaction left open.
    static std::unique_ptr<FileEnd> create(const QString &path)
    {
        // Both refusals up to the creation of the file come before a FileEnd exists. Its
        // destructor deletes the path it was given, so constructing it earlier would delete a file
        // that was there before.
        if (QFileInfo::exists(path))
            throw RuntimeError(ErrFileAlreadyExists, u"文件“%1”已存在，复制的目标必须是新文件。"_s.arg(path));
        // Owner-only from the first byte: the file holds ID numbers and bank accounts.
        QFile file(path);
        // NewOnly makes creation fail if the path has appeared since the test above, so another
        // file is never overwritten. SQLite later opens the empty file as a new database and keeps
        // these permissions.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw RuntimeError(ErrCannotOpenDatabase, u"不能创建数据库“%1”：%2"_s.arg(path, file.errorString()));
        file.close();
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        // From here on the new file belongs to this end: any error up to a successful commit
        // closes the connection and removes the file.
        auto end = std::unique_ptr<FileEnd>(new FileEnd(raw, path));
        if (rc != SQLITE_OK)
            Engine::raiseEngine(raw, rc);
        sqlite3 *db = end->db();
        // The journal mode has to be set before BEGIN, since SQLite does not change it inside a
        // transaction. With this mode the side file is the -journal one that the destructor
        // removes.
        Engine::run(db, "PRAGMA journal_mode=DELETE");
        Engine::run(db, "BEGIN");
        for (const QString &statement : Schema::schemaStatements() + SearchIndex::statements() + ChangeLog::objectStatements())
            Engine::run(db, statement.toUtf8().constData());
        SchemaVersion::markNewFile(db);
        return end;
    }

    ~FileEnd()
    {
        // Close first: that rolls back what is uncommitted, and some systems do not delete a file
        // that is still open.
        m_handle.close();
        if (!m_removeOnFailure.isEmpty()) {
            QFile::remove(m_removeOnFailure);
            QFile::remove(m_removeOnFailure + u"-journal"_s);
        }
    }

    sqlite3 *db() const { return m_handle.db(); }

    std::optional<Layout> layout(const QString &table)
    {
        auto info = Engine::prepare(db(), (u"PRAGMA table_info("_s + quoteIdentifier(table) + u')').toUtf8());
        Layout layout;
        int keys = 0;
        bool integerKey = false;
        while (Engine::step(db(), info.get())) {
            Column column;
            column.name = textOf(sqlite3_column_text(info.get(), 1));
            const QString type = textOf(sqlite3_column_text(info.get(), 2)).toUpper();
            column.typeName = type;
            // The file keeps any value; its dates are the program's ISO text.
            if (type == u"DATE")
                column.kind = Column::Date;
            // Field 5 is the column's place in the primary key, counted from 1, and 0 outside it.
            // A key of two columns gives keys = 2, so keyIsColumn stays false even if one of them
            // is INTEGER.
            if (sqlite3_column_int(info.get(), 5) > 0) {
                ++keys;
                integerKey = type == u"INTEGER";
            }
            layout.columns << column;
        }
        if (layout.columns.isEmpty())
            return std::nullopt;
        // Only a single key column declared exactly INTEGER is SQLite's alias for rowid. With
        // other keys the row number is hidden and write must name rowid itself.
        layout.keyIsColumn = keys == 1 && integerKey;
        return layout;
    }

    void read(const QString &table, const Layout &layout, const RowSink &sink)
    {
        QStringList names;
        for (const Column &column : layout.columns)
            names << quoteIdentifier(column.name);
        // The row number is selected as field 0, so column c of the layout is field c + 1. For an
        // alias key the same number then appears twice, once as the row and once among the cells.
        auto rows = Engine::prepare(db(), u"SELECT rowid, %1 FROM %2 ORDER BY rowid"_s
                                              .arg(names.join(u", "_s), quoteIdentifier(table)).toUtf8());
        // One list serves all rows and is overwritten by the next one, so a sink that keeps cells
        // beyond its call has to copy them.
        QList<Cell> cells(layout.columns.size());
        while (Engine::step(db(), rows.get())) {
            for (int c = 0; c < cells.size(); ++c) {
                Cell &cell = cells[c];
                const int i = c + 1;
                // The type is asked per value, not per column, because SQLite lets each row store
                // a different type in the same column.
                switch (sqlite3_column_type(rows.get(), i)) {
                case SQLITE_NULL: cell = {}; break;
                case SQLITE_INTEGER: cell = {Cell::Integer, sqlite3_column_int64(rows.get(), i), {}}; break;
                case SQLITE_FLOAT:
                    // Seventeen significant digits are enough to bring any finite double back bit
                    // for bit: 0.1 becomes 0.10000000000000001, which parses to the same number.
                    // Fewer digits could change the value.
                    cell = {Cell::Real, 0, QByteArray::number(sqlite3_column_double(rows.get(), i), 'g', 17)};
                    break;
                case SQLITE_TEXT:
                    cell = {Cell::Text, 0,
                            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), i)),
                                       sqlite3_column_bytes(rows.get(), i))};
                    break;
                default:
                    cell = {Cell::Blob, 0,
                            QByteArray(static_cast<const char *>(sqlite3_column_blob(rows.get(), i)),
                                       sqlite3_column_bytes(rows.get(), i))};
                }
            }
            sink(sqlite3_column_int64(rows.get(), 0), cells);
        }
    }

    /// The auto-number counter of a table that keeps one (AUTOINCREMENT), when it has counted.
    std::optional<qint64> counter(const QString &table)
    {
        auto stmt = Engine::prepare(db(), "SELECT seq FROM sqlite_sequence WHERE name = ?");
        Engine::bind(db(), stmt.get(), {table});
        if (Engine::step(db(), stmt.get()))
            return sqlite3_column_int64(stmt.get(), 0);
        return std::nullopt;
    }

    qint64 write(const QString &table, const Layout &layout, const std::function<void(const RowSink &)> &rows)
    {
        // The names and the marks must grow in step, and in the order in which the values are
        // bound below.
        QStringList names, marks;
        if (!layout.keyIsColumn)
            names << u"rowid"_s, marks << u"?"_s;
        for (const Column &column : layout.columns)
            names << quoteIdentifier(column.name), marks << u"?"_s;
        auto insert = Engine::prepare(db(), u"INSERT INTO %1 (%2) VALUES (%3)"_s
                                                .arg(quoteIdentifier(table), names.join(u", "_s), marks.join(u", "_s)).toUtf8());
        sqlite3_stmt *stmt = insert.get();
        qint64 count = 0;
        rows([&](qint64 row, const QList<Cell> &cells) {
            // SQLite does not accept new bindings on a statement that has been stepped and not
            // reset. Before the first row this has no effect.
            sqlite3_reset(stmt);
            // Parameters count from 1. If rowid is named it takes place 1 and the cells start at
            // 2; otherwise the first cell takes place 1 and the key comes in among the cells.
            int i = 1;
            if (!layout.keyIsColumn)
                sqlite3_bind_int64(stmt, i++, row);
            for (int c = 0; c < cells.size(); ++c, ++i) {
                const Cell &cell = cells[c];
                // A refusal raises out of the callback and through the source's read; the target,
                // still uncommitted, is then discarded as a whole, rows already inserted included.
                check(table, row, layout.columns[c], cell);
                switch (cell.type) {
                case Cell::Null: sqlite3_bind_null(stmt, i); break;
                case Cell::Integer: sqlite3_bind_int64(stmt, i, cell.integer); break;
                case Cell::Real: sqlite3_bind_double(stmt, i, cell.bytes.toDouble()); break;
                // SQLite is told to copy the bytes, so the binding does not depend on how long the
                // source keeps its cells.
                case Cell::Text: sqlite3_bind_text(stmt, i, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT); break;
                case Cell::Blob: sqlite3_bind_blob(stmt, i, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT); break;
                }
            }
            Engine::step(db(), stmt);
            ++count;
        });
        return count;
    }

    void setCounter(const QString &table, qint64 value)
    {
        // Tables without AUTOINCREMENT have no entry in sqlite_sequence, and one added for them
        // would have no effect, so they are left alone.
        auto kept = Engine::prepare(db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? AND sql LIKE '%AUTOINCREMENT%'");
        Engine::bind(db(), kept.get(), {table});
        if (!Engine::step(db(), kept.get()))
            return;
        // Inserting the rows has already moved the counter to the highest row number. It is only
        // ever raised: with 97 as the highest row and 120 reached at the source, it becomes 120
        // and the next row gets 121, so numbers of deleted rows are not given out again.
        const std::optional<qint64> now = counter(table);
        if (now && *now >= value)
            return;
        // An empty table has no entry yet, and sqlite_sequence has no unique name to rely on, so
        // the choice between update and insert is made here. Both statements take the value first
        // and the name second.
        auto stmt = Engine::prepare(db(), now ? "UPDATE sqlite_sequence SET seq = ? WHERE name = ?"
                                              : "INSERT INTO sqlite_sequence (seq, name) VALUES (?, ?)");
        Engine::bind(db(), stmt.get(), {value, table});
        Engine::step(db(), stmt.get());
    }

    void commit()
    {
        // The path is cleared only after COMMIT has succeeded; if that raises, the destructor
        // still removes the file. The connection is closed here, so no other call may follow.
        Engine::run(db(), "COMMIT");
        m_handle.close();
        m_removeOnFailure.clear();
    }

private:
    FileEnd(sqlite3 *db, QString made) : m_handle(db), m_removeOnFailure(std::move(made)) {}
    DatabaseHandle m_handle;
    QString m_removeOnFailure; ///< the file this end made, removed unless committed
};

// ---- the server ----------------------------------------------------------------------------

enum TypeOid : Oid { Int8 = 20, Int2 = 21, Int4 = 23, TextOid = 25, Varchar = 1043, DateOid = 1082, Jsonb = ServerJson::JsonbOid };

class ServerEnd {
public:
    static std::unique_ptr<ServerEnd> openToRead(const QString &conninfo)
    {
        // The new end owns the connection at once, so an error in the steps below closes it and
        // with it ends the transaction.
        auto end = std::unique_ptr<ServerEnd>(new ServerEnd(ServerConnect::open(conninfo)));
        // One snapshot of every table.
        ServerConnect::exec(end->conn(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // A newer program's database may hold what this one would leave behind.
        SchemaVersion::refuseNewer(end->conn(), QString::fromUtf8(PQdb(end->conn())));
        return end;
    }

    /// Makes the program's schema without rows in an empty database, in a transaction left open.
    static std::unique_ptr<ServerEnd> create(const QString &conninfo, const QStringList &tables)
    {
        auto end = std::unique_ptr<ServerEnd>(new ServerEnd(ServerConnect::open(conninfo)));
        PGconn *conn = end->conn();
        // Looked at before BEGIN, so a refused database has had nothing done to it.
        if (!ServerSchema::isEmpty(conn))
            throw RuntimeError(ErrIllegalOperation, u"服务器上的数据库不是空的（public 中已有表），不能复制到这里。"_s);
        ServerConnect::exec(conn, "BEGIN");
        for (const QString &statement : ServerSchema::statements())
            ServerConnect::exec(conn, statement.toUtf8());
        ServerSchema::loadPinyinReadings(conn);
        for (const QString &table : tables) {
            if (!end->layout(table))
                continue;
            // Names are folded first and quoted afterwards. Quoting switches off PostgreSQL's own
            // folding, so an unfolded name with capitals, such as Note, would be looked up exactly
            // as written.
            const QByteArray name = ServerConnect::quoted(ServerConnect::foldedName(table));
            // The rows arrive as they were: no change log entries, no other trigger.
            ServerConnect::exec(conn, "ALTER TABLE " + name + " DISABLE TRIGGER USER");
            end->m_disabled << name;
        }
        return end;
    }

    /// Opens a database holding the program's schema and deletes every row of tables, in a
    /// transaction left open; the rows that come in place of them make no change log entries.
    static std::unique_ptr<ServerEnd> openToReplace(const QString &conninfo, const QStringList &tables)
    {
        auto end = std::unique_ptr<ServerEnd>(new ServerEnd(ServerConnect::open(conninfo)));
        PGconn *conn = end->conn();
        ServerConnect::exec(conn, "BEGIN");
        QByteArrayList names;
        for (const QString &table : tables) {
            // All tables, the change log among them, must be present before the first lock or
            // delete.
            if (!end->layout(table))
                throw RuntimeError(ErrForeign, u"服务器上的数据库没有表“%1”，不是本程序的数据。"_s.arg(table));
            names << ServerConnect::quoted(ServerConnect::foldedName(table));
        }
        // Other users are kept out of the tables until the end; one who is writing now is waited
        // for a few seconds only.
        ServerConnect::exec(conn, "SET LOCAL lock_timeout = '5s'");
        // One statement locks the whole list. PQexec is called directly because the SQLSTATE is
        // needed: 55P03 means the lock was not obtained in time and gets a message that invites
        // another try, while other errors are raised as usual.
        const ServerConnect::Result locked(PQexec(conn, ("LOCK TABLE " + names.join(", ") + " IN ACCESS EXCLUSIVE MODE").constData()));
        if (PQresultStatus(locked.get()) != PGRES_COMMAND_OK) {
            if (QByteArray(PQresultErrorField(locked.get(), PG_DIAG_SQLSTATE)) == "55P03")
                throw RuntimeError(ErrDatabaseInUse, u"其他用户正在写入服务器上的数据，现在不能替换。请稍后再试。"_s);
            ServerConnect::raise(conn, u"不能锁定服务器上的表"_s);
        }
        for (const QByteArray &name : std::as_const(names)) {
            // Triggers go off before the DELETE, so that emptying the tables is not itself
            // recorded. The deletion belongs to the open transaction, and the old rows return if
            // the copy fails.
            ServerConnect::exec(conn, "ALTER TABLE " + name + " DISABLE TRIGGER USER");
            end->m_disabled << name;
            ServerConnect::exec(conn, "DELETE FROM " + name);
        }
        return end;
    }

    PGconn *conn() const { return m_conn.get(); }

    /// Adds the change log's entry of a restore from file, under a new event.
    void logRestore(const QString &file)
    {
        // The employees are counted inside the open transaction, so the number is that of the rows
        // just copied. The call has to come after the change log's own rows and counter are in
        // place, and before commit.
        const ServerConnect::Result counted = ServerConnect::exec(conn(), "SELECT count(*) FROM 员工详细资料");
        const ChangeLog::RestoreEntry entry =
            ChangeLog::databaseRestoreEntry(file, QByteArray(PQgetvalue(counted.get(), 0, 0)).toLongLong());
        const QString account = ChangeLog::currentAccount();
        ServerConnect::exec(conn(),
                            "INSERT INTO 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明) "
                            "VALUES (hv_log_event(), $1, $2, '恢复', '', $3, '', NULL, to_jsonb($4::text), NULL, $5)",
                            {QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8(),
                             account.isEmpty() ? QByteArray() : account.toUtf8(), entry.key.toUtf8(),
                             entry.newValue.toUtf8(), entry.note.toUtf8()});
    }

    std::optional<Layout> layout(const QString &table)
    {
        // to_regclass gives NULL for a missing table, so the query then finds no columns instead
        // of failing. PostgreSQL stores a varchar's limit plus 4: varchar(50) has 54 and yields
        // width 50, while a varchar without limit has -1 and yields 0.
        const ServerConnect::Result result = ServerConnect::exec(
            conn(),
            "SELECT a.attname, a.atttypid::int, format_type(a.atttypid, a.atttypmod), "
            "CASE WHEN a.atttypid = 1043 AND a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 0 END, a.attidentity <> '' "
            "FROM pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum",
            {"public." + ServerConnect::quoted(ServerConnect::foldedName(table))});
        const int rows = PQntuples(result.get());
        if (rows == 0)
            return std::nullopt;
        Layout layout;
        QString identity;
        for (int r = 0; r < rows; ++r) {
            Column column;
            column.name = QString::fromUtf8(PQgetvalue(result.get(), r, 0));
            const Oid type = Oid(QByteArray(PQgetvalue(result.get(), r, 1)).toUInt());
            column.typeName = QString::fromUtf8(PQgetvalue(result.get(), r, 2));
            column.width = QByteArray(PQgetvalue(result.get(), r, 3)).toInt();
            if (QByteArray(PQgetvalue(result.get(), r, 4)) == "t") {
                layout.identities << column.name;
                // The first auto-numbered column is remembered as the key in case there is no
                // hv_rowid.
                if (identity.isEmpty())
                    identity = column.name;
            }
            switch (type) {
            case Int2: column.kind = Column::Integer, column.min = -32768, column.max = 32767; break;
            case Int4:
                column.kind = Column::Integer;
                column.min = std::numeric_limits<qint32>::min();
                column.max = std::numeric_limits<qint32>::max();
                break;
            case Int8: column.kind = Column::Integer; break;
            case TextOid:
            case Varchar: column.kind = Column::Text; break;
            case DateOid: column.kind = Column::Date; break;
            case Jsonb: column.kind = Column::Json; break;
            // Reading an unlisted type as text could lose its exact meaning, so the whole table is
            // refused. Support for a type needs a case here and a rule in check.
            default:
                throw RuntimeError(ErrForeign, u"服务器上表“%1”的列“%2”是 %3，不能原样复制。"_s.arg(table, column.name, column.typeName));
            }
            // hv_rowid is kept out of columns, as SQLite's hidden rowid is, so that match compares
            // the real columns only. An auto-numbered key under another name stays in the list.
            if (column.name == u"hv_rowid")
                layout.key = column.name;
            else
                layout.columns << column;
        }
        if (layout.key.isEmpty())
            layout.key = identity;
        if (layout.key.isEmpty())
            throw RuntimeError(ErrForeign, u"服务器上的表“%1”没有行号列（hv_rowid），不能原样复制。"_s.arg(table));
        layout.keyIsColumn = layout.key != u"hv_rowid";
        return layout;
    }

    void read(const QString &table, const Layout &layout, const RowSink &sink)
    {
        QByteArrayList names{ServerConnect::quoted(layout.key)};
        for (const Column &column : layout.columns)
            names << ServerConnect::quoted(column.name);
        const QByteArray sql = "SELECT " + names.join(", ") + " FROM " + ServerConnect::quoted(ServerConnect::foldedName(table))
            + " ORDER BY 1";
        // Single-row mode must be switched on right after sending and before the first result is
        // fetched. Rows then arrive one at a time, and the table is never held in memory as a
        // whole.
        if (!PQsendQuery(conn(), sql.constData()) || !PQsetSingleRowMode(conn()))
            ServerConnect::raise(conn(), u"不能读取服务器上的表“%1”"_s.arg(table));
        QList<Cell> cells(layout.columns.size());
        std::optional<RuntimeError> failure;
        // The loop has to run until PQgetResult returns null, even after an error, or the
        // connection would take no further command. In this mode the rows come as single tuples,
        // and an empty PGRES_TUPLES_OK marks their end.
        while (PGresult *raw = PQgetResult(conn())) {
            const ServerConnect::Result result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_TUPLES_OK)
                continue;
            if (status != PGRES_SINGLE_TUPLE) {
                failure = RuntimeError(ErrInternal, u"不能读取服务器上的表“%1”：服务器的回答：%2"_s.arg(
                                                        table, QString::fromUtf8(PQresultErrorMessage(raw)).trimmed()));
                continue;
            }
            if (failure)
                continue;
            for (int c = 0; c < cells.size(); ++c) {
                Cell &cell = cells[c];
                // NULL is asked for separately because PQgetvalue returns an empty string for it,
                // which would look like an empty text.
                if (PQgetisnull(raw, 0, c + 1)) {
                    cell = {};
                    continue;
                }
                const char *text = PQgetvalue(raw, 0, c + 1);
                const int length = PQgetlength(raw, 0, c + 1);
                // The layout's kind decides how the server's text is read: integers are parsed,
                // jsonb is decoded, and text and dates keep their bytes.
                if (layout.columns[c].kind == Column::Integer)
                    cell = {Cell::Integer, QByteArray::fromRawData(text, length).toLongLong(), {}};
                else if (layout.columns[c].kind == Column::Json)
                    cell = fromJson(table, QByteArray(PQgetvalue(raw, 0, 0)).toLongLong(), layout.columns[c], text, length);
                else
                    cell = {Cell::Text, 0, QByteArray(text, length)};
            }
            try {
                sink(QByteArray(PQgetvalue(raw, 0, 0)).toLongLong(), cells);
            } catch (const RuntimeError &error) {
                // The rest of the rows are read and dropped, so that the connection is free again.
                failure = error;
            }
        }
        if (failure)
            throw *failure;
    }

    std::optional<qint64> counter(const QString &table, const Layout &layout)
    {
        // pg_get_serial_sequence reads its first argument as an identifier, which needs quoting,
        // but takes the second literally, so the column goes in unquoted. A sequence that has not
        // been used yet gives NULL, hence no counter.
        const ServerConnect::Result result = ServerConnect::exec(
            conn(), "SELECT pg_sequence_last_value(pg_get_serial_sequence($1, $2))",
            {"public." + ServerConnect::quoted(ServerConnect::foldedName(table)), layout.key.toUtf8()});
        if (PQgetisnull(result.get(), 0, 0))
            return std::nullopt;
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    }

    qint64 write(const QString &table, const Layout &layout, const std::function<void(const RowSink &)> &rows)
    {
        // The order of names is the order of fields in each line below: hv_rowid first where it is
        // the key, then the layout's columns.
        QByteArrayList names;
        if (!layout.keyIsColumn)
            names << ServerConnect::quoted(layout.key);
        for (const Column &column : layout.columns)
            names << ServerConnect::quoted(column.name);
        const QByteArray copy = "COPY " + ServerConnect::quoted(ServerConnect::foldedName(table)) + " (" + names.join(", ")
            + ") FROM STDIN";
        const ServerConnect::Result started(PQexec(conn(), copy.constData()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN)
            ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
        qint64 count = 0;
        QByteArray line;
        try {
            // Each row becomes one line of COPY's text format, with tabs between the fields. For
            // row 7 with the cells NULL and 12, and hv_rowid as key, the line is 7, tab, \N, tab,
            // 12.
            rows([&](qint64 row, const QList<Cell> &cells) {
                line.clear();
                if (!layout.keyIsColumn)
                    line += QByteArray::number(row) + '\t';
                for (int c = 0; c < cells.size(); ++c) {
                    const Cell &cell = cells[c];
                    check(table, row, layout.columns[c], cell);
                    if (c > 0)
                        line += '\t';
                    // An unescaped \N stands for NULL. A text made of these two characters gets
                    // its backslash doubled by copyText and so stays a text.
                    if (cell.type == Cell::Null)
                        line += "\\N";
                    else if (cell.type == Cell::Integer)
                        line += QByteArray::number(cell.integer);
                    else if (layout.columns[c].kind != Column::Json)
                        line += copyText(cell.bytes);
                    else if (cell.type == Cell::Real)
                        line += ServerJson::ofReal(cell.bytes.toDouble());
                    else
                        line += copyText(ServerJson::ofText(cell.bytes));
                }
                line += '\n';
                if (PQputCopyData(conn(), line.constData(), int(line.size())) != 1)
                    ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
                ++count;
            });
        } catch (...) {
            // Ending the COPY with a message makes the server abandon it, and fetching the results
            // brings the connection out of copy mode. Then the original error goes on to the
            // caller, not the server's answer to the cancellation.
            PQputCopyEnd(conn(), "refused");
            while (PGresult *raw = PQgetResult(conn()))
                PQclear(raw);
            throw;
        }
        if (PQputCopyEnd(conn(), nullptr) != 1)
            ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
        // Sending succeeds before the server has judged the rows, so a broken constraint shows up
        // only in these results. The first message is kept while the rest are still fetched, to
        // free the connection.
        std::optional<QString> refused;
        while (PGresult *raw = PQgetResult(conn())) {
            const ServerConnect::Result result(raw);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK && !refused)
                refused = QString::fromUtf8(PQresultErrorMessage(raw)).trimmed();
        }
        if (refused)
            throw RuntimeError(ErrInternal, u"服务器不能保存表“%1”的行：服务器的回答：%2"_s.arg(table, *refused));
        return count;
    }

    /// New rows continue after the copied ones: every auto-number after its column's highest,
    /// the key's also after counter, the auto-number the source had reached, when given.
    void setCounter(const QString &table, const Layout &layout, std::optional<qint64> counter)
    {
        const QByteArray name = ServerConnect::quoted(ServerConnect::foldedName(table));
        for (const QString &column : layout.identities) {
            const QByteArray reached = column == layout.key && counter ? QByteArray::number(*counter) : QByteArray();
            // With 97 as the highest value and a counter of 120, m is 120 and the next row gets
            // 121. The condition leaves the sequence untouched when m is NULL or below 1, a value
            // that setval refuses for a sequence with the usual minimum.
            ServerConnect::exec(conn(),
                                "SELECT setval(pg_get_serial_sequence($1, $2), m) FROM (SELECT greatest(max("
                                    + ServerConnect::quoted(column) + "), $3::bigint) AS m FROM " + name + ") AS t WHERE m >= 1",
                                {"public." + name, column.toUtf8(), reached});
        }
    }

    void commit()
    {
        // Switching the triggers on again is part of the same transaction, so other sessions do
        // not see the tables without them.
        for (const QByteArray &name : std::as_const(m_disabled))
            ServerConnect::exec(conn(), "ALTER TABLE " + name + " ENABLE TRIGGER USER");
        ServerConnect::exec(conn(), "COMMIT");
        // A freshly filled database has neither statistics nor a visibility map: until the
        // server's own vacuum comes by, the list's key query would sort and visit every row
        // (200 ms at 100,000 employees against 45 ms). The copy is in place already: a failure
        // here only leaves that to the server.
        try {
            // VACUUM cannot run inside a transaction block, so it has to wait for the COMMIT
            // above.
            ServerConnect::exec(conn(), "VACUUM (ANALYZE)");
        } catch (const RuntimeError &) {
        }
    }

private:
    explicit ServerEnd(ServerConnect::Handle conn) : m_conn(std::move(conn)) {}

    /// A value of a jsonb column as the file keeps it; raises for what a file's value cannot be.
    static Cell fromJson(const QString &table, qint64 row, const Column &column, const char *text, int length)
    {
        // The buffer has to live until the scalar's bytes have been copied into the cell, which
        // happens in the return.
        std::string decoded;
        const ServerJson::Scalar scalar = ServerJson::read(text, length, decoded);
        switch (scalar.kind) {
        // A JSON null gives the same Null cell as an SQL NULL.
        case ServerJson::Scalar::Null: return {};
        case ServerJson::Scalar::Integer: return {Cell::Integer, scalar.integer, {}};
        case ServerJson::Scalar::Real: return {Cell::Real, 0, QByteArray::number(scalar.real, 'g', 17)};
        case ServerJson::Scalar::Text: return {Cell::Text, 0, QByteArray(scalar.bytes, scalar.length)};
        case ServerJson::Scalar::Other: break;
        }
        refuse(ErrTypeMismatch, table, row, column.name, u"不是数字、文本或空值，目标的列只能保存这些。"_s);
    }

    /// A text as COPY's text format takes it.
    static QByteArray copyText(const QByteArray &text)
    {
        // An unescaped tab would end the field and a line break the row, so these become two
        // characters each, as does the backslash that introduces them. Other bytes, UTF-8
        // included, pass unchanged.
        QByteArray out;
        out.reserve(text.size());
        for (const char c : text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
        return out;
    }

    ServerConnect::Handle m_conn; ///< closing it uncommitted rolls everything back
    // Quoted names of the tables whose triggers are off; commit switches exactly these on again.
    QByteArrayList m_disabled;
};

/// Both ends' layouts of a table agree on its columns (letter case aside); raises otherwise.
/// The target's columns come in the source's order, named in messages as the file names them.
void match(const QString &table, const Layout &source, Layout &target, bool targetIsFile)
{
    // From source columns B, A and target columns a, b the result is b, a: the source's order with
    // the target's own definitions.
    QStringList from, to;
    for (const Column &column : source.columns)
        from << ServerConnect::foldedName(column.name);
    QList<Column> ordered;
    for (const QString &name : std::as_const(from)) {
        const auto it = std::find_if(target.columns.cbegin(), target.columns.cend(),
                                     [&](const Column &column) { return ServerConnect::foldedName(column.name) == name; });
        if (it == target.columns.cend())
            throw RuntimeError(ErrForeign, u"目标的表“%1”没有列“%2”，两边的结构不同。"_s.arg(table, name));
        ordered << *it;
        // The column was just appended, so size - 1 is its index in the source as well. A file
        // target shows its own name; for a server target the source is the file, and the name
        // comes from there.
        ordered.last().shown = targetIsFile ? it->name : source.columns[ordered.size() - 1].name;
    }
    // Each source column has found its partner by now, so a difference in number means the target
    // has columns that would receive no value.
    if (ordered.size() != target.columns.size())
        throw RuntimeError(ErrForeign, u"目标的表“%1”比来源多出列，两边的结构不同。"_s.arg(table));
    target.columns = ordered;
}

} // namespace

namespace DataCopy {

Place Place::parse(const QString &argument)
{
    // The prefix must match exactly, letter case included. The rest is the connection string
    // without outer spaces; without the prefix the whole argument is a file path and is left as it
    // is. The prefix alone gives an empty place, which copy refuses.
    const QString prefix = u"server:"_s;
    if (argument.startsWith(prefix))
        return {true, argument.mid(prefix.size()).trimmed()};
    return {false, argument};
}

QStringList tables()
{
    // This list decides both what is copied and what openToReplace empties, and its order is the
    // order of writing. A table missing here is not carried over.
    return QStringList{u"系统管理员"_s, u"员工详细资料"_s, u"隶属部门"_s, u"公司信息"_s, u"可查询列表清单"_s}
        + Schema::referenceTables() + QStringList{u"Note"_s, QString::fromUtf16(ChangeLog::Table)};
}

QList<std::pair<QString, qint64>> copy(const Place &from, const Place &to, const Options &options)
{
    if (from.where.isEmpty() || to.where.isEmpty())
        throw RuntimeError(ErrInvalidArgument, u"没有指定复制的来源或目标。"_s);
    // Exactly one side is a file and the other a server; the code below relies on this when it
    // takes one null pointer to mean the other is set.
    if (from.server == to.server)
        throw RuntimeError(ErrInvalidArgument, u"只能在数据文件和数据库服务器之间复制。"_s);
    if (options.replace && !to.server)
        throw RuntimeError(ErrInvalidArgument, u"只有服务器上的数据可以整体替换。"_s);
    const QStringList names = tables();
    const QString log = QString::fromUtf16(ChangeLog::Table);

    // The source first: a source that cannot be read leaves no target behind.
    std::unique_ptr<FileEnd> file = from.server ? nullptr : FileEnd::openToRead(from.where);
    // Of file and server one is always null, and the lambdas below choose by that.
    std::unique_ptr<ServerEnd> server = from.server ? ServerEnd::openToRead(from.where) : nullptr;
    const auto sourceLayout = [&](const QString &table) {
        std::optional<Layout> layout = file ? file->layout(table) : server->layout(table);
        // Only the change log may be missing from the source. It is then skipped, so a new target
        // keeps that table without copied rows, and in a replaced one it stays emptied.
        if (!layout && table != log)
            throw RuntimeError(ErrForeign, u"来源没有表“%1”，不是本程序的数据。"_s.arg(table));
        return layout;
    };
    // The whole source is examined before the target is touched, so a foreign source is refused
    // before a file is created or a server table emptied.
    for (const QString &table : names)
        sourceLayout(table);
    std::unique_ptr<FileEnd> fileTarget = to.server ? nullptr : FileEnd::create(to.where);
    std::unique_ptr<ServerEnd> serverTarget;
    if (to.server)
        serverTarget = options.replace ? ServerEnd::openToReplace(to.where, names) : ServerEnd::create(to.where, names);

    QList<std::pair<QString, qint64>> copied;
    for (const QString &table : names) {
        const std::optional<Layout> source = sourceLayout(table);
        if (!source)
            continue;
        std::optional<Layout> target = fileTarget ? fileTarget->layout(table) : serverTarget->layout(table);
        if (!target)
            throw RuntimeError(ErrForeign, u"目标没有表“%1”。"_s.arg(table));
        match(table, *source, *target, fileTarget != nullptr);
        // The target's write calls this with its own sink, so reading and writing run in step, one
        // row at a time, and an error on either side stops both.
        const auto rows = [&](const RowSink &sink) {
            if (file)
                file->read(table, *source, sink);
            else
                server->read(table, *source, sink);
        };
        // The source's counter can be higher than its highest row when the last rows were deleted,
        // so it is carried over separately from the rows.
        const std::optional<qint64> counter = file ? file->counter(table) : server->counter(table, *source);
        qint64 count = 0;
        if (fileTarget) {
            count = fileTarget->write(table, *target, rows);
            if (counter)
                fileTarget->setCounter(table, *counter);
        } else {
            // The server's counters are set even without a source counter, because COPY stores
            // explicit key values without moving the sequences; new rows would otherwise collide
            // with the copied ones.
            count = serverTarget->write(table, *target, rows);
            serverTarget->setCounter(table, *target, counter);
        }
        copied.append({table, count});
    }
    if (fileTarget) {
        fileTarget->commit();
    } else {
        // The entry is added after the copied log and its numbering, so it gets the next number,
        // and before commit, so it stands or falls with the data.
        if (options.replace && !options.restoredFrom.isEmpty())
            serverTarget->logRestore(options.restoredFrom);
        serverTarget->commit();
    }
    return copied;
}

} // namespace DataCopy
