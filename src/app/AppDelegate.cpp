/*
 * Funnels the application's own quit requests, the session-ending signals and the session
 * manager's request into one path that ends the event loop once. requestQuit() announces the end,
 * then either finishes at once or leaves finish() to a coroutine that runs it after the last sync.
 * Two flags absorb repeats: m_terminating admits only the first request, m_finished only the first
 * completion.
 */
#include "app/AppDelegate.h"

#include "support/Coroutines.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zenspan {

namespace {
// Index 0 is the end the event loop reads, index 1 the end the handler writes. Both are -1 until
// installSessionEndHandlers() makes the pair.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("appDelegate"));
    terminate = [] { QCoreApplication::exit(0); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setSyncService(QObject* owner, FinalSync sync) {
    m_syncOwner = owner;
    m_sync = std::move(sync);
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (!m_syncOwner || !m_sync.canSync || !m_sync.syncBeforeQuit)
        return TerminateReply::now;
    if (!m_sync.canSync())
        return TerminateReply::now;
    QPointer<AppDelegate> self = this;
    // Copied so that a later setSyncService() can't replace the function while its sync runs.
    auto syncBeforeQuit = m_sync.syncBeforeQuit;
    startMainActorTask([self, syncBeforeQuit]() -> QCoro::Task<> {
        co_await syncBeforeQuit();
        if (self)
            self->finish();
    });
    return TerminateReply::later;
}

void AppDelegate::requestQuit() {
    if (m_terminating)
        return;
    m_terminating = true;
    emit willTerminate();
    if (applicationShouldTerminate() == TerminateReply::now)
        finish();
}

void AppDelegate::finish() {
    if (m_finished)
        return;
    m_finished = true;
    emit replyToApplicationShouldTerminate();
    if (terminate)
        terminate();
}

void AppDelegate::installSessionEndHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            // Takes up to 16 waiting bytes at once, so several signals may become one request.
            [[maybe_unused]] const auto n = ::read(signalPipe[0], buffer, sizeof buffer);
            requestQuit();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Blocking system calls that support it resume after the handler instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestQuit(); });
    }
}

} // namespace zenspan
