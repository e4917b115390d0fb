#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace zenspan {

// One running Zenspan per user session and data folder. The first start takes a lock file in
// the data folder and listens on a local socket named after that folder; a later start finds
// the lock held, asks the running one through the socket to bring its main window forward, and
// ends. A lock left by a process that no longer runs (killed, crashed), or one that doesn't name a
// running Zenspan at all, is taken over at once.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        first,     // this process holds the lock: start up
        forwarded, // another process runs and was asked to come forward: end with success
        failed,    // neither: `failure` says why in plain words
    };

    struct Acquired {
        Outcome outcome = Outcome::failed;
        std::unique_ptr<SingleInstance> instance; // set for `first`
        QString failure;                          // set for `failed`
    };

    // `dataFolder` is the folder of the store. `answerTimeoutMs` bounds how long a second start
    // waits for the first one to answer (the first may still be starting up).
    static Acquired acquire(const QString& dataFolder, int answerTimeoutMs = 5000);

    // Whether the lock file at `lockPath` names a Zenspan that runs now: a file whose holder's
    // process runs a program of this one's name (or a holder on another computer). A lock that
    // can't show that (empty, damaged, unreadable, a folder, its process gone or another program)
    // is stale, and a start takes it over.
    static bool heldByLiveZenspan(const QString& lockPath);
    // The failure when the lock file can't be made; names the disk when it has no room left
    // (`bytesAvailable` < 0: unknown).
    static QString cantMakeLockText(const QString& dataFolder, qint64 bytesAvailable, const QString& disk);

    // The local socket's full path for `dataFolder`.
    static QString socketPath(const QString& dataFolder);

    ~SingleInstance() override;

    // Called when a later start asks this one to come forward.
    std::function<void()> onActivate;

private:
    SingleInstance() = default;
    void answer();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace zenspan
