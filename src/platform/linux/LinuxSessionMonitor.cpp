/*
 * Turns D-Bus signals and a polled display state into the session monitor's sleep, lock and
 * display signals. The constructor subscribes first and then sends asynchronous queries, whose
 * answers update the same members the signal handlers write. The screen saver and logind each
 * report a lock state, and updateLock merges the two and emits on a change. Sleep revolves around
 * one inhibitor descriptor, asked for while awake and dropped once willSleep has been emitted.
 * Display polling runs in a detached coroutine that the destructor cancels.
 */
#include "platform/linux/LinuxSessionMonitor.h"

#include "support/Clock.h"
#include "support/Coroutines.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <unistd.h>

namespace zenspan {

namespace {

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};

// Runs `done` with the reply once it arrives, if `context` is still there.
template <typename Reply, typename Done>
void whenAnswered(QObject* context, const QDBusPendingCall& call, Done done) {
    // Parenting the watcher to `context` covers a context that dies first: the watcher goes with
    // it and `finished` is not delivered.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher*) {
        // This runs inside the watcher's own signal, so deletion has to wait for the event loop;
        // the reply below is still read from it.
        watcher->deleteLater();
        const Reply reply = *watcher;
        done(reply);
    });
}

// The monitor may be destroyed during a sleep, so the QPointer is tested again on each turn before
// it is dereferenced. The clock comes by reference and must stay alive while a sleep is pending.
QCoro::Task<void> pollDisplays(QPointer<LinuxSessionMonitor> self, Clock& clock, CancelToken token,
                               std::function<bool(LinuxSessionMonitor&)> poll) {
    while (self && !token.isCancelled()) {
        // A false from `poll` ends the polling for good; nothing starts it again.
        if (!poll(*self))
            co_return;
        co_await clock.sleep(LinuxSessionMonitor::displayPollInterval, token);
    }
}

} // namespace

LinuxSessionMonitor::LinuxSessionMonitor(QDBusConnection system, QDBusConnection session,
                                         DisplaysAsleep displaysAsleep, Clock& clock, QObject* parent)
    : SessionMonitor(parent), m_system(std::move(system)), m_session(std::move(session)),
      m_displaysAsleep(std::move(displaysAsleep)), m_clock(clock) {
    if (m_system.isConnected()) {
        // Naming the service means only its owner is heard.
        m_system.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)));
        // The subscription comes before this request, so a sleep announced while the request is
        // under way is already noted in m_sleeping when the answer arrives.
        takeSleepDelay();
        findSession();
    }
    if (m_session.isConnected()) {
        // A service may signal on either path. If it signals on both, the second signal sets the
        // same value again and updateLock drops it.
        for (const QString& path : kScreenSaverPaths)
            m_session.connect(kScreenSaverService, path, kScreenSaverInterface, QStringLiteral("ActiveChanged"), this,
                              SLOT(onScreenSaverActiveChanged(bool)));
        readScreenSaver();
    }
    if (m_displaysAsleep) {
        detach(pollDisplays(QPointer<LinuxSessionMonitor>(this), m_clock, m_polling, [](LinuxSessionMonitor& self) {
            const std::optional<bool> asleep = self.m_displaysAsleep();
            if (!asleep)
                return false;
            // Before the first reading the displays count as awake: a first reading of true emits
            // screensDidSleep, a first reading of false emits nothing.
            const bool changed = self.m_displaysWereAsleep.value_or(false) != *asleep;
            self.m_displaysWereAsleep = asleep;
            if (changed)
                emit(*asleep ? self.screensDidSleep() : self.screensDidWake());
            return true;
        }));
    }
}

// The polling coroutine is detached and can outlive the monitor, so it is told to stop through its
// token.
LinuxSessionMonitor::~LinuxSessionMonitor() { m_polling.cancel(); }

// Asks logind for a delay inhibitor, which lasts as long as the returned descriptor stays open.
// The answer comes later, so m_askingForDelay keeps a second request from being sent in the
// meantime.
void LinuxSessionMonitor::takeSleepDelay() {
    if (m_sleepDelay.isValid() || m_askingForDelay || !m_system.isConnected())
        return;
    m_askingForDelay = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager,
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode, in this order.
    call << QStringLiteral("sleep") << QStringLiteral("Zenspan")
         << QStringLiteral("Saving the time statistics before the computer sleeps") << QStringLiteral("delay");
    whenAnswered<QDBusPendingReply<QDBusUnixFileDescriptor>>(
        this, m_system.asyncCall(call), [this](const QDBusPendingReply<QDBusUnixFileDescriptor>& reply) {
            // Cleared on failure too, otherwise no later wake could ask again.
            m_askingForDelay = false;
            // Asked before sleeping and answered after: only hold it while awake.
            if (reply.isValid() && m_sleeping != true)
                m_sleepDelay = reply.value();
        });
}

// Looks up the logind session this process belongs to. If the lookup fails, m_sessionPath stays
// empty, readLockedHint does nothing, and the lock state rests on the screen saver alone.
void LinuxSessionMonitor::findSession() {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(::getpid());
    whenAnswered<QDBusPendingReply<QDBusObjectPath>>(
        this, m_system.asyncCall(call), [this](const QDBusPendingReply<QDBusObjectPath>& reply) {
            if (!reply.isValid() || reply.value().path().isEmpty())
                return;
            m_sessionPath = reply.value().path();
            // Subscribing before the first read leaves no gap in which a change of LockedHint
            // could go unnoticed.
            m_system.connect(kLogin1Service, m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                             SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
            readLockedHint();
        });
}

void LinuxSessionMonitor::readLockedHint() {
    if (m_sessionPath.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, m_sessionPath, kProperties, QStringLiteral("Get"));
    call << kLogin1Session << QStringLiteral("LockedHint");
    whenAnswered<QDBusPendingReply<QDBusVariant>>(this, m_system.asyncCall(call),
                                                  [this](const QDBusPendingReply<QDBusVariant>& reply) {
                                                      if (!reply.isValid())
                                                          return;
                                                      const QVariant value = reply.value().variant();
                                                      // A value of another type is ignored instead of
                                                      // converted, so the last known hint stays in force.
                                                      if (value.metaType().id() != QMetaType::Bool)
                                                          return;
                                                      m_lockedHint = value.toBool();
                                                      updateLock();
                                                  });
}

// An error reply leaves m_screenSaverActive as it was, so a missing service does not turn a known
// lock into an unlock.
void LinuxSessionMonitor::readScreenSaver() {
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPaths[0], kScreenSaverInterface,
                                                       QStringLiteral("GetActive"));
    whenAnswered<QDBusPendingReply<bool>>(this, m_session.asyncCall(call), [this](const QDBusPendingReply<bool>& reply) {
        if (!reply.isValid())
            return;
        m_screenSaverActive = reply.value();
        updateLock();
    });
}

// Returns before the answers are in. A difference shows up later as screenDidLock or
// screenDidUnlock, and an unchanged state emits nothing.
void LinuxSessionMonitor::refreshScreenLock() {
    if (m_session.isConnected())
        readScreenSaver();
    readLockedHint();
}

// A source that has not reported yet counts as unlocked. Example: the screen saver turns active
// and screenDidLock is emitted; LockedHint then turns true and nothing is emitted; the screen
// saver ends and the hint still holds the lock; the hint turns false and screenDidUnlock is
// emitted.
void LinuxSessionMonitor::updateLock() {
    const bool locked = m_screenSaverActive.value_or(false) || m_lockedHint.value_or(false);
    if (locked == m_toldLocked)
        return;
    // Stored before emitting, so a handler that calls isScreenLocked() sees the new state.
    m_toldLocked = locked;
    if (locked)
        emit screenDidLock();
    else
        emit screenDidUnlock();
}

void LinuxSessionMonitor::onPrepareForSleep(bool start) {
    // Drops repeated announcements. m_sleeping starts empty and equals neither value, so the first
    // signal passes whichever it is.
    if (m_sleeping == start)
        return;
    m_sleeping = start;
    if (start) {
        // Directly connected handlers have returned when this emit does; work they queue for later
        // is not covered by the delay.
        emit willSleep();
        // Everything that had to happen first has happened: let the system sleep.
        m_sleepDelay = QDBusUnixFileDescriptor();
    } else {
        emit didWake();
        // The previous descriptor was given up before sleeping, so the next sleep needs a new one.
        takeSleepDelay();
    }
}

void LinuxSessionMonitor::onScreenSaverActiveChanged(bool active) {
    m_screenSaverActive = active;
    updateLock();
}

void LinuxSessionMonitor::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                     const QStringList& invalidated) {
    // The signal covers all interfaces of the session object, and the interface name tells whose
    // properties changed.
    if (interface != kLogin1Session)
        return;
    const auto found = changed.constFind(QStringLiteral("LockedHint"));
    if (found != changed.constEnd() && found->metaType().id() == QMetaType::Bool) {
        m_lockedHint = found->toBool();
        updateLock();
    } else if (invalidated.contains(QStringLiteral("LockedHint"))) {
        // An invalidated property is named without its value, so the value has to be fetched.
        readLockedHint();
    }
}

} // namespace zenspan
