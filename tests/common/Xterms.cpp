#include "Xterms.h"

#include "WaitUntil.h"

#include <atomic>
#include <unistd.h>

namespace zenspan::testkit {

X11Connection* x11Session() {
    X11Connection* c = X11Connection::shared();
    if (!c || !c->windowManagerCheckWindow())
        return nullptr;
    return c;
}

bool windowManagerTiles(X11Connection& connection) {
    return connection.windowManagerName() == QLatin1String("i3");
}

QString uniqueTitle(const QString& prefix, const QString& stem) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3-%4").arg(prefix, stem).arg(::getpid()).arg(++counter);
}

QStringList xtermArguments(const XtermOptions& options) {
    QStringList args;
    if (!options.windowClass.isEmpty())
        args << QStringLiteral("-class") << options.windowClass;
    args << QStringLiteral("-T") << options.title << QStringLiteral("-geometry") << options.geometry;
    args << options.extraArguments;
    if (!options.command.isEmpty())
        args << QStringLiteral("-e") << options.command;
    return args;
}

qint64 startDetachedXterm(const XtermOptions& options) {
    qint64 pid = 0;
    QProcess p;
    p.setProgram(QStringLiteral("xterm"));
    p.setArguments(xtermArguments(options));
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached(&pid) ? pid : 0;
}

std::optional<xcb_window_t> waitForManagedWindow(X11Connection& c, const QString& title, qint32 pid, int timeoutMs) {
    // Read from the window manager's client list. (Not `xdotool search`: it walks the whole window
    // tree and gives up when another test's window vanishes under it.)
    // A window manager that draws no frames (i3) sets no frame extents: mapped is managed there.
    const bool extents = c.supports(c.atoms()._NET_FRAME_EXTENTS);
    std::optional<xcb_window_t> found;
    waitUntil([&] {
        for (const X11ClientWindow& w : c.listClientsFrontToBack(X11Fields(X11Field::Title) | X11Field::Pid
                                                                 | X11Field::WmState | X11Field::Geometry)) {
            if (w.title == title && w.pid == pid && w.wmState == 1u && w.mapped
                && (!extents || c.property(w.id, c.atoms()._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4).has_value())) {
                found = w.id;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    // A tiling window manager shares the screen anew when a window maps, and may give the other
    // windows their new tiles a moment after it: waits (bounded) until the tiles hold still.
    if (found && windowManagerTiles(c)) {
        std::vector<QRect> before;
        waitUntil([&] {
            std::vector<QRect> now;
            for (const X11ClientWindow& w : c.listClientsFrontToBack(X11Field::Geometry))
                now.push_back(w.client);
            const bool still = now == before;
            before = std::move(now);
            return still;
        }, 3000, 100);
    }
    return found;
}

Xterms::~Xterms() { stopAll(); }

Xterm* Xterms::start(const XtermOptions& options, int timeoutMs) {
    X11Connection* c = x11Session();
    if (!c)
        return nullptr;
    auto x = std::make_unique<Xterm>();
    x->title = options.title;
    x->process = std::make_unique<QProcess>();
    x->process->setStandardOutputFile(QProcess::nullDevice());
    x->process->setStandardErrorFile(QProcess::nullDevice());
    x->process->start(QStringLiteral("xterm"), xtermArguments(options));
    // From here on the xterm is ours to end, also when it never shows.
    Xterm* raw = x.get();
    m_xterms.push_back(std::move(x));
    auto fail = [&](const char* why) -> Xterm* {
        qWarning("xterm \"%s\": %s", qPrintable(options.title), why);
        return nullptr;
    };
    if (!raw->process->waitForStarted(5000))
        return fail("did not start");
    raw->pid = qint32(raw->process->processId());
    const auto window = waitForManagedWindow(*c, raw->title, raw->pid, timeoutMs);
    if (!window)
        return fail("not managed by the window manager in time");
    raw->window = *window;
    return raw;
}

void Xterms::stopAll() {
    for (auto& x : m_xterms) {
        if (x->process && x->process->state() != QProcess::NotRunning) {
            x->process->terminate();
            if (!x->process->waitForFinished(3000)) {
                x->process->kill();
                x->process->waitForFinished(3000);
            }
        }
    }
    m_xterms.clear();
}

} // namespace zenspan::testkit
