#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Whether the program may read the names of Wi-Fi networks. On Linux nothing asks the user:
// the names are readable wherever the network service answers.
enum class LocationAuthorization { notDetermined, restricted, denied, authorized };

// The Wi-Fi interface as automation sees it: the network joined now, the networks saved in
// the system's settings, a scan for nearby ones, and an event when the joined network changes.
// The Linux backing asks NetworkManager; tests use FakeWiFiClient. GUI thread only; signals are
// emitted on the GUI thread.
class WiFiClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WiFiClient() override = default;

    // Whether there is a Wi-Fi interface.
    virtual bool hasInterface() const = 0;
    // The name of the network joined now; none when there is no interface, no network or no
    // readable name.
    virtual std::optional<QString> currentSSID() const = 0;
    // The same name, read without making the caller wait; by default the answer above.
    virtual QCoro::Task<std::optional<QString>> readCurrentSSID();
    // The names of the saved networks, in the system's order; profiles without a name are left
    // out. Read without making the caller wait.
    virtual QCoro::Task<QStringList> savedSSIDs() = 0;
    // The names of the networks nearby, in no particular order (hidden networks left out); none
    // when the scan failed or there is no interface.
    virtual QCoro::Task<std::optional<QStringList>> scanSSIDs() = 0;
    virtual LocationAuthorization authorization() const = 0;

Q_SIGNALS:
    // The joined network may have changed.
    void ssidDidChange();
    // The authorization changed.
    void authorizationDidChange();
};

inline QCoro::Task<std::optional<QString>> WiFiClient::readCurrentSSID() { co_return currentSSID(); }

} // namespace zenspan
