#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zenspan::x11test {

// Real windows for the window-picture tests: xterms started with `xterm -T title -geometry …`,
// found with `xdotool search --sync --name`, and ended when the object goes away.
class XtermWindows {
public:
    struct Xterm {
        std::unique_ptr<QProcess> process;
        qint32 pid = 0;
        quint32 window = 0; // the client window
        QString title;
    };

    XtermWindows() = default;
    ~XtermWindows();
    XtermWindows(const XtermWindows&) = delete;
    XtermWindows& operator=(const XtermWindows&) = delete;

    // An X display with a window manager, xterm and xdotool are there.
    static bool available();

    // Starts an xterm titled with a unique form of `stem`, at `geometry` (characters and
    // position), with background colour `background`; waits (bounded) until it is found and
    // mapped by the window manager. Null when it did not show.
    Xterm* start(const QString& stem, const QString& geometry, const QString& background = QStringLiteral("black"));

    // Polls (processing events) until `done` holds or `timeoutMs` has passed.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs a tool to its end (bounded); its standard output.
    static QString run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

private:
    std::vector<std::unique_ptr<Xterm>> m_xterms;
};

} // namespace zenspan::x11test
