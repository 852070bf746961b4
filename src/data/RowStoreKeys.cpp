// A keyset read as it is needed: the first keys at the open, the rest as rows are asked for, in
// idle time, or all at once before anything in the program writes to a database or closes a
// connection. Until the last key is read the keyset statement holds its read lock, so no other
// connection commits meanwhile and the keys are the ones the statement gave at the open.

#include "data/RowStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

/// The record sets whose keys are still being read, oldest first. Never destroyed: a record set
/// held by the application state may go after the other statics, at the process's exit.
std::vector<const RowStore *> &streaming()
{
    static auto *stores = new std::vector<const RowStore *>;
    return *stores;
}

void forget(const RowStore *store)
{
    auto &stores = streaming();
    stores.erase(std::remove(stores.begin(), stores.end(), store), stores.end());
}

/// Keys read in one go while the program is idle: a few milliseconds of work.
constexpr std::size_t IdleSliceKeys = 4096;

bool g_idleScheduled = false;

void scheduleIdleRead()
{
    if (g_idleScheduled || streaming().empty() || !QCoreApplication::instance())
        return;
    g_idleScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_idleScheduled = false;
        if (RowStore::readIdleSlice())
            scheduleIdleRead();
    });
}

} // namespace

namespace Engine {

void settleKeysets()
{
    if (!streaming().empty())
        RowStore::settleAll();
}

} // namespace Engine

RowStore::~RowStore()
{
    if (m_stream)
        forget(this);
}

void RowStore::setKeyset(KeySet firstKeys, std::unique_ptr<KeyStream> rest, std::unique_ptr<PageSource> source)
{
    m_keys = std::move(firstKeys);
    m_whole.clear();
    m_order.clear();
    m_source = std::move(source);
    m_pages.clear();
    m_stream = std::move(rest);
    streaming().push_back(this);
    scheduleIdleRead();
}

void RowStore::settleAll()
{
    // A copy: each store leaves the list as its last key comes.
    const std::vector<const RowStore *> stores = streaming();
    std::unique_ptr<RuntimeError> first;
    for (const RowStore *store : stores) {
        try {
            store->settle();
        } catch (const RuntimeError &error) {
            if (!first)
                first = std::make_unique<RuntimeError>(error);
        }
    }
    if (first)
        throw *first;
}

bool RowStore::readIdleSlice()
{
    if (streaming().empty())
        return false;
    const RowStore *store = streaming().front();
    try {
        store->needKeys(store->m_keys.size() + IdleSliceKeys);
    } catch (const RuntimeError &) {
        // Kept by the record set: it raises the failure when one of its unread rows is asked for.
    }
    return !streaming().empty();
}

void RowStore::settle() const
{
    needKeys(std::numeric_limits<std::size_t>::max());
}

void RowStore::needKeys(std::size_t n) const
{
    if (m_streamError)
        throw *m_streamError;
    if (!m_stream || m_stream->stopped() || m_keys.size() >= n)
        return;
    bool trusted = true;
    try {
        const KeyStream::Read read = m_stream->read(m_keys, n);
        trusted = read != KeyStream::Read::Untrusted;
        if (trusted && m_keys.size() < n)
            trusted = m_source->keysAreRowids || m_keys.unique();
        else if (trusted)
            return; // more keys to come
        finishStream(trusted);
    } catch (const RuntimeError &error) {
        // The keys stop here: the record set keeps its count and raises this for its unread rows.
        m_streamError = std::make_unique<RuntimeError>(error);
        m_stream->stop();
        forget(this);
        throw;
    }
}

void RowStore::finishStream(bool trusted) const
{
    // Still under the keyset statement's read lock: a copy reads the rows of the same moment.
    if (!trusted)
        copyWhole();
    m_stream.reset();
    forget(this);
    if (trusted) {
        m_order.resize(m_keys.size());
        for (std::size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = quint32(i);
    }
}

void RowStore::copyWhole() const
{
    std::size_t bytes = 0;
    std::vector<std::unique_ptr<char[]>> whole = m_source->readWhole(bytes);
    KeySet keys;
    for (std::size_t i = 0; i < whole.size(); ++i)
        keys.appendInteger(0); // such rows are never written back
    m_keys = std::move(keys);
    m_whole = std::move(whole);
    m_wholeBytes = bytes;
    m_order.resize(m_whole.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = quint32(i);
    m_pages.clear();
    m_source.reset();
}
