/*
 * Runs a worker thread that copies the write-ahead log back into the store file. request() and
 * flush() only change state under m_mutex and wake the worker, which takes that state over,
 * releases the lock and copies. One copy serves every flush waiting when it starts, and each gets
 * the same result through its future.
 */
#include "model/StoreCheckpointer.h"

#include "model/SqliteDatabase.h"

#include <QDebug>

namespace zenspan {

StoreCheckpointer::StoreCheckpointer(const QString& path)
    : m_db(std::make_unique<SqliteDatabase>(path))
{
    m_db->exec("PRAGMA busy_timeout=1000");
    // What this connection copies into the file is on the disk before the log may start over.
    m_db->exec("PRAGMA synchronous=FULL");
    m_thread = std::thread([this] { run(); });
}

StoreCheckpointer::~StoreCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StoreCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_requested)
            return;
        m_requested = true;
    }
    m_wake.notify_one();
}

QFuture<bool> StoreCheckpointer::flush()
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(promise));
    }
    m_wake.notify_one();
    return future;
}

void StoreCheckpointer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_requested || !m_waiting.empty(); });
        if (m_waiting.empty() && m_stopping)
            return;
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        m_requested = false;
        // Released during the copy so that callers are not held up. A flush that arrives meanwhile
        // joins the emptied list and gets a pass of its own, since this copy may have missed its
        // commits.
        lock.unlock();
        const bool ok = copy(!waiting.empty());
        for (const auto& promise : waiting) {
            promise->addResult(ok);
            promise->finish();
        }
        lock.lock();
    }
}

bool StoreCheckpointer::copy(bool durable)
{
    try {
        const SqliteDatabase::Checkpointed done = m_db->checkpoint();
        // A reader still on older pages keeps the last commits in the log: it is synced instead.
        if (durable && done.copiedPages < done.logPages)
            m_db->syncLog();
        return true;
    } catch (const SqliteError& e) {
        qWarning().noquote() << "The store could not be written back to its file:" << e.description();
        return false;
    }
}

} // namespace zenspan
