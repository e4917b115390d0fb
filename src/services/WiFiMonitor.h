#pragma once

#include "platform/WiFi.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Reports each Wi-Fi network the computer joins, by name. The network joined at creation is
// remembered, not reported; a check that finds no name forgets it, so leaving and rejoining a
// network reports it again. Names are read without waiting for the network service; the
// latest check's answer wins. One monitor exists, held by the dependency container.
class WiFiMonitor final : public QObject {
    Q_OBJECT
public:
    explicit WiFiMonitor(WiFiClient& client, QObject* parent = nullptr);

    WiFiClient& client() const { return m_client; }
    LocationAuthorization authorizationStatus() const { return m_client.authorization(); }

    // The name found by the latest check that answered; none when it found none.
    const std::optional<QString>& lastSSID() const { return m_lastSSID; }

    // Called with the name of a newly joined network.
    std::function<void(const QString& ssid)> onJoined;
    // Called after every change of the authorization, once the name has been read again.
    std::function<void()> onAuthorizationChange;

    // Reads the current name; reports it when it is a name and differs from the last one.
    void ssidChanged();

private:
    QCoro::Task<> check(bool report);

    WiFiClient& m_client;
    std::optional<QString> m_lastSSID;
    quint64 m_checks = 0;
    bool m_authorizationChanged = false;
};

// The networks the rule editor offers: the current one, the saved ones, then those nearby,
// each name once.
namespace WiFiNetworks {

enum class Kind { current, saved, nearby };

struct Network {
    QString name;
    Kind kind = Kind::nearby;
    friend bool operator==(const Network&, const Network&) = default;
};

// The current name first, then the saved names in their order, then the nearby names sorted by
// code point; empty names and names already listed (canonically equal) left out.
QList<Network> merge(const std::optional<QString>& current, const QStringList& saved, const QStringList& nearby);

// Reads the current and saved names, scans, and merges. Never fails.
QCoro::Task<QList<Network>> list(WiFiMonitor& monitor);

} // namespace WiFiNetworks

} // namespace zenspan
