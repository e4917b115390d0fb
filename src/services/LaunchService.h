#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// One running application as the launch service reports it; a snapshot.
struct RunningApp {
    qint32 pid = 0;
    QString bundleID;
    // The application's name; the bundle identifier when it has none.
    QString name;
    // The application was hidden when it was read.
    bool isHidden = false;

    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

size_t qHash(const RunningApp& app, size_t seed = 0) noexcept;

// Why a start or an open failed. Carries the bundle identifier that was asked for and, for a
// failed start, the desktop's reason when it gave one (say, an Exec line that does not parse).
class LaunchError : public std::exception {
public:
    enum class Kind {
        // No application with that identifier is installed.
        notInstalled,
        // The system reported an error while starting the application or opening the items.
        launchFailed,
    };

    static LaunchError notInstalled(QString bundleID) { return {Kind::notInstalled, std::move(bundleID)}; }
    static LaunchError launchFailed(QString bundleID, QString reason = {}) {
        LaunchError error{Kind::launchFailed, std::move(bundleID)};
        error.m_reason = std::move(reason);
        return error;
    }

    Kind kind() const { return m_kind; }
    const QString& bundleID() const { return m_bundleID; }
    // The desktop's reason for a failed start, in its words; empty when it gave none.
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return "launch error"; }

    friend bool operator==(const LaunchError& a, const LaunchError& b) {
        return a.m_kind == b.m_kind && a.m_bundleID == b.m_bundleID;
    }

private:
    LaunchError(Kind kind, QString bundleID) : m_kind(kind), m_bundleID(std::move(bundleID)) {}
    Kind m_kind;
    QString m_bundleID;
    QString m_reason;
};

// The only way to ask which applications run, whether one is installed, and to start
// applications or hand them files, folders and addresses. Every start or open asks the desktop
// not to bring the application to the front. One instance is shared by all holders; used on
// the GUI thread.
class LaunchService {
public:
    virtual ~LaunchService() = default;

    // The user's running applications (regular ones with an identity, not this application),
    // in the desktop's order.
    virtual QList<RunningApp> runningApps() = 0;
    // The bundle identifier of the application a process belongs to, by the same rule that
    // makes runningApps() call a window's process the application's, also for a process without
    // a window; empty when it belongs to none. By default: the running application with that
    // process id.
    virtual QString applicationOf(qint32 pid) {
        for (const RunningApp& app : runningApps())
            if (app.pid == pid)
                return app.bundleID;
        return {};
    }
    // Whether an application with that identifier is installed.
    virtual bool isInstalled(const QString& bundleID) = 0;
    // Starts the application without activating it and waits until it has started. Throws
    // LaunchError.
    virtual QCoro::Task<RunningApp> launch(QString bundleID) = 0;
    // Brings the application with that process id to the front; nothing when it does not run.
    virtual void activate(qint32 pid) = 0;
    // Hands `items` (file, folder or web URLs, each passed whole as one item) to the
    // application, without activating it, and waits for completion. Throws LaunchError.
    virtual QCoro::Task<> open(QList<QUrl> items, QString bundleID) = 0;
    // Unhides the application; nothing when it does not run.
    virtual void unhide(qint32 pid) = 0;
    // Hides the application; nothing when it does not run.
    virtual void hide(qint32 pid) = 0;
    // Starts a new process of the application, without activating it, working in `folder`
    // (an absolute path) with `arguments` appended to its command line, each one argument,
    // never through a shell. Throws LaunchError (also where starting a new process in a
    // folder is not offered).
    virtual QCoro::Task<> launchInFolder(QString bundleID, QString folder, QStringList arguments) {
        throw LaunchError::launchFailed(bundleID);
        co_return;
    }
    // Asks the application to open (for a running application without windows: to show one),
    // without activating it. Never fails.
    virtual QCoro::Task<> openApp(QString bundleID) = 0;
    // Asks the application for one more window (its desktop entry started again, through its
    // new-window action where it has one), without activating it. Never fails. By default the
    // same as openApp().
    virtual QCoro::Task<> openNewWindow(QString bundleID) { return openApp(std::move(bundleID)); }
    // How a process this service started (launch() gives its id) has ended: its exit status,
    // 128 plus the signal for one ended by a signal; none while it runs or when not known.
    virtual std::optional<int> exitStatus(qint32 pid) { return std::nullopt; }
};

} // namespace zenspan
