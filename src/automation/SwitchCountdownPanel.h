#pragma once

#include "support/Cancellation.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

namespace zenspan {

// A switch that waits for the countdown.
struct PendingSwitch {
    QUuid workspaceID;
    QString workspaceName;   // as it was when the rule decided, shown in the panel
    QDateTime startedAt;     // the ten seconds count from here (wall-clock time)

    friend bool operator==(const PendingSwitch&, const PendingSwitch&) = default;
};

// The panel's content: "Switching to “name”", "in N s — automation rule", Cancel and Switch Now.
class CountdownView final : public QWidget {
    Q_OBJECT
public:
    CountdownView(PendingSwitch pending, std::function<void(bool)> answer, Clock& clock, QWidget* parent = nullptr);

    // Whole seconds left, never below 0: ⌈10 − elapsed⌉, 0 once that is below 1.
    static int secondsLeft(const QDateTime& startedAt, const QDateTime& now);
    static QString titleText(const QString& workspaceName);
    static QString subtitleText(int seconds);

    // Reads the clock and redraws the number (every 0.5 s while shown).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PendingSwitch m_pending;
    std::function<void(bool)> m_answer;
    Clock& m_clock;
    QLabel* m_subtitle = nullptr;
    QTimer* m_timeline = nullptr;
    QWidget* m_switchNow = nullptr;
};

// The small floating panel that asks before an automatic switch: it names the workspace and
// counts ten seconds down; Cancel answers false, Switch Now or the end of the countdown true.
// The first answer wins; a panel replaced by a newer one never answers. The panel stays above
// ordinary windows on every desktop and never takes the keyboard: the user's window keeps the
// focus, and every key typed goes where the user typed it. The panel's keys are its own only
// once the user gives it the focus, as any window (a click, or the window manager's window
// cycling): then Esc cancels, Return or Enter presses the focused button (Switch Now at first),
// Tab goes between the buttons and Space presses one.
class SwitchCountdownPanel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds checkInterval{250};
    static constexpr int countdownSeconds = 10;

    explicit SwitchCountdownPanel(Clock& clock, QObject* parent = nullptr);
    ~SwitchCountdownPanel() override;

    // Where the panel goes: the usable area of the primary screen (its top-right corner is
    // what counts). Defaults to the primary screen's available geometry.
    std::function<QRect()> usableArea;
    // Called with the panel right after it is shown (the application makes it show on every
    // desktop).
    std::function<void(QWidget*)> onShown;
    // Replaces any countdown on screen (which then never answers) and shows a new one.
    void show(const PendingSwitch& pending, std::function<void(bool)> answer);
    // Takes the panel off the screen and stops its countdown, without answering.
    void dismiss();

    QWidget* panel() const { return m_panel; }
    bool isCounting() const { return m_panel != nullptr; }

private:
    QCoro::Task<> countdown(PendingSwitch pending, std::function<void(bool)> answerOnce, CancelToken token);

    Clock& m_clock;
    QPointer<QWidget> m_panel;
    CancelToken m_timer;
    bool m_hasTimer = false;
};

} // namespace zenspan
