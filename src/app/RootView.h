#pragma once

#include "app/OnboardingView.h"

#include <QPointer>
#include <QStackedWidget>
#include <functional>

namespace zenspan {

class AppState;
class Clock;
class PermissionService;

// The content of the main window: the onboarding screen while AppState::needsOnboarding() is
// true, the main view afterwards; it switches the moment the flag changes. The main view is
// built by `makeMainView` on first need (so a first run does not build it behind onboarding).
// Object name: "rootView".
class RootView final : public QStackedWidget {
    Q_OBJECT
public:
    using MainViewFactory = std::function<QWidget*(QWidget* parent)>;

    RootView(AppState& appState, PermissionService& permissions, Clock& clock,
             MainViewFactory makeMainView, QWidget* parent = nullptr);

    // The onboarding screen while it is shown, else null.
    OnboardingView* onboarding() const { return m_onboarding; }
    // The main view once it has been built, else null.
    QWidget* mainView() const { return m_mainView; }

private:
    void update();

    AppState& m_appState;
    PermissionService& m_permissions;
    Clock& m_clock;
    MainViewFactory m_makeMainView;
    QPointer<OnboardingView> m_onboarding;
    QPointer<QWidget> m_mainView;
};

} // namespace zenspan
