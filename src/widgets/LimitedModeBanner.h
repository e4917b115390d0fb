#pragma once

#include <QFrame>

namespace zenspan {

class AppState;
class Clock;
class PermissionService;
class PermissionPolling;

// The orange notice "Limited mode" with its "Check Again" button. The host shows it only
// while Accessibility is not granted (no EWMH window manager answers); while it is on screen it
// checks every second, so it can vanish by itself (the host follows
// AppState::accessibilityTrustedChanged). The button checks at once.
// Object names: "limitedModeBanner", "limitedModeGrantButton".
class LimitedModeBanner final : public QFrame {
    Q_OBJECT
public:
    LimitedModeBanner(AppState& appState, PermissionService& permissions, Clock& clock,
                      QWidget* parent = nullptr);

    // Asks the platform's trust check with its prompt (its answer is not used), then opens the
    // desktop's settings page for it where there is one (on X11 there is none). Both always
    // run, in this order.
    static void requestAccessibility(PermissionService& permissions);

    PermissionPolling* polling() const { return m_polling; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PermissionPolling* m_polling = nullptr;
};

} // namespace zenspan
