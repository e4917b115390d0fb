/*
 * Runs the NetworkManager client against a fake service on a private message bus. The fake lives
 * in its own thread and answers over D-Bus, while the test thread pumps its event loop until the
 * replies and signals have come in. A WiFiMonitor on top of the client turns them into a stored
 * network name, join reports and the merged network list. A last test uses a bus without the
 * service.
 */
#include "common/PrivateBus.h"
#include "fakes/FakeNetworkManager.h"
#include "platform/linux/NetworkManagerWiFi.h"
#include "services/WiFiMonitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace zenspan {
namespace {

using testkit::FakeBusThread;

class NetworkManagerWiFiTest : public ::testing::Test {
protected:
    // The fake gets its bus address and its data before its thread starts, and the test waits
    // until the service is registered. A client made earlier could find no service on the bus.
    void SetUp() override {
        if (!bus.isRunning())
            GTEST_SKIP() << "needs dbus-daemon";
        client = bus.connect(QStringLiteral("client"));
        fake.address = bus.address();
        {
            // The service thread reads the same data, so it is changed under the mutex. The inner
            // scope gives the lock up before that thread starts.
            QMutexLocker lock(&fake.nm.mutex);
            fake.nm.accessPoints = {QStringLiteral("Office"), QStringLiteral("Home")};
            fake.nm.active = 0;
            fake.nm.saved = {QStringLiteral("Home"), QStringLiteral("Office")};
            // The empty name stands for a network that hides its own; it must not show up in the
            // merged list.
            fake.nm.afterScan = {QStringLiteral("Office"), QStringLiteral("Home"), QStringLiteral("Cafe"), QString()};
        }
        fake.start();
        fake.ready.acquire();
        ASSERT_TRUE(fake.registered);
    }
    void TearDown() override {
        fake.quit();
        fake.wait();
    }
    // Replies arrive through the event loop, so sleeping would not help: this processes events
    // until the condition holds or five seconds are over, then asks once more.
    bool waitFor(const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    testkit::PrivateBus bus;
    // Holds a connection by name until SetUp assigns the real one, because QDBusConnection has no
    // default constructor.
    QDBusConnection client{QStringLiteral("client")};
    FakeBusThread fake;
};

TEST_F(NetworkManagerWiFiTest, StartUpNetworkIsStoredAndAJoinIsReportedOnce) {
    NetworkManagerWiFi wifi(client);
    ASSERT_TRUE(wifi.hasInterface());
    EXPECT_EQ(wifi.authorization(), LocationAuthorization::authorized);
    WiFiMonitor monitor(wifi);
    QStringList joined;
    monitor.onJoined = [&](const QString& name) { joined.append(name); };
    // Read without waiting for the service: the name is there once it answered.
    ASSERT_TRUE(waitFor([&] { return monitor.lastSSID() == QStringLiteral("Office"); }));

    fake.activate(1);
    ASSERT_TRUE(waitFor([&] { return !joined.isEmpty(); }));
    // One more round of events, so that a second report of the same join would be seen by the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(joined, QStringList{QStringLiteral("Home")});
}

TEST_F(NetworkManagerWiFiTest, NetworkListMergesCurrentSavedAndNearby) {
    NetworkManagerWiFi wifi(client);
    WiFiMonitor monitor(wifi);
    using WiFiNetworks::Kind;
    using WiFiNetworks::Network;
    // A network found in several places appears once, under the first kind that fits: "Office" is
    // current, saved and nearby but is listed as current, "Home" as saved.
    EXPECT_EQ(QCoro::waitFor(WiFiNetworks::list(monitor)),
              (QList<Network>{{"Office", Kind::current}, {"Home", Kind::saved}, {"Cafe", Kind::nearby}}));
}

TEST(NetworkManagerWiFiAbsent, NoServiceMeansNoInterfaceAndRestricted) {
    testkit::PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "needs dbus-daemon";
    NetworkManagerWiFi client(bus.connect(QStringLiteral("client")));
    EXPECT_FALSE(client.hasInterface());
    EXPECT_FALSE(client.currentSSID());
    EXPECT_EQ(client.authorization(), LocationAuthorization::restricted);
    // The byte 0xff is not valid UTF-8 and becomes the replacement character, while the rest is
    // kept. The literal is split because "\xffab" would be read as one long hex escape.
    EXPECT_EQ(decodeSSID(QByteArray("\xff" "ab", 3)), QString(QChar(0xFFFD)) + QStringLiteral("ab"));
    EXPECT_FALSE(decodeSSID(QByteArray()));
}

} // namespace
} // namespace zenspan
