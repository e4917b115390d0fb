#pragma once

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// How an application takes part in the desktop. Only regular applications are offered to the
// user as workspace members; accessory (tray/menu-bar only) and prohibited (background,
// windowless) processes are left out of most lists.
enum class ActivationPolicy {
    Regular,
    Accessory,
    Prohibited,
};

// One running application as the desktop sees it at the moment it was read. A snapshot value:
// later hides, activations or the end of the process are not reflected in an existing copy
// (read the list again, or follow the workspace's signals).
struct RunningApplication {
    qint32 processIdentifier = 0;
    // The application's identity: its desktop-entry id without ".desktop" (for example
    // "org.gnome.Nautilus"). Empty when the process cannot be tied to a desktop entry.
    QString bundleIdentifier;
    // The desktop entry's Name in the current locale. Empty when there is none; callers fall
    // back to the bundle identifier.
    QString localizedName;
    // The desktop entry file (file URL), when known.
    QUrl bundleURL;
    // The executable of the process (from /proc), when known.
    QString executablePath;
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    // All of the application's windows are minimized (an application with no windows is not
    // hidden).
    bool isHidden = false;
    // The application owns the active window.
    bool isActive = false;
    // The process has ended but the application was still listed when read.
    bool isTerminated = false;
    bool isFinishedLaunching = true;
    // When the process started; invalid when unknown.
    QDateTime launchDate;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// What an installed application declares about itself (its desktop entry).
struct ApplicationInfo {
    QString bundleIdentifier;
    QString localizedName;
    QUrl bundleURL;
    // Icon name or absolute icon path from the entry's Icon key.
    QString iconName;
    // The entry's MimeType list.
    QStringList mimeTypes;
    // The entry's Exec line takes files or URLs (%f, %F, %u or %U).
    bool acceptsFiles = false;

    friend bool operator==(const ApplicationInfo&, const ApplicationInfo&) = default;
};

// How to start an application or hand it items.
struct OpenConfiguration {
    // Bring the application to the front after starting it. Zenspan never asks for this:
    // callers raise windows themselves, in their own order.
    bool activates = false;
    // Extra arguments appended to the application's command line, each passed as one argv
    // element (never through a shell).
    QStringList arguments;
    // Ask for one more window of the application (a running single-instance application opens
    // it in its own process): the entry's new-window action where it has one.
    bool newWindow = false;
    // The folder the started process works in; empty: the application's own choice.
    QString workingDirectory;
};

// The outcome of an open request. `succeeded` false carries the system's message in
// `errorText`; on success `application` is the started (or already running, when the
// application is single-instance) application when the system can tell.
struct OpenResult {
    bool succeeded = false;
    std::optional<RunningApplication> application;
    QString errorText;
};

// The desktop's running applications, installed applications and their launching, plus the
// session's notifications. The backing on Linux reads X11 clients, /proc and XDG desktop
// entries; tests use FakePlatformWorkspace. Used on the GUI thread only; every signal is
// emitted on the GUI thread.
class PlatformWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlatformWorkspace() override = default;

    // --- running applications ---

    // Every running application the desktop knows, in its own order (oldest first), including
    // accessory and background ones and this process itself; filtering is the caller's job.
    virtual QList<RunningApplication> runningApplications() const = 0;
    // The running application with that process id, or none when no such process runs.
    virtual std::optional<RunningApplication> runningApplication(qint32 processIdentifier) const = 0;
    // The bundle identifier of the application a process belongs to, by the rule that tells
    // which application a window belongs to, also for a process that shows no window (a
    // helper, or an application whose window is not up yet); none when nothing names one.
    virtual std::optional<QString> applicationOfProcess(qint32 processIdentifier) const {
        const auto app = runningApplication(processIdentifier);
        return app ? std::optional<QString>(app->bundleIdentifier) : std::nullopt;
    }
    // The application that owns the active window, or none.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // This process's own id (so that callers can leave themselves out of lists).
    virtual qint32 currentProcessIdentifier() const = 0;

    // Activates the application without options: its frontmost shown window (the main and key
    // window) comes to the front and gets the focus; its other windows keep their places.
    // False when no such process runs.
    virtual bool activate(qint32 processIdentifier) = 0;
    // Minimizes all of the application's windows. False when no such process runs.
    virtual bool hide(qint32 processIdentifier) = 0;
    // Restores the application's minimized windows. False when no such process runs.
    virtual bool unhide(qint32 processIdentifier) = 0;

    // --- installed applications ---

    // The desktop entry of the application with that identifier, or none when it is not
    // installed.
    virtual std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const = 0;
    // What the desktop entry at `applicationURL` declares, or none when it cannot be read or
    // is not an application entry.
    virtual std::optional<ApplicationInfo> applicationInfo(const QUrl& applicationURL) const = 0;
    // The icon of the application at `applicationURL`; the generic application icon when it
    // has none.
    virtual QIcon iconForApplication(const QUrl& applicationURL) const = 0;
    // The desktop's generic application icon.
    virtual QIcon genericApplicationIcon() const = 0;

    // --- launching and opening ---

    // Starts the application at `applicationURL` (a desktop entry), detached, and completes
    // once the process has started or the start failed.
    virtual QCoro::Task<OpenResult> openApplication(QUrl applicationURL, OpenConfiguration configuration) = 0;
    // How a process that openApplication or openURLs started has ended: its exit status (128
    // plus the signal for one ended by a signal); none while it runs or when not known.
    virtual std::optional<int> exitStatus(qint32 processIdentifier) const { return std::nullopt; }
    // Hands `urls` (files, folders or web addresses) to the application at `applicationURL`.
    // An empty list starts the application with no items.
    virtual QCoro::Task<OpenResult> openURLs(QList<QUrl> urls, QUrl applicationURL, OpenConfiguration configuration) = 0;
    // Opens `url` with the desktop's default handler for it. False when nothing can open it.
    virtual bool openURL(const QUrl& url) = 0;

Q_SIGNALS:
    // Application notifications; each carries the application concerned.
    void didLaunchApplication(const zenspan::RunningApplication& application);
    void didTerminateApplication(const zenspan::RunningApplication& application);
    void didHideApplication(const zenspan::RunningApplication& application);
    void didUnhideApplication(const zenspan::RunningApplication& application);
    void didActivateApplication(const zenspan::RunningApplication& application);

    // Session notifications.
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
    void sessionDidLock();
    void sessionDidUnlock();
};

} // namespace zenspan

Q_DECLARE_METATYPE(zenspan::RunningApplication)
