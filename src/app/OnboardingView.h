#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zenspan {

class AppState;
class Clock;
class PermissionService;
class PermissionPolling;
class PermissionStatusRow;

// The first-run screen of the main window: explains the Accessibility permission, shows its
// state and lets the user continue with or without it (AppState::completeOnboarding). The main
// window shows it while AppState::needsOnboarding() is true and its main view afterwards
// (RootView does exactly that switch). While the permission is missing it polls it every second.
//
// Object names: "onboardingView", "onboardingStatusRow" (a PermissionStatusRow),
// "onboardingHint", "onboardingContinueButton" (shown when granted; the default button),
// "onboardingLimitedModeButton" and "onboardingOpenSettingsButton" (the default button),
// both shown while the permission is missing.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    OnboardingView(AppState& appState, PermissionService& permissions, Clock& clock,
                   QWidget* parent = nullptr);

    PermissionPolling* polling() const { return m_polling; }

protected:
    // Return and Enter press the default button (Continue, or Open System Settings).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update();

    AppState& m_appState;
    PermissionStatusRow* m_statusRow = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_limited = nullptr;
    QPushButton* m_openSettings = nullptr;
    PermissionPolling* m_polling = nullptr;
};

// "Access granted" with a green check, or "Not granted yet" with an orange mark.
// Object names of its parts: "permissionStatusIcon", "permissionStatusText".
class PermissionStatusRow final : public QWidget {
    Q_OBJECT
public:
    explicit PermissionStatusRow(bool isGranted, QWidget* parent = nullptr);
    void setGranted(bool isGranted);
    bool isGranted() const { return m_granted; }
    QString text() const;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    bool m_granted = false;
};

} // namespace zenspan
