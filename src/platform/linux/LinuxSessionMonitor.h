#pragma once

#include "platform/SessionMonitor.h"
#include "support/Cancellation.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

namespace zenspan {

class Clock;

// The session's power and lock state on Linux.
//
// - Sleep and wake: logind's PrepareForSleep on the system bus, from logind only. While the
//   monitor runs it holds a delay inhibitor of logind's ("sleep", mode "delay"), released right
//   after willSleep's handlers have returned and taken again on waking, so that what they save
//   is on disk before the system sleeps.
// - Lock: the screen saver's ActiveChanged (org.freedesktop.ScreenSaver on the session bus, from
//   the owner of that name) and the LockedHint of this process's logind session; the screen
//   counts as locked while either says so. Both are read again at start and on
//   refreshScreenLock().
// - Screens asleep: the displays' DPMS power level, read every `displayPollInterval` on the
//   clock through `displaysAsleep`, while it answers (an X server without DPMS answers none at
//   once and is not asked again).
//
// A service that is missing simply never tells anything. The buses are parameters, so tests
// speak to fake services on a private bus. Main thread only.
class LinuxSessionMonitor final : public SessionMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds displayPollInterval{5};
    using DisplaysAsleep = std::function<std::optional<bool>()>;

    LinuxSessionMonitor(QDBusConnection system, QDBusConnection session, DisplaysAsleep displaysAsleep, Clock& clock,
                        QObject* parent = nullptr);
    ~LinuxSessionMonitor() override;

    void refreshScreenLock() override;

    // Whether logind's delay inhibitor is held now.
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }
    // Whether the screen counts as locked, as last told.
    bool isScreenLocked() const { return m_toldLocked; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void takeSleepDelay();
    void findSession();
    void readLockedHint();
    void readScreenSaver();
    void updateLock();

    QDBusConnection m_system;
    QDBusConnection m_session;
    DisplaysAsleep m_displaysAsleep;
    Clock& m_clock;
    CancelToken m_polling;
    QDBusUnixFileDescriptor m_sleepDelay;
    bool m_askingForDelay = false;
    std::optional<bool> m_sleeping;
    QString m_sessionPath;
    std::optional<bool> m_screenSaverActive;
    std::optional<bool> m_lockedHint;
    bool m_toldLocked = false;
    std::optional<bool> m_displaysWereAsleep;
};

} // namespace zenspan
