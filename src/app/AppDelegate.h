#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The one way the application ends. Every request to quit — the menu-bar window's and the
// application menu's "Quit Zenspan", Ctrl+Q, the session ending (session manager, SIGTERM,
// SIGHUP, SIGINT) — calls requestQuit(), which asks applicationShouldTerminate(): quit now, or,
// while sync is usable, later, once the final send-only sync has finished (or has been
// cancelled after 5 s by the sync service). A request while a deferred quit is pending does not
// start another.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { now, later };

    // What quitting needs of the sync service (set once it exists; held weakly through its
    // owner: once the owner is gone, quitting is immediate).
    struct FinalSync {
        std::function<bool()> canSync;
        std::function<QCoro::Task<void>()> syncBeforeQuit;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The process-wide weak reference to the sync service.
    void setSyncService(QObject* owner, FinalSync sync);

    // The system's question: may the application quit now? Starts the final sync when it
    // answers later.
    TerminateReply applicationShouldTerminate();
    // The one quit path.
    void requestQuit();
    // True from the first request on.
    bool isTerminating() const { return m_terminating; }

    // Ends the event loop; tests replace it.
    std::function<void()> terminate;

    // Routes the session's end (SIGTERM, SIGHUP, SIGINT, the session manager's request) into
    // requestQuit(). Once per process.
    void installSessionEndHandlers();

signals:
    // The application is going to end: emitted once, at the first request, before the final
    // sync starts, so that what components save on their way out (the activity recorder's open
    // session) goes to the other computers with that sync.
    void willTerminate();
    // The pending termination may proceed (emitted just before terminate runs).
    void replyToApplicationShouldTerminate();

private:
    void finish();

    QPointer<QObject> m_syncOwner;
    FinalSync m_sync;
    bool m_terminating = false;
    bool m_finished = false;
};

} // namespace zenspan
