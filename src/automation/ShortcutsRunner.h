#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The user's shortcuts: executable files in one folder of their own,
// "$XDG_DATA_HOME/Zenspan/Shortcuts". A rule names one by its file name; running it starts that
// file with no arguments, never through a shell. Keeps no state.
class ShortcutsRunner {
public:
    ShortcutsRunner() = delete;

    // The folder ("$XDG_DATA_HOME/Zenspan/Shortcuts"); it may not exist.
    static QString folder();

    // The names of the executable files in `directory`, sorted by code point ("Z" before "a").
    // Empty when the folder does not exist.
    static QStringList list(const QString& directory = folder());

    // The most output a shortcut may write.
    static constexpr qsizetype outputLimit = 1024 * 1024;

    // Runs the shortcut named exactly `name`, if `list()` has it: the file of that name in
    // `directory`, no arguments, no shell, in a process group of its own, standard input from the
    // null device, its output read as it comes and its error output thrown away. True when it
    // exited with status 0 and wrote valid UTF-8 (or nothing); false otherwise, and for any name
    // that is not in the list (so a stored name such as "../x" never runs anything outside the
    // folder). One that writes more than `outputLimit` is ended (its process group) and fails.
    static QCoro::Task<bool> run(QString name, QString directory = folder());

    // Ends every shortcut still running, with its process group. Zenspan does so when it quits.
    static void endRunning();
};

} // namespace zenspan
