#include "RowReader.h"

#include "Connection.h"
#include "RowStore.h"

struct RowReader::State {
    std::shared_ptr<DatabaseHandle> handle;
    Engine::Statement stmt;
    std::vector<FieldKind> kinds;
    RowCapture capture;
    RowBuffer row;
};

RowReader::RowReader(Connection &connection, const QString &sql, const QVariantList &params)
    : d(std::make_unique<State>())
{
    d->handle = connection.handle();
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

RowReader::~RowReader() = default;

bool RowReader::next()
{
    d->row = {};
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
