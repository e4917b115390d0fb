#include "XtermWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <unistd.h>

namespace zenspan::x11test {

XtermWindows::~XtermWindows() {
    for (auto& x : m_xterms) {
        if (x->process->state() != QProcess::NotRunning) {
            x->process->terminate();
            if (!x->process->waitForFinished(3000)) {
                x->process->kill();
                x->process->waitForFinished(1000);
            }
        }
    }
}

bool XtermWindows::available() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return false;
    // A window manager answers (EWMH check window on the root).
    return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 3000)
        .contains(QStringLiteral("window id"));
}

bool XtermWindows::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

QString XtermWindows::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

XtermWindows::Xterm* XtermWindows::start(const QString& stem, const QString& geometry, const QString& background) {
    static std::atomic<int> counter{0};
    auto x = std::make_unique<Xterm>();
    x->title = QStringLiteral("zcap-%1-%2-%3").arg(stem).arg(::getpid()).arg(++counter);
    x->process = std::make_unique<QProcess>();
    x->process->setStandardOutputFile(QProcess::nullDevice());
    x->process->setStandardErrorFile(QProcess::nullDevice());
    x->process->start(QStringLiteral("xterm"), {QStringLiteral("-T"), x->title, QStringLiteral("-geometry"), geometry,
                                                QStringLiteral("-bg"), background, QStringLiteral("-fg"),
                                                QStringLiteral("white")});
    if (!x->process->waitForStarted(5000))
        return nullptr;
    x->pid = qint32(x->process->processId());
    Xterm* raw = x.get();
    m_xterms.push_back(std::move(x));

    // --sync waits for the window to exist; the tool's own limit keeps the wait bounded.
    const QString found = run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("^%1$").arg(raw->title)},
                              10000);
    bool ok = false;
    raw->window = found.section(QLatin1Char('\n'), 0, 0).trimmed().toUInt(&ok);
    if (!ok || !raw->window)
        return nullptr;
    // Mapped and framed: the window manager has set its frame extents.
    const bool framed = waitUntil([&] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(raw->window),
                                            QStringLiteral("_NET_FRAME_EXTENTS")},
                   3000)
            .contains(QLatin1Char('='));
    });
    return framed ? raw : nullptr;
}

} // namespace zenspan::x11test
