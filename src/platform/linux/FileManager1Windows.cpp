/*
 * Asks the running file manager over D-Bus which locations its windows show, has it show folders,
 * and finds its process id. Each query is a coroutine that gives up at once without a bus
 * connection, otherwise sends one call and resumes when the reply or the time-out arrives. An
 * error reply, a time-out and an unexpected answer all end in none or false, so callers can't tell
 * them apart.
 */
#include "platform/linux/FileManager1Windows.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>

namespace zenspan {

FileManager1Windows::FileManager1Windows(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus)), m_timeoutMs(timeoutMs) {}

QCoro::Task<std::optional<QHash<QString, QStringList>>> FileManager1Windows::openWindowsWithLocations() {
    if (!m_bus.isConnected())
        co_return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << interface << QStringLiteral("OpenWindowsWithLocations");
    // Never start a file manager just to ask what it shows.
    message.setAutoStartService(false);
    QDBusPendingCall call = m_bus.asyncCall(message, m_timeoutMs);
    const QDBusMessage reply = co_await call;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // Properties.Get wraps the value in a variant, which is taken off here. Qt leaves a container
    // it has no registered type for as a QDBusArgument still to be read.
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        co_return std::nullopt;
    // Const on purpose: it selects the reading overloads of beginMapEntry() and endMapEntry().
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Checked before reading, as the extraction below fits only a map from a string to a list of
    // strings.
    if (argument.currentSignature() != QLatin1String("a{sas}"))
        co_return std::nullopt;
    QHash<QString, QStringList> windows;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString window;
        QStringList locations;
        argument.beginMapEntry();
        argument >> window >> locations;
        argument.endMapEntry();
        windows.insert(window, locations);
    }
    argument.endMap();
    co_return windows;
}

QCoro::Task<bool> FileManager1Windows::showFolders(QList<QUrl> folders) {
    if (!m_bus.isConnected())
        co_return false;
    QStringList uris;
    for (const QUrl& folder : folders)
        uris.append(QString::fromUtf8(folder.toEncoded()));
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowFolders"));
    // The second argument is the interface's startup id; without it the call would not match the
    // method's signature.
    message << uris << QString();
    // Only a file manager that runs already: the bus would start whichever one claims the name.
    message.setAutoStartService(false);
    QDBusPendingCall call = m_bus.asyncCall(message, m_timeoutMs);
    const QDBusMessage reply = co_await call;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<qint64>> FileManager1Windows::ownerProcess() {
    if (!m_bus.isConnected())
        co_return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    // The question goes to the bus itself, which replies with an error when nobody owns the name.
    message << service;
    QDBusPendingCall call = m_bus.asyncCall(message, m_timeoutMs);
    const QDBusMessage reply = co_await call;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const qint64 pid = reply.arguments().first().toLongLong(&ok);
    if (!ok || pid <= 0)
        co_return std::nullopt;
    co_return pid;
}

} // namespace zenspan
