#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace zenspan {

// What became of one application of a restore plan.
enum class AppLaunchOutcome {
    alreadyRunning,   // it was running (and was unhidden if it was hidden)
    launched,         // the restore launched it
    notInstalled,     // not running and not installed
    launchFailed,     // launching it failed
    couldNotStart,    // it was launched, but its process ended in failure without showing a window
    showedNoWindow,   // it was launched without saved windows, and showed no window within the launch time-out
    // The entries below follow the plan's: they name an application whose windows the switch
    // asked to take out of view, and that still shows one of them.
    notHidden,        // outside the workspace: asked to hide, a window of it stayed in view
    notMinimized,     // of the workspace: an extra window of it, asked to minimize, stayed in view
};

// Why a saved window was skipped, or why placing it failed.
enum class WindowRestoreReason {
    accessibilityOff,   // skipped: the restore ran without the Accessibility permission
    appNotRunning,      // skipped: no running application has the window's identifier
    windowNotFound,     // skipped: the application runs, but no live window was matched
    fullScreen,         // skipped: the matched window is in full screen and left as it is
    noDisplays,         // skipped: no display is connected
    moveRefused,        // failed: the application did not accept the new position and size
    frameUnusable,      // skipped: the saved frame holds numbers that are not finite
    documentMissing,    // skipped: the window's document file no longer exists
};

// What became of one saved window: placed on a display, skipped, or failed, with a reason.
class WindowRestoreOutcome {
public:
    enum class Kind { placed, skipped, failed };

    // skipped(windowNotFound): what a saved window is until a live window is placed for it.
    // Also lets containers hold outcomes by value.
    WindowRestoreOutcome() : WindowRestoreOutcome(Kind::skipped, {}, false, WindowRestoreReason::windowNotFound) {}

    // Moved onto the display called `displayName`; `isFallbackDisplay` when the saved display
    // is not connected and the main (else the first) display stood in.
    static WindowRestoreOutcome placed(QString displayName, bool isFallbackDisplay) {
        return WindowRestoreOutcome(Kind::placed, std::move(displayName), isFallbackDisplay,
                                    WindowRestoreReason::accessibilityOff);
    }
    static WindowRestoreOutcome skipped(WindowRestoreReason reason) {
        return WindowRestoreOutcome(Kind::skipped, {}, false, reason);
    }
    static WindowRestoreOutcome failed(WindowRestoreReason reason) {
        return WindowRestoreOutcome(Kind::failed, {}, false, reason);
    }

    Kind kind() const { return m_kind; }
    // placed only.
    const QString& displayName() const { return m_displayName; }
    bool isFallbackDisplay() const { return m_isFallbackDisplay; }
    // skipped and failed only.
    WindowRestoreReason reason() const { return m_reason; }

    // Equal kind and equal payload of that kind.
    friend bool operator==(const WindowRestoreOutcome& a, const WindowRestoreOutcome& b);

private:
    WindowRestoreOutcome(Kind kind, QString displayName, bool fallback, WindowRestoreReason reason)
        : m_kind(kind), m_displayName(std::move(displayName)), m_isFallbackDisplay(fallback), m_reason(reason) {}

    Kind m_kind;
    QString m_displayName;
    bool m_isFallbackDisplay = false;
    WindowRestoreReason m_reason;
};

size_t qHash(const WindowRestoreOutcome& outcome, size_t seed = 0) noexcept;

// The outcome of a restore, per application of its plan and per saved window, with the counts
// of the other windows it closed or minimized and of the launch-profile items it opened.
// Complete only when the restore has returned it.
struct RestoreReport {
    struct AppResult {
        QString bundleID;
        QString name;
        AppLaunchOutcome outcome = AppLaunchOutcome::alreadyRunning;
        // launchFailed: the desktop's reason, when it gave one.
        QString failureReason;

        friend bool operator==(const AppResult&, const AppResult&) = default;
    };

    struct WindowResult {
        QString appName;   // from the saved window
        QString title;     // from the saved window
        WindowRestoreOutcome outcome;
        // The restore reopened the window's document or content itself and a live window was
        // matched to it.
        bool reopened = false;

        friend bool operator==(const WindowResult&, const WindowResult&) = default;
    };

    // One per application of the plan, in plan order; then one per application still in view
    // that the switch meant to hide or minimize (notHidden, notMinimized).
    QList<AppResult> apps;
    QList<WindowResult> windows;   // one per saved window, in saved order
    int closedWindowCount = 0;     // other windows closed
    int profileOpenedCount = 0;    // launch-profile items opened
    int minimizedWindowCount = 0;  // other windows minimized

    friend bool operator==(const RestoreReport&, const RestoreReport&) = default;

    int placedWindowCount() const;
    // Skipped for any reason.
    int skippedWindowCount() const;
    int failedWindowCount() const;
    int launchedAppCount() const;
    // Applications not installed, whose launch failed, that could not start or showed no window,
    // and those left in view that should not have been.
    int problemAppCount() const;

    // The line under the report sheet's title, parts joined by " · ":
    // "N window(s) placed", then only when above zero: "N skipped", "N failed",
    // "N app(s) launched", "N other window(s) closed", "N other window(s) minimized".
    QString summary() const;
};

size_t qHash(const RestoreReport::AppResult& result, size_t seed = 0) noexcept;
size_t qHash(const RestoreReport::WindowResult& result, size_t seed = 0) noexcept;
size_t qHash(const RestoreReport& report, size_t seed = 0) noexcept;

} // namespace zenspan
