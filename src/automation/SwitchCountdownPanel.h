#pragma once

#include "platform/HotKeys.h"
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

class HotkeyService;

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

    // Whether the user went into the panel and to its Cancel button.
    bool cancelHasFocus() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PendingSwitch m_pending;
    std::function<void(bool)> m_answer;
    Clock& m_clock;
    QLabel* m_subtitle = nullptr;
    QTimer* m_timeline = nullptr;
    QWidget* m_switchNow = nullptr;
    QWidget* m_cancel = nullptr;
};

// The small floating panel that asks before an automatic switch: it names the workspace and
// counts ten seconds down; Cancel answers false, Switch Now or the end of the countdown true.
// The first answer wins; a panel replaced by a newer one never answers. The panel stays above
// ordinary windows on every desktop and does not take the keyboard focus when it shows: the
// user's window keeps it. While it shows, Esc (Cancel) and Return or Enter (Switch Now) are
// taken from the whole desktop, so they answer wherever the focus is; they are let go as soon
// as the panel goes. A user who clicks the panel gives it the focus: Tab then goes between the
// buttons, Space presses the focused one, and Return presses Cancel when that has the focus.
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
    // Where Esc and Return are taken from the desktop while a panel shows; none: only the
    // panel's own keys and buttons answer.
    void setKeys(HotkeyService* keys) { m_keys = keys; }
    // The keys a showing panel takes: Esc, Return, the keypad's Enter.
    static const QList<KeyCombination>& answerKeys();

    // Replaces any countdown on screen (which then never answers) and shows a new one.
    void show(const PendingSwitch& pending, std::function<void(bool)> answer);
    // Takes the panel off the screen and stops its countdown, without answering.
    void dismiss();

    QWidget* panel() const { return m_panel; }
    bool isCounting() const { return m_panel != nullptr; }

private:
    QCoro::Task<> countdown(PendingSwitch pending, std::function<void(bool)> answerOnce, CancelToken token);

    void takeKeys(std::function<void(bool)> answerOnce);
    void releaseKeys();

    Clock& m_clock;
    QPointer<QWidget> m_panel;
    CancelToken m_timer;
    bool m_hasTimer = false;
    HotkeyService* m_keys = nullptr;
    bool m_holdsKeys = false;
};

} // namespace zenspan
