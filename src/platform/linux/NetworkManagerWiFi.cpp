/*
 * Reads Wi-Fi state from NetworkManager over D-Bus in two styles: short blocking calls for the
 * constructor and currentSSID, and awaited asynchronous calls for the methods that return a task.
 * The constructor looks up the Wi-Fi device once, and the later reads return nothing when that
 * found none. Answers pass through shared helpers that turn a failed call into an empty result,
 * unwrap the D-Bus types and decode the network name. A change of the active access point is
 * announced without the new name, so listeners have to read it themselves.
 */
#include "platform/linux/NetworkManagerWiFi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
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

// QtDBus takes time-outs as int milliseconds.
int timeoutMs() { return int(NetworkManagerWiFi::callTimeout.count()); }
int answerTimeoutMs() { return int(NetworkManagerWiFi::answerTimeout.count()); }

QDBusMessage methodCall(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// Properties are read through the standard Properties interface, so the interface that owns the
// property travels as the first argument.
QDBusMessage propertyCall(const QString& path, const QString& interface, const QString& name) {
    return methodCall(path, kProperties, QStringLiteral("Get"), {interface, name});
}

// The reply itself; an invalid message when the call failed.
QDBusMessage answerOf(const QDBusMessage& reply) {
    // An invalid message has no arguments, so callers can detect a failed call by testing
    // arguments().isEmpty().
    return reply.type() == QDBusMessage::ReplyMessage ? reply : QDBusMessage();
}

// The value a property read answered; none when it failed.
std::optional<QVariant> valueOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps its result in a D-Bus variant, so the QDBusVariant has to be opened to reach the
    // value itself.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// A call with a short time-out, waited for; an invalid message when it failed.
QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message) {
    // QDBus::Block waits without running the event loop, so no slot of this thread runs in the
    // middle of the call.
    return answerOf(bus.call(message, QDBus::Block, timeoutMs()));
}

// A call whose answer is awaited, not waited for.
QDBusPendingCall callLater(const QDBusConnection& bus, const QDBusMessage& message) {
    // The time-out can be ten times that of the blocking calls, 5000 ms against 500, because no
    // thread stands still for it.
    return bus.asyncCall(message, answerTimeoutMs());
}

// A container may arrive still marshalled in a QDBusArgument or already converted to its Qt type;
// both forms are accepted.
QList<QDBusObjectPath> objectPaths(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

// Accepts both forms, as objectPaths does. An invalid QVariant, such as a missing map entry gives,
// becomes an empty array.
QByteArray bytes(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QByteArray>(value.value<QDBusArgument>());
    return value.toByteArray();
}

// Path of the active access point in a read of ActiveAccessPoint; empty when there is none.
QString activePoint(const std::optional<QVariant>& value) {
    const QString path = value ? value->value<QDBusObjectPath>().path() : QString();
    // A D-Bus object path cannot be empty, so "/" stands for no access point.
    return path == QLatin1String("/") ? QString() : path;
}

// Declared early because accessPointSSIDs needs it, while its definition has to follow decodeSSID.
std::optional<QString> decodedSSID(const std::optional<QVariant>& value);

// Waits for each call in turn (they all run at once) and keeps the names `decode` reads from the
// answers. Uses nothing of the client, which may be gone by then.
template <typename Decode>
QCoro::Task<QStringList> namesFrom(QList<QDBusPendingCall> calls, Decode decode) {
    QStringList names;
    // The calls are already under way, so the whole wait is close to that of the slowest answer,
    // not the sum of all. Names keep the order of `calls`, failed answers are left out, and
    // repeated names stay repeated.
    for (QDBusPendingCall& pending : calls) {
        const QDBusMessage reply = co_await pending;
        if (const std::optional<QString> name = decode(reply))
            names.append(*name);
    }
    co_return names;
}

// Both parameters are taken by value, since a coroutine's reference parameters could dangle once
// it is suspended. Several access points can share one network name, so the result may hold
// duplicates.
QCoro::Task<QStringList> accessPointSSIDs(QDBusConnection bus, QList<QDBusObjectPath> points) {
    QList<QDBusPendingCall> calls;
    for (const QDBusObjectPath& point : points)
        calls.append(callLater(bus, propertyCall(point.path(), kAccessPoint, QStringLiteral("Ssid"))));
    co_return co_await namesFrom(calls, [](const QDBusMessage& reply) { return decodedSSID(valueOf(reply)); });
}

} // namespace

std::optional<QString> decodeSSID(const QByteArray& bytes) {
    // An access point that hides its name can report it as empty; that must not appear as a
    // network without a name.
    if (bytes.isEmpty())
        return std::nullopt;
    // fromUtf8 replaces bad sequences with U+FFFD.
    return QString::fromUtf8(bytes);
}

namespace {
// The unnamed namespace is reopened so that this defines the function declared above; outside it,
// this would be a second function of the same name.
std::optional<QString> decodedSSID(const std::optional<QVariant>& value) {
    return value ? decodeSSID(bytes(*value)) : std::nullopt;
}
} // namespace

// The lookup blocks: one call for the list and one for each device tried. With three devices and a
// hung service that is at most 4 × 500 = 2000 ms.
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
    const QDBusMessage reply = call(m_bus, methodCall(kPath, kManager, QStringLiteral("GetDevices")));
    if (reply.arguments().isEmpty())
        return;
    // Set even when the device list is empty. NetworkManager is then present without a Wi-Fi
    // device, so authorization() says authorized while hasInterface() says false.
    m_answered = true;
    for (const QDBusObjectPath& device : objectPaths(reply.arguments().constFirst())) {
        const std::optional<QVariant> type = valueOf(call(m_bus, propertyCall(device.path(), kDevice, QStringLiteral("DeviceType"))));
        // A device whose type cannot be read is passed over, and the search goes on with the next
        // one.
        if (type && type->toUInt() == kDeviceTypeWifi) {
            m_device = device.path();
            return;
        }
    }
}

void NetworkManagerWiFi::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // The presence of the key is enough, so joining, switching and losing an access point all emit
    // the signal.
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
    // Two blocking reads in a row, first the access point's path and then its name, so this can
    // take up to 2 × 500 = 1000 ms.
    const QString point = activePoint(valueOf(call(m_bus, propertyCall(m_device, kWireless, QStringLiteral("ActiveAccessPoint")))));
    if (point.isEmpty())
        return std::nullopt;
    return decodedSSID(valueOf(call(m_bus, propertyCall(point, kAccessPoint, QStringLiteral("Ssid")))));
}

// The coroutines below copy what they need before their first wait and use nothing of the
// client after it, so the client may go while they wait.
QCoro::Task<std::optional<QString>> NetworkManagerWiFi::readCurrentSSID() {
    if (m_device.isEmpty())
        co_return std::nullopt;
    const QDBusConnection bus = m_bus;
    // m_device is read while the message is built, before the coroutine suspends; what follows
    // uses the local copies.
    const QString point = activePoint(valueOf(co_await callLater(bus, propertyCall(m_device, kWireless, QStringLiteral("ActiveAccessPoint")))));
    if (point.isEmpty())
        co_return std::nullopt;
    // This read needs the path from the first answer, so the two cannot run side by side.
    co_return decodedSSID(valueOf(co_await callLater(bus, propertyCall(point, kAccessPoint, QStringLiteral("Ssid")))));
}

QCoro::Task<QStringList> NetworkManagerWiFi::savedSSIDs() {
    if (m_device.isEmpty())
        co_return QStringList{};
    const QDBusConnection bus = m_bus;
    const QDBusMessage reply = answerOf(co_await callLater(bus, methodCall(kSettingsPath, kSettings, QStringLiteral("ListConnections"))));
    if (reply.arguments().isEmpty())
        co_return QStringList{};
    // All requests are sent before the first is awaited, so many saved connections cost little
    // more time than one.
    QList<QDBusPendingCall> calls;
    for (const QDBusObjectPath& connection : objectPaths(reply.arguments().constFirst()))
        calls.append(callLater(bus, methodCall(connection.path(), kConnection, QStringLiteral("GetSettings"))));
    co_return co_await namesFrom(calls, [](const QDBusMessage& settings) -> std::optional<QString> {
        if (settings.type() != QDBusMessage::ReplyMessage || settings.arguments().isEmpty())
            return std::nullopt;
        // a{sa{sv}}: the "802-11-wireless" group's "ssid".
        const QDBusArgument argument = settings.arguments().constFirst().value<QDBusArgument>();
        // Nested maps arrive still marshalled, so they are extracted into a matching Qt type here.
        QMap<QString, QVariantMap> groups;
        argument >> groups;
        // A wired or VPN connection has no such group. Both value() calls then fall back to
        // defaults, bytes() gives an empty array and decodeSSID gives none, so the connection
        // drops out of the list.
        return decodeSSID(bytes(groups.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid"))));
    });
}

// No value means that no scan was started, for lack of a device or because the request failed. An
// empty list means that it was started but no names could be read.
QCoro::Task<std::optional<QStringList>> NetworkManagerWiFi::scanSSIDs() {
    if (m_device.isEmpty())
        co_return std::nullopt;
    const QDBusConnection bus = m_bus;
    const QString device = m_device;
    // LastScan is read before the request is made: the bus keeps the order of one sender's calls.
    QDBusPendingCall lastScan = callLater(bus, propertyCall(device, kWireless, QStringLiteral("LastScan")));
    // RequestScan expects a map of options; fromValue passes the empty map as one argument of that
    // type.
    QDBusPendingCall requested =
        callLater(bus, methodCall(device, kWireless, QStringLiteral("RequestScan"), {QVariant::fromValue(QVariantMap())}));
    // If this read failed, `before` is empty and the first LastScan value read in the loop counts
    // as a move.
    const std::optional<QVariant> before = valueOf(co_await lastScan);
    if ((co_await requested).type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // The scan is done once LastScan has moved; checked every 250 ms up to the time-out.
    QElapsedTimer waited;
    waited.start();
    // Example: with `before` at 41000, a read of 41000 leads to a pause and a read of 48500 ends
    // the loop. The limit is tested between reads and does not cut one short, so the wait can run
    // somewhat past scanTimeout.
    while (waited.elapsed() < scanTimeout.count()) {
        const std::optional<QVariant> now = valueOf(co_await callLater(bus, propertyCall(device, kWireless, QStringLiteral("LastScan"))));
        if (now && (!before || now->toLongLong() != before->toLongLong()))
            break;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(250);
        // Suspends until the timer fires, leaving the thread free to run its event loop.
        co_await pause;
    }
    // Reached after a time-out as well, in which case the list may come from an earlier scan.
    const std::optional<QVariant> points = valueOf(co_await callLater(bus, propertyCall(device, kWireless, QStringLiteral("AccessPoints"))));
    if (!points)
        co_return QStringList{};
    co_return co_await accessPointSSIDs(bus, objectPaths(*points));
}

} // namespace zenspan
