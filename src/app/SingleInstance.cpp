#include "app/SingleInstance.h"

#include "support/Logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace zenspan {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

QString quoted(const QString& path) { return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path)); }

// Asks the process listening at `socket` to come forward; true once it said it did.
bool askToComeForward(const QString& socket, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket client;
        client.connectToServer(socket);
        if (client.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            client.write(kActivate);
            client.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
            QByteArray reply;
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

} // namespace

QString SingleInstance::socketPath(const QString& dataFolder) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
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
    if (!lock->tryLock(0)) {
        switch (lock->error()) {
        case QLockFile::LockFailedError: {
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
        default:
            result.failure = QStringLiteral("Zenspan can't start: the lock file in %1 can't be made.")
                                 .arg(quoted(dataFolder));
            return result;
        }
    }

    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->m_lock = std::move(lock);
    instance->m_server = new QLocalServer(instance.get());
    instance->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = socketPath(dataFolder);
    // A socket file left by a killed instance: the lock says no one listens on it any more.
    QLocalServer::removeServer(socket);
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

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

void SingleInstance::answer() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QPointer<SingleInstance> self(this);
        connect(client, &QLocalSocket::readyRead, client, [self, client] {
            if (!client->canReadLine())
                return;
            const QByteArray request = client->readLine(64);
            if (request != kActivate) {
                client->disconnectFromServer();
                return;
            }
            if (self && self->onActivate)
                self->onActivate();
            client->write(kDone);
            client->flush();
            client->disconnectFromServer();
        });
    }
}

} // namespace zenspan
