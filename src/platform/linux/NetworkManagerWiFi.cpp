#include "platform/linux/NetworkManagerWiFi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace zenspan {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettings = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnection = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint kDeviceTypeWifi = 2;

int timeoutMs() { return int(NetworkManagerWiFi::callTimeout.count()); }

// A call with a short time-out; an invalid message when it failed.
QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs());
    return reply.type() == QDBusMessage::ReplyMessage ? reply : QDBusMessage();
}

std::optional<QVariant> busProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                                 const QString& name) {
    const QDBusMessage reply = call(bus, path, kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> objectPaths(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

QByteArray bytes(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QByteArray>(value.value<QDBusArgument>());
    return value.toByteArray();
}

} // namespace

std::optional<QString> decodeSSID(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    // fromUtf8 replaces bad sequences with U+FFFD.
    return QString::fromUtf8(bytes);
}

NetworkManagerWiFi::NetworkManagerWiFi(QDBusConnection bus, QObject* parent) : WiFiClient(parent), m_bus(bus) {
    if (!m_bus.isConnected())
        return;
    findDevice();
    if (!m_device.isEmpty()) {
        m_bus.connect(kService, m_device, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void NetworkManagerWiFi::findDevice() {
    const QDBusMessage reply = call(m_bus, kPath, kManager, QStringLiteral("GetDevices"));
    if (reply.arguments().isEmpty())
        return;
    m_answered = true;
    for (const QDBusObjectPath& device : objectPaths(reply.arguments().constFirst())) {
        const std::optional<QVariant> type = busProperty(m_bus, device.path(), kDevice, QStringLiteral("DeviceType"));
        if (type && type->toUInt() == kDeviceTypeWifi) {
            m_device = device.path();
            return;
        }
    }
}

void NetworkManagerWiFi::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == kWireless && changed.contains(QStringLiteral("ActiveAccessPoint")))
        emit ssidDidChange();
}

bool NetworkManagerWiFi::hasInterface() const { return !m_device.isEmpty(); }

LocationAuthorization NetworkManagerWiFi::authorization() const {
    return m_answered ? LocationAuthorization::authorized : LocationAuthorization::restricted;
}

std::optional<QString> NetworkManagerWiFi::currentSSID() const {
    if (m_device.isEmpty())
        return std::nullopt;
    const std::optional<QVariant> ap = busProperty(m_bus, m_device, kWireless, QStringLiteral("ActiveAccessPoint"));
    if (!ap)
        return std::nullopt;
    const QString path = ap->value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == QLatin1String("/"))
        return std::nullopt;
    const std::optional<QVariant> ssid = busProperty(m_bus, path, kAccessPoint, QStringLiteral("Ssid"));
    return ssid ? decodeSSID(bytes(*ssid)) : std::nullopt;
}

QStringList NetworkManagerWiFi::savedSSIDs() const {
    QStringList names;
    if (m_device.isEmpty())
        return names;
    const QDBusMessage reply = call(m_bus, kSettingsPath, kSettings, QStringLiteral("ListConnections"));
    if (reply.arguments().isEmpty())
        return names;
    for (const QDBusObjectPath& connection : objectPaths(reply.arguments().constFirst())) {
        const QDBusMessage settings = call(m_bus, connection.path(), kConnection, QStringLiteral("GetSettings"));
        if (settings.arguments().isEmpty())
            continue;
        // a{sa{sv}}: the "802-11-wireless" group's "ssid".
        const QDBusArgument argument = settings.arguments().constFirst().value<QDBusArgument>();
        QMap<QString, QVariantMap> groups;
        argument >> groups;
        const QVariantMap wireless = groups.value(QStringLiteral("802-11-wireless"));
        if (const std::optional<QString> name = decodeSSID(bytes(wireless.value(QStringLiteral("ssid")))))
            names.append(*name);
    }
    return names;
}

QStringList NetworkManagerWiFi::accessPointSSIDs() const {
    QStringList names;
    const std::optional<QVariant> points = busProperty(m_bus, m_device, kWireless, QStringLiteral("AccessPoints"));
    if (!points)
        return names;
    for (const QDBusObjectPath& point : objectPaths(*points)) {
        const std::optional<QVariant> ssid = busProperty(m_bus, point.path(), kAccessPoint, QStringLiteral("Ssid"));
        if (!ssid)
            continue;
        if (const std::optional<QString> name = decodeSSID(bytes(*ssid)))
            names.append(*name);
    }
    return names;
}

QCoro::Task<std::optional<QStringList>> NetworkManagerWiFi::scanSSIDs() {
    if (m_device.isEmpty())
        co_return std::nullopt;
    QPointer<NetworkManagerWiFi> self = this;
    const std::optional<QVariant> before = busProperty(m_bus, m_device, kWireless, QStringLiteral("LastScan"));
    QDBusMessage request = QDBusMessage::createMethodCall(kService, m_device, kWireless, QStringLiteral("RequestScan"));
    request.setArguments({QVariant::fromValue(QVariantMap())});
    const QDBusMessage answer = co_await m_bus.asyncCall(request, timeoutMs());
    if (!self)
        co_return std::nullopt;
    if (answer.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // The scan is done once LastScan has moved; checked every 250 ms up to the time-out.
    QElapsedTimer waited;
    waited.start();
    while (self && waited.elapsed() < scanTimeout.count()) {
        const std::optional<QVariant> now = busProperty(m_bus, m_device, kWireless, QStringLiteral("LastScan"));
        if (now && (!before || now->toLongLong() != before->toLongLong()))
            break;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(250);
        co_await pause;
    }
    if (!self)
        co_return std::nullopt;
    co_return accessPointSSIDs();
}

} // namespace zenspan
