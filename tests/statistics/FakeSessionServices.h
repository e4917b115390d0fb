#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zenspan::testing {

// A D-Bus daemon of the test's own, so no fake service ever meets the user's or another test's.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_process;
    QString m_address;
    QStringList m_names;
};

// logind's manager: hands out delay inhibitors (the write end of a pipe whose read end it keeps,
// so it sees when the holder lets go) and names the caller's session.
class FakeLogindManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogindManager() override {
        for (int fd : m_readEnds)
            ::close(fd);
    }
    QStringList inhibitions;
    QList<int> m_readEnds;

    // Inhibitors handed out and not yet released by their holder.
    int heldInhibitors() const {
        int held = 0;
        for (int fd : m_readEnds) {
            pollfd p{fd, POLLIN, 0};
            const bool released = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLIN));
            held += released ? 0 : 1;
        }
        return held;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        inhibitions.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        m_readEnds.append(fds[0]);
        QDBusUnixFileDescriptor handed(fds[1]);   // a copy of its own
        ::close(fds[1]);
        return handed;
    }
    QDBusObjectPath GetSessionByPID(quint32) { return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31")); }
};

// The caller's logind session, with its LockedHint property.
class FakeLogindSession final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool locked = false;
    bool lockedHint() const { return locked; }
};

// The screen saver: GetActive and its ActiveChanged signal.
class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;
public Q_SLOTS:
    bool GetActive() { return active; }
};

} // namespace zenspan::testing
