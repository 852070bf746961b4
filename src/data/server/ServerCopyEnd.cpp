// The server's end of a copy: reads a database's tables as one snapshot, or writes them into an
// empty database (or in place of its rows) through COPY.
#include "data/server/ServerCopyEnd.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerJson.h"
#include "data/server/ServerSchema.h"
#include "data/server/ServerSchemaParts.h"
#include "data/server/ServerSchemaVersion.h"
#include "core/Value.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Runs one end of a table copy against PostgreSQL through libpq. Each factory connects and leaves
// a transaction open in the object it returns: a read-only snapshot, a newly made schema, or
// existing tables locked and emptied. The caller takes a table's columns from layout and hands
// them to read, which passes rows to a sink, or to write, which turns rows into COPY text.
// setCounter comes after the rows, since it looks for their highest number. commit turns the
// triggers back on, rebuilds what they would have kept and ends the transaction.
enum TypeOid : Oid { Bytea = 17, Int8 = 20, Int2 = 21, Int4 = 23, TextOid = 25, Varchar = 1043, DateOid = 1082, Jsonb = ServerJson::JsonbOid };

// The constructor is private, so an object comes only from one of the three factories, with its
// transaction already begun. All methods share the one connection, which takes a new statement
// only after the results of the last one have been read to their end.
class ServerEnd final : public CopyEnd {
public:
    // Under REPEATABLE READ the first query after BEGIN fixes what the transaction sees, so tables
    // read one after another agree with each other even while other users write.
    static std::unique_ptr<ServerEnd> openToRead(const QString &conninfo)
    {
        // std::make_unique could not reach the private constructor. If a later step raises, the
        // pointer closes the connection, and the open transaction ends with it.
        auto end = std::unique_ptr<ServerEnd>(new ServerEnd(ServerConnect::open(conninfo)));
        // One snapshot of every table.
        ServerConnect::exec(end->conn(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // A newer program's database may hold what this one would leave behind.
        ServerSchemaVersion::refuseNewer(end->conn(), QString::fromUtf8(PQdb(end->conn())));
        return end;
    }

    /// Makes the program's schema without rows in an empty database, in a transaction left open.
    static std::unique_ptr<ServerEnd> create(const QString &conninfo, const QStringList &tables)
    {
        auto end = std::unique_ptr<ServerEnd>(new ServerEnd(ServerConnect::open(conninfo)));
        PGconn *conn = end->conn();
        // Refused before BEGIN, so nothing has been made yet that would have to be undone.
        if (!ServerSchema::isEmpty(conn))
            throw RuntimeError(ErrIllegalOperation, u"服务器上的数据库不是空的（public 中已有表），不能复制到这里。"_s);
        // PostgreSQL keeps CREATE statements inside the transaction too: if one of them or a later
        // row fails, the whole schema disappears again.
        ServerConnect::exec(conn, "BEGIN");
        for (const QString &statement : ServerSchema::statements())
            ServerConnect::exec(conn, statement.toUtf8());
        ServerSchema::loadPinyinReadings(conn);
        for (const QString &table : tables) {
            // A table the new schema lacks is skipped here, while openToReplace raises for it. A
            // column type that cannot be copied makes layout raise, before the first row is sent.
            if (!end->layout(table))
                continue;
            // The server does not fold a quoted name, so folding has to come before quoting.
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
        // Every table is looked up before any is locked or emptied, so a foreign database is
        // refused with its rows untouched. The list must not be empty: LOCK TABLE without a name
        // is a syntax error.
        for (const QString &table : tables) {
            if (!end->layout(table))
                throw RuntimeError(ErrForeign, u"服务器上的数据库没有表“%1”，不是本程序的数据。"_s.arg(table));
            names << ServerConnect::quoted(ServerConnect::foldedName(table));
        }
        // Other users are kept out of the tables until the end; one who is writing now is waited
        // for a few seconds only.
        ServerConnect::exec(conn, "SET LOCAL lock_timeout = '5s'");
        // Sent with PQexec directly, because the SQLSTATE of a failure is needed below. The
        // timeout counts for each lock separately, so several busy tables can add up to more than
        // five seconds.
        const ServerConnect::Result locked(PQexec(conn, ("LOCK TABLE " + names.join(", ") + " IN ACCESS EXCLUSIVE MODE").constData()));
        if (PQresultStatus(locked.get()) != PGRES_COMMAND_OK) {
            // 55P03 is the server's code for a lock it could not get in time. Any other failure,
            // or a result without a code, goes on to raise.
            if (QByteArray(PQresultErrorField(locked.get(), PG_DIAG_SQLSTATE)) == "55P03")
                throw RuntimeError(ErrDatabaseInUse, u"其他用户正在写入服务器上的数据，现在不能替换。请稍后再试。"_s);
            ServerConnect::raise(conn, u"不能锁定服务器上的表"_s);
        }
        // The triggers go off before the DELETE, otherwise each deleted row would fire them. USER
        // leaves the server's internal constraint triggers on, so foreign keys, where a table has
        // them, are still checked.
        for (const QByteArray &name : std::as_const(names)) {
            ServerConnect::exec(conn, "ALTER TABLE " + name + " DISABLE TRIGGER USER");
            end->m_disabled << name;
            ServerConnect::exec(conn, "DELETE FROM " + name);
        }
        return end;
    }

    PGconn *conn() const { return m_conn.get(); }

    /// Adds the change log's entry of a restore from file, under a new event.
    void logRestore(const QString &file) override
    {
        // Counts the rows present at the moment of the call, so the entry gives the restored
        // number only when this runs after the table has been written and before commit.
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

    std::optional<Layout> layout(const QString &table) override
    {
        // to_regclass gives NULL for an unknown table, which matches no attribute and so returns
        // no rows. System columns have attnum below 1, and dropped columns stay in the catalogue,
        // so both are filtered out. A varchar's atttypmod is its length plus 4: varchar(20) has 24
        // and gets width 20, while one without a limit has -1 and gets 0.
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
        // The first identity column in table order, used as the key only if no hv_rowid turns up.
        QString identity;
        for (int r = 0; r < rows; ++r) {
            Column column;
            column.name = QString::fromUtf8(PQgetvalue(result.get(), r, 0));
            const Oid type = Oid(QByteArray(PQgetvalue(result.get(), r, 1)).toUInt());
            column.typeName = QString::fromUtf8(PQgetvalue(result.get(), r, 2));
            column.width = QByteArray(PQgetvalue(result.get(), r, 3)).toInt();
            if (QByteArray(PQgetvalue(result.get(), r, 4)) == "t") {
                layout.identities << column.name;
                if (identity.isEmpty())
                    identity = column.name;
            }
            // The bounds are those of the server's type: 40000 fits an int4 column but lies
            // outside int2's -32768 to 32767. A type not listed stops the copy, since its values
            // could not be carried over unchanged.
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
            case Bytea: column.kind = Column::Bytes; break;
            default:
                throw RuntimeError(ErrForeign, u"服务器上表“%1”的列“%2”是 %3，不能原样复制。"_s.arg(table, column.name, column.typeName));
            }
            // hv_rowid is kept apart from the columns and travels as the row number. An identity
            // column that becomes the key stays in layout.columns as well.
            if (column.name == u"hv_rowid")
                layout.key = column.name;
            else
                layout.columns << column;
        }
        if (layout.key.isEmpty())
            layout.key = identity;
        if (layout.key.isEmpty())
            throw RuntimeError(ErrForeign, u"服务器上的表“%1”没有行号列（hv_rowid），不能原样复制。"_s.arg(table));
        // Tells write whether the key already stands among the columns; naming it twice in the
        // COPY list would be an error.
        layout.keyIsColumn = layout.key != u"hv_rowid";
        return layout;
    }

    void read(const QString &table, const Layout &layout, const RowSink &sink) override
    {
        // The key is selected first, so layout column c is field c + 1 of the result, and ORDER BY
        // 1 sorts by the key.
        QByteArrayList names{ServerConnect::quoted(layout.key)};
        for (const Column &column : layout.columns)
            names << ServerConnect::quoted(column.name);
        const QByteArray sql = "SELECT " + names.join(", ") + " FROM " + ServerConnect::quoted(ServerConnect::foldedName(table))
            + " ORDER BY 1";
        // Single-row mode has to be set right after sending and before the first PQgetResult.
        // Without it libpq would gather the whole table in memory before handing over a row.
        if (!PQsendQuery(conn(), sql.constData()) || !PQsetSingleRowMode(conn()))
            ServerConnect::raise(conn(), u"不能读取服务器上的表“%1”"_s.arg(table));
        // One list is refilled for every row, so a sink that wants to keep cells has to copy them.
        QList<Cell> cells(layout.columns.size());
        std::optional<RuntimeError> failure;
        // Reading goes on until PQgetResult returns null; before that the connection counts as
        // busy and refuses the next statement. This is why a server error or a refusing sink is
        // noted in failure instead of leaving the loop.
        while (PGresult *raw = PQgetResult(conn())) {
            const ServerConnect::Result result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            // In single-row mode the rows are followed by one empty result with this status, which
            // marks their end.
            if (status == PGRES_TUPLES_OK)
                continue;
            // An error can arrive after some rows have already gone to the sink, so the sink's
            // work is complete only if read returns normally.
            if (status != PGRES_SINGLE_TUPLE) {
                failure = RuntimeError(ErrInternal, u"不能读取服务器上的表“%1”：服务器的回答：%2"_s.arg(
                                                        table, QString::fromUtf8(PQresultErrorMessage(raw)).trimmed()));
                continue;
            }
            if (failure)
                continue;
            for (int c = 0; c < cells.size(); ++c) {
                Cell &cell = cells[c];
                if (PQgetisnull(raw, 0, c + 1)) {
                    cell = {};
                    continue;
                }
                const char *text = PQgetvalue(raw, 0, c + 1);
                const int length = PQgetlength(raw, 0, c + 1);
                // fromRawData reads the digits in place. Texts are copied, because the result they
                // point into is freed at the end of this turn. Dates take the last branch too and
                // stay as the server writes them.
                if (layout.columns[c].kind == Column::Integer)
                    cell = {Cell::Integer, QByteArray::fromRawData(text, length).toLongLong(), {}};
                else if (layout.columns[c].kind == Column::Bytes)
                    cell = {Cell::Blob, 0, fromBytea(text)};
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

    std::optional<qint64> counter(const QString &table, const Layout &layout) override
    {
        // pg_get_serial_sequence reads its first argument as an identifier, hence the quotes, but
        // takes the column name literally, so that one goes unquoted. The answer is NULL when the
        // sequence has not been used or the column has none.
        const ServerConnect::Result result = ServerConnect::exec(
            conn(), "SELECT pg_sequence_last_value(pg_get_serial_sequence($1, $2))",
            {"public." + ServerConnect::quoted(ServerConnect::foldedName(table)), layout.key.toUtf8()});
        if (PQgetisnull(result.get(), 0, 0))
            return std::nullopt;
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    }

    qint64 write(const QString &table, const Layout &layout, const std::function<void(const RowSink &)> &rows) override
    {
        // This order has to match the order in which the fields are put on each line below: the
        // separate key first, if there is one, then the columns.
        QByteArrayList names;
        if (!layout.keyIsColumn)
            names << ServerConnect::quoted(layout.key);
        for (const Column &column : layout.columns)
            names << ServerConnect::quoted(column.name);
        const QByteArray copy = "COPY " + ServerConnect::quoted(ServerConnect::foldedName(table)) + " (" + names.join(", ")
            + ") FROM STDIN";
        // From this answer on the connection takes only copy data, until PQputCopyEnd is called.
        const ServerConnect::Result started(PQexec(conn(), copy.constData()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN)
            ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
        qint64 count = 0;
        QByteArray line;
        try {
            // Each row becomes one line with tabs between the fields. With a separate key 7 and
            // the cells Null, 12 and x, the line is 7, \N, 12, x. The cells must come in the order
            // of layout.columns, since both are read by the same index.
            rows([&](qint64 row, const QList<Cell> &cells) {
                line.clear();
                if (!layout.keyIsColumn)
                    line += QByteArray::number(row) + '\t';
                for (int c = 0; c < cells.size(); ++c) {
                    const Cell &cell = cells[c];
                    // Checked before the cell is added to the line; if this raises, the handler
                    // below ends the COPY.
                    checkCell(table, row, layout.columns[c], cell);
                    if (c > 0)
                        line += '\t';
                    // \N goes out unescaped and means NULL, while a text made of those two
                    // characters has its backslash doubled by copyText, so the two stay distinct.
                    // Integers need no case for jsonb, since plain digits are valid JSON. JSON
                    // text goes through copyText as well, or COPY would strip its backslashes.
                    if (cell.type == Cell::Null)
                        line += "\\N";
                    else if (cell.type == Cell::Integer)
                        line += QByteArray::number(cell.integer);
                    else if (layout.columns[c].kind == Column::Bytes)
                        line += "\\\\x" + cell.bytes.toHex(); // bytea's hex form, its backslash escaped for COPY
                    else if (layout.columns[c].kind != Column::Json)
                        line += copyText(cell.bytes);
                    else if (cell.type == Cell::Real)
                        line += ServerJson::ofReal(cell.bytes.toDouble());
                    else
                        line += copyText(ServerJson::ofText(cell.bytes));
                }
                line += '\n';
                // A result of 1 means only that the data was queued. What the server thinks of the
                // row shows after PQputCopyEnd.
                if (PQputCopyData(conn(), line.constData(), int(line.size())) != 1)
                    ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
                ++count;
            });
        } catch (...) {
            // An error message given here makes the server fail the COPY, which also aborts the
            // transaction: nothing can follow but a rollback. The results are drained first, then
            // the original exception goes on.
            PQputCopyEnd(conn(), "refused");
            while (PGresult *raw = PQgetResult(conn()))
                PQclear(raw);
            throw;
        }
        if (PQputCopyEnd(conn(), nullptr) != 1)
            ServerConnect::raise(conn(), u"不能写入服务器上的表“%1”"_s.arg(table));
        // Only the first refusal is kept, but the results are still read to the end to free the
        // connection. A broken constraint or an unreadable value shows up here, not while the rows
        // are being sent.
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
    void setCounter(const QString &table, const Layout &layout, std::optional<qint64> counter) override
    {
        const QByteArray name = ServerConnect::quoted(ServerConnect::foldedName(table));
        for (const QString &column : layout.identities) {
            // Only the key gets the source's counter. This relies on exec sending a null
            // QByteArray as SQL NULL, because an empty string would not cast to bigint.
            const QByteArray reached = column == layout.key && counter ? QByteArray::number(*counter) : QByteArray();
            // greatest skips NULLs: a highest value of 40 and a counter of 55 set the sequence to
            // 55, so the next row gets 56. A table without rows and without a counter gives NULL,
            // the WHERE drops it, and the sequence stays as it was.
            ServerConnect::exec(conn(),
                                "SELECT setval(pg_get_serial_sequence($1, $2), m) FROM (SELECT greatest(max("
                                    + ServerConnect::quoted(column) + "), $3::bigint) AS m FROM " + name + ") AS t WHERE m >= 1",
                                {"public." + name, column.toUtf8(), reached});
        }
    }

    void commit() override
    {
        // Done before COMMIT, so other users never see the tables with their triggers off.
        for (const QByteArray &name : std::as_const(m_disabled))
            ServerConnect::exec(conn(), "ALTER TABLE " + name + " ENABLE TRIGGER USER");
        // The rows came in without the triggers that keep the pinyin keys (a database made
        // before them has none).
        ServerConnect::exec(conn(), "DO $$ BEGIN IF to_regproc('hv_pinyin_keys_rebuild') IS NOT NULL THEN "
                                    "PERFORM hv_pinyin_keys_rebuild(); END IF; END $$");
        // to_regproc gives NULL for a missing function instead of raising, and PL/pgSQL looks up
        // the PERFORM only when it is reached, so a database without the function passes.
        ServerConnect::exec(conn(), "DO $$ BEGIN IF to_regproc('hv_pinyin_pieces_rebuild') IS NOT NULL THEN "
                                    "PERFORM hv_pinyin_pieces_rebuild(); END IF; END $$");
        // Nor the head counts: compared with the rows, made anew where they disagree.
        ServerConnect::exec(conn(), "DO $$ BEGIN IF to_regproc('hv_dept_heads_verify') IS NOT NULL THEN "
                                    "PERFORM hv_dept_heads_verify(); END IF; END $$");
        ServerConnect::exec(conn(), "COMMIT");
        // A freshly filled database has neither statistics nor a visibility map: until the
        // server's own vacuum comes by, the list's key query would sort and visit every row
        // (200 ms at 100,000 employees against 45 ms). The copy is in place already: a failure
        // here only leaves that to the server.
        try {
            // The server refuses VACUUM inside a transaction block, so it can only come after
            // COMMIT.
            ServerConnect::exec(conn(), "VACUUM (ANALYZE)");
        } catch (const RuntimeError &) {
        }
    }

    bool namesAsProgram() const override { return false; }

private:
    explicit ServerEnd(ServerConnect::Handle conn) : m_conn(std::move(conn)) {}

    /// A value of a jsonb column as the file keeps it; raises for what a file's value cannot be.
    static Cell fromJson(const QString &table, qint64 row, const Column &column, const char *text, int length)
    {
        std::string decoded;
        const ServerJson::Scalar scalar = ServerJson::read(text, length, decoded);
        switch (scalar.kind) {
        case ServerJson::Scalar::Null: return {};
        case ServerJson::Scalar::Integer: return {Cell::Integer, scalar.integer, {}};
        case ServerJson::Scalar::Real: return {Cell::Real, 0, QByteArray::number(scalar.real, 'g', 17)};
        case ServerJson::Scalar::Text: return {Cell::Text, 0, QByteArray(scalar.bytes, scalar.length)};
        case ServerJson::Scalar::Other: break;
        }
        // Nothing is returned after this call, so refuseCell has to raise.
        refuseCell(ErrTypeMismatch, table, row, column.name, u"不是数字、文本或空值，目标的列只能保存这些。"_s);
    }

    /// The bytes of a bytea value in the server's text form (hex, or the older escape form).
    static QByteArray fromBytea(const char *text)
    {
        // The length comes back separately because the bytes may contain zeros. libpq allocates
        // the buffer, so it is copied and then released with PQfreemem.
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        if (!bytes)
            throw RuntimeError(ErrOutOfMemory, u"内存不足，不能读取服务器上的二进制数据。"_s);
        QByteArray copied(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return copied;
    }

    /// A text as COPY's text format takes it.
    static QByteArray copyText(const QByteArray &text)
    {
        // Tab and newline separate fields and rows in COPY, and a backslash starts an escape.
        // Without the doubling, C:\temp would arrive with a tab in place of \t.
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
    // Names already quoted for ALTER TABLE, each added once its triggers are off. Empty on an end
    // opened to read.
    QByteArrayList m_disabled;
};

} // namespace

// Returned as the base type, since ServerEnd is known only inside this source.
std::unique_ptr<CopyEnd> ServerCopyEnd::openToRead(const QString &conninfo)
{
    return ServerEnd::openToRead(conninfo);
}

std::unique_ptr<CopyEnd> ServerCopyEnd::create(const QString &conninfo, const QStringList &tables)
{
    return ServerEnd::create(conninfo, tables);
}

std::unique_ptr<CopyEnd> ServerCopyEnd::openToReplace(const QString &conninfo, const QStringList &tables)
{
    return ServerEnd::openToReplace(conninfo, tables);
}
