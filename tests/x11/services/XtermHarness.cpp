#include "XtermHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace zenspan::testing_x11 {

XtermHarness::XtermHarness() = default;

XtermHarness::~XtermHarness() { stopAll(); }

X11Connection* XtermHarness::connection() {
    X11Connection* c = X11Connection::shared();
    if (!c || !c->windowManagerCheckWindow())
        return nullptr;
    return c;
}

QString XtermHarness::uniqueTitle(const QString& stem) {
    static std::atomic<int> counter{0};
    return QStringLiteral("zx11-%1-%2-%3").arg(stem).arg(::getpid()).arg(++counter);
}

bool XtermHarness::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

QString XtermHarness::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

XtermHarness::Xterm* XtermHarness::start(const QString& title, const QString& geometry) {
    X11Connection* c = connection();
    if (!c)
        return nullptr;
    auto x = std::make_unique<Xterm>();
    x->title = title;
    x->process = std::make_unique<QProcess>();
    x->process->setStandardOutputFile(QProcess::nullDevice());
    x->process->setStandardErrorFile(QProcess::nullDevice());
    x->process->start(QStringLiteral("xterm"),
                      {QStringLiteral("-T"), title, QStringLiteral("-geometry"), geometry, QStringLiteral("-e"),
                       QStringLiteral("sleep"), QStringLiteral("3600")});
    // From here on the xterm is ours to end, also when it never shows.
    Xterm* raw = x.get();
    m_xterms.push_back(std::move(x));
    auto fail = [&](const char* why) -> Xterm* {
        qWarning("xterm \"%s\": %s", qPrintable(title), why);
        return nullptr;
    };
    if (!raw->process->waitForStarted(5000))
        return fail("did not start");
    raw->pid = qint32(raw->process->processId());

    // The window of that process with that title, once the window manager lists it, has it in
    // normal state and has decorated it. (Not `xdotool search`: it walks the whole window tree
    // and gives up when another test's window vanishes under it.)
    const qint32 pid = raw->pid;
    const bool managed = waitUntil([&] {
        for (const X11ClientWindow& w : c->listClientsFrontToBack(X11Fields(X11Field::Title) | X11Field::Pid
                                                                  | X11Field::WmState | X11Field::Geometry)) {
            if (w.title == title && w.pid == pid && w.wmState == 1u && w.mapped
                && c->property(w.id, c->atoms()._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4).has_value()) {
                raw->window = w.id;
                return true;
            }
        }
        return false;
    }, 20000);
    if (!managed)
        return fail("not managed by the window manager in time");
    return raw;
}

void XtermHarness::stopAll() {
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

} // namespace zenspan::testing_x11
