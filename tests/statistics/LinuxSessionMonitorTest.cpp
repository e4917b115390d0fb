/*
 * Drives LinuxSessionMonitor over a private D-Bus daemon, where one connection owns the fake
 * logind and screen saver and a second one belongs to the monitor. The tests call startMonitor,
 * which builds the monitor and turns its signals into words in the shared events list. They then
 * change a fake, send the matching bus signal and wait for the list to grow, because delivery over
 * the bus is asynchronous. State put in a fake before startMonitor counts as the state at start.
 * Display power does not come over the bus: it is read through a callback, on the manual clock.
 */
#include "statistics/FakeSessionServices.h"

#include "platform/linux/LinuxSessionMonitor.h"
#include "support/ManualClock.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::testing;
using zenspan::testkit::waitUntil;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind and a screen saver on a private bus, and a monitor that listens to them.
class SessionServices : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can take both
    // connections and both services as given.
    void SetUp() override {
        if (!bus.isRunning())
            GTEST_SKIP() << "needs dbus-daemon";
        services = bus.connect(QStringLiteral("services"));
        listener = bus.connect(QStringLiteral("listener"));
        ASSERT_TRUE(services.isConnected() && listener.isConnected());
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
        // The objects are exported before the names are claimed, so that a caller who finds a name
        // on the bus also finds the objects behind it.
        ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, exported));
        ASSERT_TRUE(services.registerObject(sessionPath, &loginSession, exported));
        ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, exported));
        ASSERT_TRUE(services.registerService(login1));
        ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    // The one listener connection fills both bus parameters, since the fakes for both services
    // live on the same private bus. The recording connections are made after the constructor
    // returns, so a signal emitted inside the constructor would not reach events.
    void startMonitor(LinuxSessionMonitor::DisplaysAsleep displays = {}) {
        monitor = std::make_unique<LinuxSessionMonitor>(listener, listener, std::move(displays), clock);
        // Only the first entry names std::pair: the list's type is deduced from it and the other
        // braces convert to it. This works because the listed signals all have the same member
        // function type.
        for (auto [signal, name] : {std::pair{&SessionMonitor::willSleep, "sleep"}, {&SessionMonitor::didWake, "wake"},
                                    {&SessionMonitor::screenDidLock, "lock"}, {&SessionMonitor::screenDidUnlock, "unlock"},
                                    {&SessionMonitor::screensDidSleep, "screens sleep"},
                                    {&SessionMonitor::screensDidWake, "screens wake"}})
            QObject::connect(monitor.get(), signal, [this, name = QString::fromLatin1(name)] { events << name; });
    }

    void send(const QDBusMessage& message) { ASSERT_TRUE(services.send(message)); }
    // logind sends this signal twice around a sleep: with true before it and with false after it.
    void prepareForSleep(bool start) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                                    QStringLiteral("PrepareForSleep"));
        m << start;
        send(m);
    }
    // The fake's state changes before the signal goes out, so a monitor that reads the property
    // back on hearing it gets the same value as the signal carries.
    void screenSaverActive(bool active) {
        screenSaver.active = active;
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                    QStringLiteral("org.freedesktop.ScreenSaver"),
                                                    QStringLiteral("ActiveChanged"));
        m << active;
        send(m);
    }
    // PropertiesChanged carries the interface name, a map of changed values and a list of
    // invalidated names. The new value travels in the map, so the list stays empty.
    void lockedHint(bool locked) {
        loginSession.locked = locked;
        QDBusMessage m = QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
        m << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
          << QStringList();
        send(m);
    }
    // Returns as soon as at least count events are in, so surplus events do not fail here. The
    // tests compare the whole list afterwards to catch those.
    bool waitForEvents(int count) {
        return waitUntil([&] { return events.size() >= count; }, 10000);
    }

    // Members are destroyed in reverse order, so the bus goes last, after the monitor, the fakes
    // and the connections that use it.
    PrivateBus bus;
    // QDBusConnection has no default constructor, so both connections start as placeholders that
    // SetUp replaces.
    QDBusConnection services{QString()};
    QDBusConnection listener{QString()};
    FakeLogindManager manager;
    FakeLogindSession loginSession;
    FakeScreenSaver screenSaver;
    ManualClock clock;
    std::unique_ptr<LinuxSessionMonitor> monitor;
    QStringList events;
};

} // namespace

TEST_F(SessionServices, SleepWaitsForItsHandlersThroughADelayInhibitor) {
    startMonitor();
    // The inhibitor is requested over the bus, so it is not held yet when startMonitor returns.
    ASSERT_TRUE(waitUntil([&] { return monitor->holdsSleepDelay(); }, 10000));
    EXPECT_EQ(manager.inhibitions,
              QStringList{"sleep|Zenspan|Saving the time statistics before the computer sleeps|delay"});
    EXPECT_EQ(manager.heldInhibitors(), 1);

    bool heldWhileSaving = false;
    // A direct connection, run in the same emission as the recording one and after it. It sees the
    // inhibitor count while willSleep is still being handled, which shows that the release comes
    // after the handlers and not before them.
    QObject::connect(monitor.get(), &SessionMonitor::willSleep, [&] { heldWhileSaving = manager.heldInhibitors() == 1; });
    prepareForSleep(true);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(heldWhileSaving);
    EXPECT_FALSE(monitor->holdsSleepDelay());
    EXPECT_EQ(manager.heldInhibitors(), 0);   // released once the handlers returned

    prepareForSleep(false);
    ASSERT_TRUE(waitForEvents(2));
    ASSERT_TRUE(waitUntil([&] { return manager.heldInhibitors() == 1; }, 10000));   // taken again
    EXPECT_EQ(events, (QStringList{"sleep", "wake"}));

    // Someone else speaking logind's signal is not heard.
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    // An ignored signal leaves nothing to wait for, so a real lock event follows it and the list
    // is compared after that. Had the stranger been heard, a second "sleep" would stand in the
    // list.
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
    fake << true;
    ASSERT_TRUE(stranger.send(fake));
    screenSaverActive(true);   // an end marker
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events, (QStringList{"sleep", "wake", "lock"}));
}

// Locked is the OR of two sources, and only a change of the result is told. With saver and logind
// as bits, the first four steps give 10, 11, 01 and 00, so just the first and the last produce an
// event.
TEST_F(SessionServices, TheScreenCountsAsLockedWhileTheScreenSaverOrLogindSaysSo) {
    startMonitor();
    screenSaverActive(true);
    ASSERT_TRUE(waitForEvents(1));
    lockedHint(true);          // still locked: nothing new
    screenSaverActive(false);  // logind still says locked
    lockedHint(false);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, (QStringList{"lock", "unlock"}));

    // An unlock lost while asleep: the state read again on asking tells it.
    lockedHint(true);
    ASSERT_TRUE(waitForEvents(3));
    loginSession.locked = false;   // changed without a signal
    monitor->refreshScreenLock();
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(events, (QStringList{"lock", "unlock", "lock", "unlock"}));
}

TEST_F(SessionServices, StartingWhileLockedTellsTheLock) {
    // Set before the monitor exists and never signalled, so the lock can only come from the
    // monitor's own reading at start.
    loginSession.locked = true;
    startMonitor();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, QStringList{"lock"});
    EXPECT_TRUE(monitor->isScreenLocked());
}

// The reads run 1 at start, 2 asleep, 3 still asleep, 4 awake and 5 without an answer. Reads 2 and
// 4 change the state and give one event each; read 3 repeats it and gives none.
TEST_F(SessionServices, DisplayPowerIsReadOnTheClockWhileTheServerAnswers) {
    std::optional<bool> asleep = false;
    int reads = 0;
    startMonitor([&] {
        ++reads;
        return asleep;
    });
    EXPECT_EQ(reads, 1);
    asleep = true;
    clock.advance(LinuxSessionMonitor::displayPollInterval);
    clock.advance(LinuxSessionMonitor::displayPollInterval);
    asleep = false;
    clock.advance(LinuxSessionMonitor::displayPollInterval);
    EXPECT_EQ(events, (QStringList{"screens sleep", "screens wake"}));
    asleep = std::nullopt;   // the server stops answering: no more reads
    clock.advance(LinuxSessionMonitor::displayPollInterval);
    // Three intervals pass at once, yet the count stays at 5: the empty answer ended the polling
    // rather than delaying it.
    clock.advance(LinuxSessionMonitor::displayPollInterval * 3);
    EXPECT_EQ(reads, 5);
}
