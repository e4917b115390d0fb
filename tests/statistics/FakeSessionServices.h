#pragma once

#include "common/PrivateBus.h"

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

using testkit::PrivateBus;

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
