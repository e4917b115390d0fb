#pragma once

#include "support/Cancellation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace zenspan {

class AppState;
class Clock;

// Keeps AppState::isAccessibilityTrusted current while the widget it is attached to is on
// screen: while `active()` is true it refreshes the trust at once and then every second (on the
// injected clock), and independently of `active()` it refreshes whenever the application becomes
// active. The once-a-second task stops when the widget is hidden or destroyed, and restarts with
// a fresh first refresh whenever `active()` changes (re-read on every trust change).
class PermissionPolling final : public QObject {
    Q_OBJECT
public:
    using ActiveFunction = std::function<bool()>;

    static constexpr auto interval = std::chrono::seconds(1);

    // Attaches to `host` (which becomes the parent and so owns the polling).
    PermissionPolling(QWidget* host, AppState& appState, Clock& clock, ActiveFunction active);
    ~PermissionPolling() override;

    // Whether the once-a-second task runs now (for tests).
    bool isPolling() const { return m_running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void stop();

    QPointer<QWidget> m_host;
    QPointer<AppState> m_appState;
    Clock& m_clock;
    ActiveFunction m_active;
    CancelToken m_token;
    bool m_running = false;
    bool m_lastActive = false;
};

} // namespace zenspan
