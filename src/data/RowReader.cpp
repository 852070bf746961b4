/*
 * Pulls a query's rows one at a time from the source that the connection's handle opens, and
 * decodes values from the single row buffer on request. Each next() replaces that buffer.
 */
#include "data/RowReader.h"

#include "data/Connection.h"
#include "data/DatabaseHandle.h"
#include "data/RowStore.h"

struct RowReader::State {
    std::unique_ptr<RowSource> source;
    RowBuffer row;
};

RowReader::RowReader(Connection &connection, const QString &sql, const QVariantList &params)
    : d(std::make_unique<State>())
{
    const std::shared_ptr<DatabaseHandle> handle = connection.handle();
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    d->source = handle->read(sql, params);
    m_names = d->source->names;
}

RowReader::~RowReader() = default;

bool RowReader::next()
{
    // Emptied first, so that value() reads NULL unless the source delivers a row.
    d->row = {};
    return d->source->next(d->row);
}

QVariant RowReader::value(int column) const
{
    if (column < 0 || column >= fieldCount())
        Engine::raise(ErrItemNotFound);
    return storedValue(d->row.bytes.get(), fieldCount(), column, d->source->kinds[std::size_t(column)]);
}
