#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Installs two ready-made shortcuts, "Zenspan Focus On" and "Zenspan Focus Off", that turn the
// desktop's do-not-disturb switch on and off, so that a rule can run them after its action.
//
// Where the desktop has such a switch that a program may flip (GNOME's notification banners),
// each is a small executable script in the shortcuts folder. Elsewhere only the two workflow
// files are written, in the property-list form other automation tools read, and nothing is
// installed.
class FocusShortcuts {
public:
    FocusShortcuts() = delete;

    static const QString onName;    // "Zenspan Focus On"
    static const QString offName;   // "Zenspan Focus Off"

    // The workflow file of a shortcut that sets do-not-disturb on (true) or off (false): a
    // binary property list.
    static QByteArray workflowData(bool enabled);

    // The script that flips GNOME's do-not-disturb switch on or off.
    static QByteArray gnomeScript(bool enabled);

    struct Options {
        // The folder the scripts go to.
        QString shortcutsFolder;
        // The folder the workflow files go to when the desktop has no switch.
        QString workflowFolder;
        // Whether the desktop has a do-not-disturb switch a script can flip; asked once.
        std::function<QCoro::Task<bool>()> desktopHasDoNotDisturb;
    };
    // Whether the session's desktop is one whose do-not-disturb switch the scripts flip (GNOME),
    // from the desktop names in XDG_CURRENT_DESKTOP ("ubuntu:GNOME", say). Elsewhere the
    // shortcuts could not work, so they are not offered.
    static bool desktopOffersDoNotDisturb(const QString& currentDesktops);
    static bool desktopOffersDoNotDisturb();

    // The production options: the shortcuts folder, "Zenspan/ZenspanShortcuts" in the user's
    // run-time folder ($XDG_RUNTIME_DIR, else the cache folder),
    // and a look at GNOME's settings (off the UI thread, at most 5 s).
    static Options defaultOptions();

    // Installs what the desktop allows; the number of shortcuts installed (0, 1 or 2). Each
    // script is written in a private folder (mode 0700) beside the shortcuts folder and moved
    // into place in one step, so a half-written script is never listed.
    static QCoro::Task<int> install(Options options = defaultOptions());
};

} // namespace zenspan
