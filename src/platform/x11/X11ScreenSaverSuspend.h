#pragma once

#include "platform/PowerAssertions.h"

#include <QPointer>
#include <QSet>
#include <optional>

namespace zenspan {

class X11Connection;

// Display-sleep assertions through the X server itself: the MIT-SCREEN-SAVER extension's
// Suspend request stops the server's screen saver timer and its DPMS timer together. Used where
// no session screen saver service answers on D-Bus.
//
// The server keeps one suspension for this connection while any assertion is held: it is asked
// for when the first assertion is taken and lifted when the last one is released. The server
// lifts it by itself when the connection closes, so it never outlives the process.
//
// Main thread only.
class X11ScreenSaverSuspend final : public PowerAssertions {
public:
    // `connection` is not owned; without one (no X server), or when the server lacks the
    // extension, every assertion is refused.
    explicit X11ScreenSaverSuspend(X11Connection* connection);
    // Lifts the suspension if one is still held.
    ~X11ScreenSaverSuspend() override;

    QCoro::Task<std::optional<AssertionID>> createAssertion(AssertionType type, QString name) override;
    void releaseAssertion(AssertionID id) override;

    // Whether this object holds the server's screen saver suspended.
    bool isSuspending() const { return m_suspended; }

private:
    bool extensionAvailable();

    QPointer<X11Connection> m_connection;
    // Asked once: the extension is there in version 1.1 or later (the first with Suspend).
    std::optional<bool> m_available;
    AssertionID m_nextID = 1;
    QSet<AssertionID> m_held;
    bool m_suspended = false;
};

} // namespace zenspan
