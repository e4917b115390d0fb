/*
 * Lets one process at a time use a data folder: a lock file in the folder decides who is first,
 * and a local socket named after the folder carries later starts' requests to that process.
 * acquire() takes the lock, clears away a leftover one if needed, then either listens on the
 * socket or asks the holder to come forward. The holder replies from answer(), which needs a
 * running event loop. The lock and the server live as long as the returned instance, so the caller
 * must keep it.
 */
#include "app/SingleInstance.h"

#include "support/Logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace zenspan {

namespace {

// Both ends compare the whole message including its newline, which marks where a message is
// complete.
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

QString quoted(const QString& path) { return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path)); }

// Asks the process listening at `socket` to come forward; true once it said it did.
bool askToComeForward(const QString& socket, int timeoutMs) {
    // One deadline covers every attempt and every wait within it. Each wait gets at least 1 ms, so
    // even a timeout of 0 makes one real attempt.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket client;
        client.connectToServer(socket);
        if (client.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            client.write(kActivate);
            client.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
            QByteArray reply;
            // The reply may arrive in pieces, so "o" followed by "k\n" is collected before it is
            // compared.
            while (!reply.contains('\n') && !deadline.hasExpired()) {
                if (!client.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                    break;
                reply += client.readAll();
            }
            if (reply == kDone)
                return true;
        }
        // The first start may hold the lock but not listen yet.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

// The name of the program process `pid` runs, as a lock file records it; empty when unknown.
QString programOf(qint64 pid) {
    // On Linux this link names the running executable. When that file was replaced or removed, the
    // target reads like "/opt/app (deleted)", and the suffix must go before the names are
    // compared.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    target.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(target).fileName();
}

} // namespace

bool SingleInstance::heldByLiveZenspan(const QString& lockPath) {
    if (!QFileInfo(lockPath).isFile())
        return false;
    qint64 pid = 0;
    QString host, program;
    // A lock without readable details or with no valid process number counts as not held.
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &program) || pid <= 0)
        return false;
    // Held on another computer sharing the folder: nothing here can tell it ended.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    // Signal 0 delivers nothing and only tests whether the process exists. Other errors, such as a
    // missing permission to signal it, still mean that it exists.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // Process numbers are reused, so a live one is not enough: the recorded program and the one
    // running under that number now must both carry this program's file name.
    const QString ours = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return !ours.isEmpty() && program == ours && programOf(pid) == ours;
}

QString SingleInstance::cantMakeLockText(const QString& dataFolder, qint64 bytesAvailable, const QString& disk) {
    // A negative count means the free space is unknown and gives the general text; 0 up to just
    // under 1 MiB counts as full.
    if (bytesAvailable >= 0 && bytesAvailable < 1024 * 1024)
        return QStringLiteral("Zenspan can't start: the disk %1 that holds its data folder %2 is full. Make room on "
                              "it, then start Zenspan again.")
            .arg(quoted(disk), quoted(dataFolder));
    return QStringLiteral("Zenspan can't start: the lock file in %1 can't be made.").arg(quoted(dataFolder));
}

QString SingleInstance::socketPath(const QString& dataFolder) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    // Holder and later starts must compute the same name, so a relative folder is made absolute
    // first. The 16 hex digits keep the path short, as socket paths have a small length limit,
    // while separating data folders.
    const QString folder = QFileInfo(dataFolder).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return base + QStringLiteral("/zenspan-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

SingleInstance::Acquired SingleInstance::acquire(const QString& dataFolder, int answerTimeoutMs) {
    Acquired result;
    if (!QDir().mkpath(dataFolder)) {
        result.failure = QStringLiteral("Zenspan can't start: the folder %1 can't be made. Check that its parent "
                                        "folder is writable.")
                             .arg(quoted(dataFolder));
        return result;
    }
    auto lock = std::make_unique<QLockFile>(dataFolder + QStringLiteral("/zenspan.lock"));
    // Never stale by age: only a holder that no longer runs gives the lock up.
    lock->setStaleLockTime(0);
    const QString lockPath = dataFolder + QStringLiteral("/zenspan.lock");
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError && !heldByLiveZenspan(lockPath)) {
        // Left by a crash between making and writing it, damaged, or not a file at all: no
        // Zenspan holds it. A file is removed; anything else is moved aside, so nothing is lost.
        qCWarning(lcApp) << "single instance: taking over a stale lock" << lockPath;
        if (!QFile::remove(lockPath))
            QDir().rename(lockPath,
                          lockPath + QStringLiteral(".stale-") + QString::number(QDateTime::currentSecsSinceEpoch()));
    }
    // Reached with the lock already taken, or for a second try after a leftover was cleared away.
    // A live holder makes this try fail too.
    if (!lock->isLocked() && !lock->tryLock(0)) {
        switch (lock->error()) {
        case QLockFile::LockFailedError: {
            // The holder is asked only after the lock was refused. On success the result carries
            // neither an instance nor a failure text.
            if (askToComeForward(socketPath(dataFolder), answerTimeoutMs)) {
                result.outcome = Outcome::forwarded;
                return result;
            }
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            result.failure = QStringLiteral("Zenspan is already running with the data folder %1 (process %2), but "
                                            "it doesn't answer. Quit that Zenspan, then start it again.")
                                 .arg(quoted(dataFolder))
                                 .arg(pid);
            return result;
        }
        case QLockFile::PermissionError:
            result.failure =
                QStringLiteral("Zenspan can't start: the folder %1 is not writable. Zenspan keeps its workspaces "
                               "there.")
                    .arg(quoted(dataFolder));
            return result;
        default: {
            // The remaining errors include a full disk, so the free space picks the text; -1
            // stands for unknown.
            const QStorageInfo disk(dataFolder);
            result.failure = cantMakeLockText(dataFolder, disk.isValid() ? disk.bytesAvailable() : -1,
                                              disk.isValid() ? disk.rootPath() : QString());
            return result;
        }
        }
    }

    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->m_lock = std::move(lock);
    instance->m_server = new QLocalServer(instance.get());
    instance->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = socketPath(dataFolder);
    // A socket file left by a killed instance: the lock says no one listens on it any more.
    QLocalServer::removeServer(socket);
    // Failing to listen does not stop the start: the lock still keeps others out, but they will
    // report that this process doesn't answer.
    if (instance->m_server->listen(socket)) {
        SingleInstance* self = instance.get();
        connect(instance->m_server, &QLocalServer::newConnection, self, &SingleInstance::answer);
    } else {
        qCWarning(lcApp) << "single instance: can't listen for later starts:" << instance->m_server->errorString();
    }
    result.outcome = Outcome::first;
    result.instance = std::move(instance);
    return result;
}

// The server is closed here, while the lock is still held. Left to the parent's cleanup, it would
// close after the members are gone and the lock released, when a new start might already be using
// the same socket path.
SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

void SingleInstance::answer() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QPointer<SingleInstance> self(this);
        // An incomplete line stays buffered until more data arrives. The request is 9 bytes, so a
        // limit of 64 is ample and bounds what is read from a client that sends something else.
        connect(client, &QLocalSocket::readyRead, client, [self, client] {
            if (!client->canReadLine())
                return;
            const QByteArray request = client->readLine(64);
            if (request != kActivate) {
                client->disconnectFromServer();
                return;
            }
            // The callback runs before the reply, so its running time counts against the asker's
            // timeout. Without a callback the request is still confirmed.
            if (self && self->onActivate)
                self->onActivate();
            client->write(kDone);
            client->flush();
            client->disconnectFromServer();
        });
    }
}

} // namespace zenspan
