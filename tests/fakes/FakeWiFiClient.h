#pragma once

#include "platform/WiFi.h"

namespace zenspan {

// An in-memory Wi-Fi interface: the test sets the joined network, the saved and nearby names,
// and emits the change events itself.
class FakeWiFiClient final : public WiFiClient {
public:
    bool interfacePresent = true;
    std::optional<QString> ssid;
    QStringList saved;
    std::optional<QStringList> nearby = QStringList{};
    LocationAuthorization status = LocationAuthorization::authorized;
    int scans = 0;

    bool hasInterface() const override { return interfacePresent; }
    std::optional<QString> currentSSID() const override { return interfacePresent ? ssid : std::nullopt; }
    QCoro::Task<QStringList> savedSSIDs() override { co_return saved; }
    QCoro::Task<std::optional<QStringList>> scanSSIDs() override {
        ++scans;
        co_return interfacePresent ? nearby : std::nullopt;
    }
    LocationAuthorization authorization() const override { return status; }

    // Joins `name` (none: leaves the network) and tells the listeners.
    void join(const std::optional<QString>& name) {
        ssid = name;
        emit ssidDidChange();
    }
};

} // namespace zenspan
