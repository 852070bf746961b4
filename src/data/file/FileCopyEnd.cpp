// The file's end of a copy: reads a file's tables, or makes a new file and writes them.
#include "data/file/FileCopyEnd.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Schema.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"
#include "data/file/FileSchemaVersion.h"
#include "data/file/SearchIndex.h"
#include "core/Value.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The text is copied, so it outlives the next step of the statement; a null pointer gives a null
// string.
QString textOf(const unsigned char *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// One end of a copy on an SQLite file, in one of two roles told apart by m_removeOnFailure. A
// reading end has it empty and hands rows out through read(). A writing end holds the path of the
// file it made and keeps a single transaction open from create() to commit(), so the schema, the
// rows and the counters are saved together. If it is destroyed before a commit succeeds, the file
// goes too.
class FileEnd final : public CopyEnd {
public:
    /// Opens an existing file to read it.
    static std::unique_ptr<FileEnd> openToRead(const QString &path)
    {
        DatabaseFile::verify(path, DatabaseFile::Depth::Quick, {}, false, DatabaseFile::Contents::Tables);
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // The end takes the handle before rc is looked at, because SQLite can give back a handle
        // even when the open fails, and it must still be closed. The raise below reads its message
        // first; unwinding then closes it.
        auto end = std::unique_ptr<FileEnd>(new FileEnd(raw, {}));
        if (rc != SQLITE_OK)
            Engine::raiseEngine(raw, rc);
        // From the first read on, this holds one state of the file, so tables read one after
        // another agree with each other even if another program wants to write in between.
        Engine::run(end->db(), "BEGIN");
        return end;
    }

    /// Makes the file with the program's schema and no rows, in a transaction left open.
    static std::unique_ptr<FileEnd> create(const QString &path)
    {
        if (QFileInfo::exists(path))
            throw RuntimeError(ErrFileAlreadyExists, u"文件“%1”已存在，复制的目标必须是新文件。"_s.arg(path));
        // Owner-only from the first byte: the file holds ID numbers and bank accounts.
        QFile file(path);
        // NewOnly refuses a file that appeared after the check above, so nothing existing is
        // overwritten. The end is made only after this succeeds, so it can only ever remove a file
        // made here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw RuntimeError(ErrCannotOpenDatabase, u"不能创建数据库“%1”：%2"_s.arg(path, file.errorString()));
        file.close();
        sqlite3 *raw = nullptr;
        // Without SQLITE_OPEN_CREATE, SQLite takes the empty file just made as an empty database
        // and keeps its owner-only permissions, rather than making one with its own.
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        auto end = std::unique_ptr<FileEnd>(new FileEnd(raw, path));
        if (rc != SQLITE_OK)
            Engine::raiseEngine(raw, rc);
        sqlite3 *db = end->db();
        // Set before BEGIN, since the journal mode is not to be changed inside a transaction.
        Engine::run(db, "PRAGMA journal_mode=DELETE");
        Engine::run(db, "BEGIN");
        for (const QString &statement : Schema::schemaStatements() + QStringList(Schema::photoTableStatement())
                 + SearchIndex::statements() + ChangeLog::objectStatements() + Schema::laterTableStatements()
                 + KeptCounts::statements())
            Engine::run(db, statement.toUtf8().constData());
        FileSchemaVersion::markNewFile(db);
        return end;
    }

    ~FileEnd() override
    {
        // Closing comes first: it rolls back what is uncommitted and lets go of the file, which
        // Windows would otherwise not remove.
        m_handle.close();
        if (!m_removeOnFailure.isEmpty()) {
            QFile::remove(m_removeOnFailure);
            QFile::remove(m_removeOnFailure + u"-journal"_s);
        }
    }

    sqlite3 *db() const { return m_handle.db(); }

    std::optional<Layout> layout(const QString &table) override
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
            // Column 5 is 0 outside the primary key, otherwise the column's place in it, counted
            // from 1.
            if (sqlite3_column_int(info.get(), 5) > 0) {
                ++keys;
                integerKey = type == u"INTEGER";
            }
            layout.columns << column;
        }
        if (layout.columns.isEmpty())
            return std::nullopt;
        // Only a lone key declared exactly INTEGER is another name for the rowid. "id INTEGER
        // PRIMARY KEY" gives true; INT, or a key of two INTEGER columns (keys = 2), gives false,
        // and the rowid then travels separately.
        layout.keyIsColumn = keys == 1 && integerKey;
        return layout;
    }

    void read(const QString &table, const Layout &layout, const RowSink &sink) override
    {
        QStringList names;
        for (const Column &column : layout.columns)
            names << quoteIdentifier(column.name);
        auto rows = Engine::prepare(db(), u"SELECT rowid, %1 FROM %2 ORDER BY rowid"_s
                                              .arg(names.join(u", "_s), quoteIdentifier(table)).toUtf8());
        // One buffer serves all rows and is overwritten each time, so a sink that keeps a row must
        // copy it.
        QList<Cell> cells(layout.columns.size());
        while (Engine::step(db(), rows.get())) {
            for (int c = 0; c < cells.size(); ++c) {
                Cell &cell = cells[c];
                // Result column 0 is the rowid, so layout column 0 is read from result column 1.
                const int i = c + 1;
                // The stored type of each value decides, not the column's declared type, which
                // SQLite does not enforce in ordinary tables.
                switch (sqlite3_column_type(rows.get(), i)) {
                case SQLITE_NULL: cell = {}; break;
                case SQLITE_INTEGER: cell = {Cell::Integer, sqlite3_column_int64(rows.get(), i), {}}; break;
                case SQLITE_FLOAT:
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
    std::optional<qint64> counter(const QString &table, const Layout &) override
    {
        // SQLite makes sqlite_sequence with the first AUTOINCREMENT table; in a file without one
        // this prepare raises.
        auto stmt = Engine::prepare(db(), "SELECT seq FROM sqlite_sequence WHERE name = ?");
        Engine::bind(db(), stmt.get(), {table});
        if (Engine::step(db(), stmt.get()))
            return sqlite3_column_int64(stmt.get(), 0);
        return std::nullopt;
    }

    // The caller's rows function drives the loop by calling the sink once per row. An error raised
    // in the sink passes out through it, and nothing is committed here.
    qint64 write(const QString &table, const Layout &layout, const std::function<void(const RowSink &)> &rows) override
    {
        QStringList names, marks;
        // Rows without a rowid key column get their source row number written explicitly;
        // otherwise SQLite would number them afresh. Columns a and b then give (rowid, a, b) with
        // three marks.
        if (!layout.keyIsColumn)
            names << u"rowid"_s, marks << u"?"_s;
        for (const Column &column : layout.columns)
            names << quoteIdentifier(column.name), marks << u"?"_s;
        auto insert = Engine::prepare(db(), u"INSERT INTO %1 (%2) VALUES (%3)"_s
                                                .arg(quoteIdentifier(table), names.join(u", "_s), marks.join(u", "_s)).toUtf8());
        sqlite3_stmt *stmt = insert.get();
        qint64 count = 0;
        rows([&](qint64 row, const QList<Cell> &cells) {
            // A stepped statement must be reset before it is bound again. Old bindings need no
            // clearing, as each row binds all the marks.
            sqlite3_reset(stmt);
            int i = 1;
            if (!layout.keyIsColumn)
                sqlite3_bind_int64(stmt, i++, row);
            for (int c = 0; c < cells.size(); ++c, ++i) {
                const Cell &cell = cells[c];
                checkCell(table, row, layout.columns[c], cell);
                switch (cell.type) {
                case Cell::Null: sqlite3_bind_null(stmt, i); break;
                case Cell::Integer: sqlite3_bind_int64(stmt, i, cell.integer); break;
                case Cell::Real: sqlite3_bind_double(stmt, i, cell.bytes.toDouble()); break;
                case Cell::Text: sqlite3_bind_text(stmt, i, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT); break;
                case Cell::Blob: sqlite3_bind_blob(stmt, i, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT); break;
                }
            }
            Engine::step(db(), stmt);
            ++count;
        });
        return count;
    }

    void setCounter(const QString &table, const Layout &, std::optional<qint64> counter) override
    {
        if (counter)
            setCounter(table, *counter);
    }

    void setCounter(const QString &table, qint64 value)
    {
        // Tables without AUTOINCREMENT have no counter to set. Passing this test also means
        // sqlite_sequence exists for the queries below.
        auto kept = Engine::prepare(db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? AND sql LIKE '%AUTOINCREMENT%'");
        Engine::bind(db(), kept.get(), {table});
        if (!Engine::step(db(), kept.get()))
            return;
        // Inserting explicit row numbers has already raised the counter to the highest one. With
        // rows up to 40 and a source counter of 57, it moves from 40 to 57 and the next new row is
        // 58, so deleted numbers are not used again. It is never lowered.
        const std::optional<qint64> now = counter(table, {});
        if (now && *now >= value)
            return;
        // Both statements take the value first and the name second, so one bind serves either.
        auto stmt = Engine::prepare(db(), now ? "UPDATE sqlite_sequence SET seq = ? WHERE name = ?"
                                              : "INSERT INTO sqlite_sequence (seq, name) VALUES (?, ?)");
        Engine::bind(db(), stmt.get(), {value, table});
        Engine::step(db(), stmt.get());
    }

    void commit() override
    {
        // The path is cleared last: if COMMIT raises, the destructor still removes the file. After
        // the close this end has no connection left to use.
        Engine::run(db(), "COMMIT");
        m_handle.close();
        m_removeOnFailure.clear();
    }

    void logRestore(const QString &) override
    {
        Engine::raise(ErrIllegalOperation); // a copy never replaces a file's data
    }
    bool namesAsProgram() const override { return true; }

private:
    FileEnd(sqlite3 *db, QString made) : m_handle(db), m_removeOnFailure(std::move(made)) {}
    // Transactions here go straight through Engine::run, so the handle's own transactionDepth does
    // not count them.
    FileHandle m_handle;
    QString m_removeOnFailure; ///< the file this end made, removed unless committed
};

} // namespace

std::unique_ptr<CopyEnd> FileCopyEnd::openToRead(const QString &path)
{
    return FileEnd::openToRead(path);
}

std::unique_ptr<CopyEnd> FileCopyEnd::create(const QString &path)
{
    return FileEnd::create(path);
}
