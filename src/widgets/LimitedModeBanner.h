#pragma once

#include <QFrame>

namespace zenspan {

class AppState;
class Clock;
class PermissionService;
class PermissionPolling;

// The orange notice "Limited mode" with its "Grant Access…" button. The host shows it only
// while Accessibility is not granted; while it is on screen it polls the permission every
// second, so it can vanish by itself (the host follows AppState::accessibilityTrustedChanged).
// Object names: "limitedModeBanner", "limitedModeGrantButton".
class LimitedModeBanner final : public QFrame {
    Q_OBJECT
public:
    LimitedModeBanner(AppState& appState, PermissionService& permissions, Clock& clock,
                      QWidget* parent = nullptr);

    // Shows the platform's trust prompt (its answer is not used), then opens the desktop's
    // Accessibility settings. Both always run, in this order.
    static void requestAccessibility(PermissionService& permissions);

    PermissionPolling* polling() const { return m_polling; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PermissionPolling* m_polling = nullptr;
};

} // namespace zenspan
