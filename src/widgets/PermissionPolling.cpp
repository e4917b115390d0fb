#include "widgets/PermissionPolling.h"

#include "model/AppState.h"
#include "support/Clock.h"
#include "support/Coroutines.h"

#include <QEvent>
#include <QGuiApplication>

namespace zenspan {

namespace {

// Refreshes at once, then once a second until cancelled or the state is gone.
QCoro::Task<> pollTrust(QPointer<AppState> appState, Clock* clock, CancelToken token) {
    while (!token.isCancelled()) {
        if (!appState)
            co_return;
        appState->refreshAccessibilityTrust();
        if (token.isCancelled())
            co_return;
        // Awaited into a variable: g++ 12 mis-compiles a co_await inside this `if` condition in
        // a loop (the frame is resumed after it was left).
        const bool slept = co_await clock->sleep(PermissionPolling::interval, token);
        if (!slept)
            co_return;
    }
}

} // namespace

PermissionPolling::PermissionPolling(QWidget* host, AppState& appState, Clock& clock, ActiveFunction active)
    : QObject(host), m_host(host), m_appState(&appState), m_clock(clock), m_active(std::move(active)) {
    setObjectName(QStringLiteral("permissionPolling"));
    host->installEventFilter(this);
    // The task is keyed by `active`: a trust change that flips it restarts or stops the task.
    connect(&appState, &AppState::accessibilityTrustedChanged, this, [this] {
        const bool active = m_active && m_active();
        if (active != m_lastActive)
            restart();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_host && m_host->isVisible() && m_appState)
            m_appState->refreshAccessibilityTrust();
    });
    if (host->isVisible())
        restart();
}

PermissionPolling::~PermissionPolling() { stop(); }

bool PermissionPolling::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host) {
        if (event->type() == QEvent::Show)
            restart();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return false;
}

void PermissionPolling::restart() {
    stop();
    m_lastActive = m_active && m_active();
    if (!m_lastActive || !m_host || !m_host->isVisible() || !m_appState)
        return;
    m_token = CancelToken();
    m_running = true;
    const CancelToken token = m_token;
    QPointer<PermissionPolling> self = this;
    // Started here, not queued: the first refresh happens as the screen appears.
    detach([](QPointer<PermissionPolling> self, QPointer<AppState> appState, Clock* clock,
              CancelToken token) -> QCoro::Task<> {
        co_await pollTrust(appState, clock, token);
        if (self && self->m_token == token)
            self->m_running = false;
    }(self, m_appState, &m_clock, token));
}

void PermissionPolling::stop() {
    m_token.cancel();
    m_running = false;
}

} // namespace zenspan
