#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zenspan {

class SqliteDatabase;

// Copies the store's write-ahead log back into the store file on a thread of its own, through
// a connection of its own, so that the saving (GUI) thread neither copies pages nor waits for
// the disk. Copies run beside saves: they never hold up a writer.
class StoreCheckpointer {
public:
    // The log size (in pages) from which a copy is asked for after a commit.
    static constexpr int kLogPages = 1000;

    // Opens its connection to the store at `path` (already in WAL mode). Throws SqliteError.
    explicit StoreCheckpointer(const QString& path);
    // Ends the thread after the copy under way; flushes asked for still run first.
    ~StoreCheckpointer();
    StoreCheckpointer(const StoreCheckpointer&) = delete;
    StoreCheckpointer& operator=(const StoreCheckpointer&) = delete;

    // A copy soon; requests made while one is waiting count once.
    void request();
    // True once everything committed before the call is on the disk (copied into the file and
    // synced, or synced in the log); false when the disk reported a failure.
    QFuture<bool> flush();

private:
    void run();
    bool copy(bool durable);

    std::unique_ptr<SqliteDatabase> m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    std::vector<std::shared_ptr<QPromise<bool>>> m_waiting;
    std::thread m_thread;
};

} // namespace zenspan
