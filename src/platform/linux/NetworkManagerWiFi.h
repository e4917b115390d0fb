#pragma once

#include "platform/WiFi.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <chrono>

namespace zenspan {

// The Wi-Fi interface over NetworkManager on the system bus (tests pass a private bus): the
// first device of type Wi-Fi, its active access point's Ssid, the saved connections'
// 802-11-wireless ssid, and a scan (RequestScan, then the access points once LastScan has
// moved). A change of the device's ActiveAccessPoint is the change event. Names are decoded as
// UTF-8 with replacement; empty names count as none. The reads that return a task never make the
// caller wait: their calls are sent at once, side by side, and their answers awaited. The
// others are short calls with a time-out, so a hung service costs at most that long; without
// NetworkManager there is no interface and the authorization reads as restricted.
class NetworkManagerWiFi final : public WiFiClient {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds callTimeout{500};
    static constexpr std::chrono::milliseconds answerTimeout{5000};
    static constexpr std::chrono::milliseconds scanTimeout{10000};

    explicit NetworkManagerWiFi(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool hasInterface() const override;
    std::optional<QString> currentSSID() const override;
    QCoro::Task<std::optional<QString>> readCurrentSSID() override;
    QCoro::Task<QStringList> savedSSIDs() override;
    QCoro::Task<std::optional<QStringList>> scanSSIDs() override;
    LocationAuthorization authorization() const override;

    // The Wi-Fi device's object path; empty when there is none.
    QString devicePath() const { return m_device; }

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void findDevice();

    QDBusConnection m_bus;
    QString m_device;
    bool m_answered = false;
};

// Decodes a network name as UTF-8, bad sequences replaced; none when empty.
std::optional<QString> decodeSSID(const QByteArray& bytes);

} // namespace zenspan
