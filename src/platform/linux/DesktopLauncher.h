#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace zenspan {

// Starts desktop entries: each command line of the expanded Exec is run directly (never by a
// shell) in a session of its own, with standard input, output and error on /dev/null, so that
// the started application outlives us and never writes into our terminal. Each started process
// is watched (from a thread of its own, blocked until it ends), so that its exit status is known
// and it never lingers as a zombie.
class DesktopLauncher {
public:
    struct Result {
        // The started processes, in command-line order (one per command line).
        QList<qint64> pids;
        // Empty on success; otherwise why the start failed.
        QString error;
        bool ok() const { return error.isEmpty() && !pids.isEmpty(); }
    };

    // Starts `entry` with `items` handed to it through its field codes and `extraArguments`
    // appended. `activates` false asks the window manager not to focus the new windows (through
    // a startup id with time 0, which toolkits with startup notification honour).
    // The started process finds its entry in GIO_LAUNCHED_DESKTOP_FILE, as other launchers set it.
    // `workingDirectory`, when given and a folder, replaces the entry's own Path.
    static Result launch(const DesktopEntry& entry, const QList<QUrl>& items = {},
                         const QStringList& extraArguments = {}, bool activates = false,
                         const QString& workingDirectory = {});

    // The entry as started for one more window of its application: the Exec of its
    // new-window action when it has one; otherwise its own Exec, with the arguments that make
    // a few well-known single-instance applications open a window rather than a tab.
    static DesktopEntry forNewWindow(const DesktopEntry& entry, QStringList& extraArguments);

    // How a process started here ended: its exit status, or 128 plus the signal that ended it;
    // none while it runs or for a process not started here. Any thread.
    static std::optional<int> exitStatus(qint64 pid);
};

} // namespace zenspan
