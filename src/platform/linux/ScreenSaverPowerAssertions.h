#pragma once

#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QHash>
#include <memory>

namespace zenspan {

// Display-sleep assertions through the session's screen saver service
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit). The desktop ends an inhibition when our bus
// connection closes, so an assertion never outlives the process.
//
// When the service cannot be reached or refuses, the assertion is taken from `fallback` (the X
// screen saver suspension), if one is set. Ids handed out are our own, so ids of the two
// sources never collide.
class ScreenSaverPowerAssertions final : public PowerAssertions {
public:
    static constexpr const char* defaultService = "org.freedesktop.ScreenSaver";
    static constexpr const char* defaultPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* interfaceName = "org.freedesktop.ScreenSaver";
    // The application name the screen saver service lists for the inhibition.
    static constexpr const char* applicationName = "Zenspan";

    explicit ScreenSaverPowerAssertions(QDBusConnection bus = QDBusConnection::sessionBus(),
                                        QString service = QString::fromLatin1(defaultService),
                                        QString path = QString::fromLatin1(defaultPath));

    // Tasks still waiting for the desktop's answer no longer reach the fallback.
    ~ScreenSaverPowerAssertions() override;

    // Where assertions come from when the screen saver service is absent. Not owned; must live
    // as long as this object.
    void setFallback(PowerAssertions* fallback);

    QCoro::Task<std::optional<AssertionID>> createAssertion(AssertionType type, QString name) override;
    void releaseAssertion(AssertionID id) override;

private:
    struct Held {
        bool viaFallback = false;
        quint32 cookie = 0; // the service's cookie, or the fallback's id
    };
    struct State {
        QDBusConnection bus;
        QString service;
        QString path;
        PowerAssertions* fallback = nullptr;
        AssertionID nextID = 1;
        QHash<AssertionID, Held> held;
    };
    std::shared_ptr<State> m_state;
};

} // namespace zenspan
