#pragma once

// NetworkManager as a small fake on a test's private bus, served from a thread of its own so
// that blocking calls are answered too. Its answers can be made to take a while.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

namespace zenspan::testkit {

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
    int answerDelayMs = 0;      // how long each answer takes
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
                return answer(bus, m, m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
            return reply(bus, m, QVariant::fromValue(QDBusVariant(value)));
        }
        return answer(bus, m, m.createErrorReply(QDBusError::UnknownMethod, m.member()));
    }

private:
    bool reply(const QDBusConnection& bus, const QDBusMessage& m, const QVariant& value) const {
        return answer(bus, m, value.isValid() ? m.createReply(value) : m.createReply());
    }
    // Sends the answer, after the delay when there is one; the thread goes on serving meanwhile.
    bool answer(const QDBusConnection& bus, const QDBusMessage& m, const QDBusMessage& reply) const {
        if (s.answerDelayMs <= 0)
            return bus.send(reply);
        m.setDelayedReply(true);
        QTimer::singleShot(s.answerDelayMs, [bus, reply] { QDBusConnection(bus).send(reply); });
        return true;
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

} // namespace zenspan::testkit
