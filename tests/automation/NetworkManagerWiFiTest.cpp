// NetworkManager as a small fake on the session's private bus, served from a thread of its
// own so that the backing's blocking calls are answered.
#include "common/PrivateBus.h"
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

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDevicePath = kRoot + QStringLiteral("/Devices/1");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

using Settings = QMap<QString, QVariantMap>;

// What the fake NetworkManager holds; read by its thread, set by the test.
struct FakeState {
    QMutex mutex;
    QStringList accessPoints;   // SSIDs of the access points, index = number in the path
    int active = -1;            // index of the active one, -1 none
    QStringList saved;
    QStringList afterScan;      // what a scan finds
    qlonglong lastScan = 100;
};

class FakeNetworkManager final : public QDBusVirtualObject {
public:
    explicit FakeNetworkManager(FakeState& state) : s(state) {}

    QString introspect(const QString&) const override { return {}; }

    static QDBusObjectPath pointPath(int i) { return QDBusObjectPath(kRoot + QStringLiteral("/AccessPoint/%1").arg(i)); }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        QMutexLocker lock(&s.mutex);
        const QString path = m.path();
        if (m.member() == QLatin1String("GetDevices"))
            return reply(bus, m, QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDevicePath)}));
        if (m.member() == QLatin1String("ListConnections")) {
            QList<QDBusObjectPath> list;
            for (int i = 0; i < s.saved.size(); ++i)
                list.append(QDBusObjectPath(kRoot + QStringLiteral("/Settings/%1").arg(i)));
            return reply(bus, m, QVariant::fromValue(list));
        }
        if (m.member() == QLatin1String("GetSettings")) {
            const int i = path.section(QLatin1Char('/'), -1).toInt();
            Settings settings;
            settings.insert(QStringLiteral("802-11-wireless"), QVariantMap{{QStringLiteral("ssid"), s.saved.value(i).toUtf8()}});
            return reply(bus, m, QVariant::fromValue(settings));
        }
        if (m.member() == QLatin1String("RequestScan")) {
            s.accessPoints = s.afterScan;
            ++s.lastScan;
            return reply(bus, m, {});
        }
        if (m.member() == QLatin1String("Get")) {
            const QString name = m.arguments().value(1).toString();
            QVariant value;
            if (path == kDevicePath && name == QLatin1String("DeviceType"))
                value = uint(2);
            else if (path == kDevicePath && name == QLatin1String("ActiveAccessPoint"))
                value = QVariant::fromValue(s.active < 0 ? QDBusObjectPath(QStringLiteral("/")) : pointPath(s.active));
            else if (path == kDevicePath && name == QLatin1String("LastScan"))
                value = s.lastScan;
            else if (path == kDevicePath && name == QLatin1String("AccessPoints")) {
                QList<QDBusObjectPath> list;
                for (int i = 0; i < s.accessPoints.size(); ++i)
                    list.append(pointPath(i));
                value = QVariant::fromValue(list);
            } else if (name == QLatin1String("Ssid"))
                value = s.accessPoints.value(path.section(QLatin1Char('/'), -1).toInt()).toUtf8();
            else
                return bus.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
            return reply(bus, m, QVariant::fromValue(QDBusVariant(value)));
        }
        return bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
    }

private:
    static bool reply(const QDBusConnection& bus, const QDBusMessage& m, const QVariant& value) {
        return bus.send(value.isValid() ? m.createReply(value) : m.createReply());
    }
    FakeState& s;
};

// Serves the fake from its own thread and bus connection.
class FakeBusThread final : public QThread {
public:
    FakeState nm;
    QSemaphore ready;
    bool registered = false;
    QString address;

    void run() override {
        qDBusRegisterMetaType<Settings>();
        {
            FakeNetworkManager object(nm);
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-nm"));
            registered = bus.registerService(kService)
                && bus.registerVirtualObject(kRoot, &object, QDBusConnection::SubPath);
            ready.release();
            exec();
            bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
            bus.unregisterService(kService);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-nm"));
    }

    // Makes access point `i` the active one and says so, as NetworkManager does.
    void activate(int i) {
        {
            QMutexLocker lock(&nm.mutex);
            nm.active = i;
        }
        QDBusMessage signal = QDBusMessage::createSignal(kDevicePath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal.setArguments({kWireless,
                             QVariantMap{{QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(FakeNetworkManager::pointPath(i))}},
                             QStringList()});
        QDBusConnection(QStringLiteral("fake-nm")).send(signal);
    }
};

class NetworkManagerWiFiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning())
            GTEST_SKIP() << "needs dbus-daemon";
        client = bus.connect(QStringLiteral("client"));
        fake.address = bus.address();
        {
            QMutexLocker lock(&fake.nm.mutex);
            fake.nm.accessPoints = {QStringLiteral("Office"), QStringLiteral("Home")};
            fake.nm.active = 0;
            fake.nm.saved = {QStringLiteral("Home"), QStringLiteral("Office")};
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
    bool waitFor(const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    testkit::PrivateBus bus;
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
    EXPECT_EQ(monitor.lastSSID(), QStringLiteral("Office"));

    fake.activate(1);
    ASSERT_TRUE(waitFor([&] { return !joined.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(joined, QStringList{QStringLiteral("Home")});
}

TEST_F(NetworkManagerWiFiTest, NetworkListMergesCurrentSavedAndNearby) {
    NetworkManagerWiFi wifi(client);
    WiFiMonitor monitor(wifi);
    using WiFiNetworks::Kind;
    using WiFiNetworks::Network;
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
    EXPECT_EQ(decodeSSID(QByteArray("\xff" "ab", 3)), QString(QChar(0xFFFD)) + QStringLiteral("ab"));
    EXPECT_FALSE(decodeSSID(QByteArray()));
}

} // namespace
} // namespace zenspan
