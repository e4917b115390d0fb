/*
 * Answers two D-Bus calls by hand: a property read gets the map of windows, and ShowFolders has
 * its list of addresses recorded before an empty reply goes out. Other messages are reported as
 * not handled. A test fills the windows before a call and reads the record after it.
 */
#pragma once

// A small org.freedesktop.FileManager1 object for tests: a fixed list of windows and a record
// of the folders it was asked to show.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>

namespace testdbus {

class FileManagerObject final : public QDBusVirtualObject {
public:
    QMap<QString, QStringList> windows;
    QStringList shown;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The property's name is not looked at, so every Get receives the windows.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && message.member() == QLatin1String("Get")) {
            QDBusArgument map;
            map.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QStringList>());
            for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
                map.beginMapEntry();
                map << it.key() << it.value();
                map.endMapEntry();
            }
            map.endMap();
            // Get returns a variant by the D-Bus standard, hence the QDBusVariant around the map.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(map)))));
            return true;
        }
        if (message.member() == QLatin1String("ShowFolders") && !message.arguments().isEmpty()) {
            shown += message.arguments().first().toStringList();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

} // namespace testdbus
