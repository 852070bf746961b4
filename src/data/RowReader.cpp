#include "data/RowReader.h"

#include "data/Connection.h"
#include "data/server/PgSession.h"
#include "data/RowStore.h"
#include "data/server/SqlDialect.h"

struct RowReader::State {
    std::shared_ptr<DatabaseHandle> handle;
    // On a server: a cursor read a batch at a time.
    QByteArray cursor;
    PgResult batch;
    int batchRow = 0;
    bool cursorOpen = false;
    std::vector<int> shown;
    Engine::Statement stmt;
    std::vector<FieldKind> kinds;
    RowCapture capture;
    RowBuffer row;
};

namespace {
int g_nextCursor = 0;
constexpr int CursorBatch = 500;
} // namespace

RowReader::RowReader(Connection &connection, const QString &sql, const QVariantList &params)
    : d(std::make_unique<State>())
{
    d->handle = connection.handle();
    if (PgSession *server = d->handle ? d->handle->server() : nullptr) {
        const std::vector<PgSession::Column> columns = server->columnsOf(sql);
        for (int i = 0; i < int(columns.size()); ++i) {
            if (columns[std::size_t(i)].hidden)
                continue;
            d->shown.push_back(i);
            m_names.push_back(columns[std::size_t(i)].name);
            d->kinds.push_back(columns[std::size_t(i)].type.kind);
        }
        // A cursor held past the statement's transaction keeps the result as it was at the
        // open while the rows are read in batches.
        d->cursor = "hv_reader_" + QByteArray::number(++g_nextCursor);
        const SqlDialect::ServerSql text = SqlDialect::toServer(sql);
        server->runNative("DECLARE " + d->cursor + " NO SCROLL CURSOR WITH HOLD FOR " + text.text, params);
        d->cursorOpen = true;
        return;
    }
    sqlite3 *db = Engine::liveDb(d->handle);
    d->stmt = Engine::prepareOne(db, sql.toUtf8(), QStringLiteral("命令文本中没有语句。"),
                                 QStringLiteral("命令文本只能包含一条语句。"));
    Engine::bind(db, d->stmt.get(), params);
    const int columns = sqlite3_column_count(d->stmt.get());
    for (int i = 0; i < columns; ++i) {
        m_names.push_back(QString::fromUtf8(sqlite3_column_name(d->stmt.get(), i)));
        d->kinds.push_back(Value::columnType(sqlite3_column_decltype(d->stmt.get(), i)).kind);
    }
}

RowReader::~RowReader()
{
    if (d->cursorOpen)
        if (PgSession *server = d->handle->server())
            try {
                server->command("CLOSE " + d->cursor);
            } catch (const RuntimeError &) {
            }
}

bool RowReader::next()
{
    d->row = {};
    if (!d->cursor.isEmpty()) {
        if (!d->cursorOpen)
            return false;
        PgSession *server = d->handle->server();
        if (!server)
            Engine::raise(ErrObjectClosed);
        if (!d->batch || d->batchRow >= PQntuples(d->batch.get())) {
            d->batch.reset();
            d->batch = server->runNative("FETCH " + QByteArray::number(CursorBatch) + " FROM " + d->cursor, {});
            d->batchRow = 0;
            if (PQntuples(d->batch.get()) == 0) {
                d->batch.reset();
                server->command("CLOSE " + d->cursor);
                d->cursorOpen = false;
                return false;
            }
        }
        d->row = server->capture(d->batch.get(), d->batchRow++, d->shown);
        return true;
    }
    if (!d->stmt)
        return false;
    if (Engine::step(Engine::liveDb(d->handle), d->stmt.get())) {
        d->row = d->capture.capture(d->stmt.get(), 0, fieldCount());
        return true;
    }
    d->stmt.reset(); // done: the read lock goes with the statement
    return false;
}

QVariant RowReader::value(int column) const
{
    if (column < 0 || column >= fieldCount())
        Engine::raise(ErrItemNotFound);
    return storedValue(d->row.bytes.get(), fieldCount(), column, d->kinds[std::size_t(column)]);
}
