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

// The first-run screen of the main window: explains what Zenspan needs to read and move windows
// (the Accessibility trust of the platform layer: on this desktop, a window manager that follows
// EWMH answers), shows whether it is there and lets the user continue with or without it
// (AppState::completeOnboarding). There is no permission to grant and no settings page to open:
// the user starts such a window manager, and "Check Again" looks at once. The main window shows
// it while AppState::needsOnboarding() is true and its main view afterwards (RootView does exactly
// that switch). While the window manager is missing it checks every second.
//
// Object names: "onboardingView", "onboardingStatusRow" (a PermissionStatusRow),
// "onboardingHint", "onboardingContinueButton" (shown when granted; the default button),
// "onboardingLimitedModeButton" and "onboardingCheckAgainButton" (the default button),
// both shown while the window manager is missing.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    OnboardingView(AppState& appState, PermissionService& permissions, Clock& clock,
                   QWidget* parent = nullptr);

    PermissionPolling* polling() const { return m_polling; }

protected:
    // Return and Enter press the default button (Continue, or Check Again).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update();

    AppState& m_appState;
    PermissionStatusRow* m_statusRow = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_limited = nullptr;
    QPushButton* m_checkAgain = nullptr;
    PermissionPolling* m_polling = nullptr;
};

// "Window manager found" with a green check, or "No window manager found yet" with an orange mark.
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
