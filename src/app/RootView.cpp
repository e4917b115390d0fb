/*
 * Switches a widget stack between onboarding and the main view, building each on first need. The
 * constructor and needsOnboardingChanged both go through update(), which can be repeated without
 * building anything twice.
 */
#include "app/RootView.h"

#include "app/OnboardingView.h"
#include "model/AppState.h"

namespace zenspan {

RootView::RootView(AppState& appState, PermissionService& permissions, Clock& clock, MainViewFactory makeMainView,
                   QWidget* parent)
    : QStackedWidget(parent), m_appState(appState), m_permissions(permissions), m_clock(clock),
      m_makeMainView(std::move(makeMainView)) {
    setObjectName(QStringLiteral("rootView"));
    connect(&appState, &AppState::needsOnboardingChanged, this, &RootView::update);
    update();
}

void RootView::update() {
    if (m_appState.needsOnboarding()) {
        if (!m_onboarding) {
            m_onboarding = new OnboardingView(m_appState, m_permissions, m_clock, this);
            addWidget(m_onboarding);
        }
        setCurrentWidget(m_onboarding);
        return;
    }
    // A factory that returns null leaves the pointer empty, so the next update() asks it again.
    if (!m_mainView && m_makeMainView) {
        m_mainView = m_makeMainView(this);
        if (m_mainView)
            addWidget(m_mainView);
    }
    if (m_mainView)
        setCurrentWidget(m_mainView);
    // Onboarding never comes back once completed.
    if (m_onboarding) {
        // removeWidget() does not delete the page. Deletion waits for the event loop, since this
        // may run inside a click on one of the page's own buttons.
        removeWidget(m_onboarding);
        m_onboarding->deleteLater();
        m_onboarding = nullptr;
    }
}

} // namespace zenspan
