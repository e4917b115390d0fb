#include "platform/x11/X11Accessibility.h"

#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace zenspan {

namespace {

const std::array<QLatin1String, 8> kNotifications = {
    ax::WindowCreated,        ax::WindowMoved,          ax::WindowResized,
    ax::TitleChanged,         ax::WindowMiniaturized,   ax::WindowDeminiaturized,
    ax::FocusedWindowChanged, ax::UIElementDestroyed,
};
// Their places in kNotifications: what an observer found is told by place, and registrations are
// kept as one bit per place.
enum Notification : int {
    Created, Moved, Resized, TitleChange, Miniaturized, Deminiaturized, FocusChange, Destroyed,
};

// The place of a notification this backing tells; -1 for one it does not.
int notificationIndex(const QString& name) {
    for (size_t i = 0; i < kNotifications.size(); ++i)
        if (name == kNotifications[i])
            return int(i);
    return -1;
}

// The name of a notification as the callbacks take it, made once: telling of a change converts
// and allocates no text (a copy shares the one made).
const QString& notificationText(int index) {
    static const auto texts = [] {
        std::array<QString, kNotifications.size()> t;
        for (size_t i = 0; i < kNotifications.size(); ++i)
            t[i] = QString(kNotifications[i]);
        return t;
    }();
    return texts[size_t(index)];
}

bool isMaximized(const X11ClientWindow& w, const X11Atoms& a) {
    return w.hasState(a._NET_WM_STATE_MAXIMIZED_VERT) || w.hasState(a._NET_WM_STATE_MAXIMIZED_HORZ);
}

} // namespace

// --- observer ----------------------------------------------------------------------------------

// The started observers of one backing share one subscription to the connection's events: an event
// is handed to each observer directly, and after a run of events only the observers it gave
// something to look at look (in the order they were made); a run that gave none asks for no look.
struct X11Accessibility::ObserverHub : std::enable_shared_from_this<ObserverHub> {
    X11Connection* conn = nullptr;
    std::vector<X11AXObserver*> started;
    std::vector<X11AXObserver*> pending;
    quint64 made = 0; // observers made so far, for their order
    int subscription = 0;
    bool lookAsked = false; // of the connection, for after this run

    ~ObserverHub() {
        if (subscription != 0)
            conn->unsubscribe(subscription);
    }
    void start(X11AXObserver* observer);
    void stop(X11AXObserver* observer);
    void notePending(X11AXObserver* observer);
    void lookAfterEvents();
};

// Follows one application's windows through the events of the shared connection. Events are
// gathered for one turn of the event loop; then the application's windows are compared with what
// was seen before, and one notification goes out per change found.
class X11AXObserver final : public AXObserver {
public:
    X11AXObserver(X11Accessibility* ax, std::shared_ptr<X11Accessibility::ObserverHub> hub, qint32 pid,
                  Callback callback)
        : m_ax(ax), m_conn(ax->connection()), m_hub(std::move(hub)), m_order(++m_hub->made), m_pid(pid),
          m_callback(std::move(callback)) {}

    ~X11AXObserver() override {
        *m_alive = false;
        stop();
    }

    AXError addNotification(const AXElement& element, const QString& notification) override {
        if (element.domain() != X11Accessibility::kDomain)
            return AXError::IllegalArgument;
        const int index = notificationIndex(notification);
        if (index < 0)
            return AXError::NotificationUnsupported;
        quint32& bits = m_registrations[element];
        if (bits & (1u << index))
            return AXError::NotificationAlreadyRegistered;
        bits |= 1u << index;
        if (!m_started)
            start();
        return AXError::Success;
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override {
        const int index = notificationIndex(notification);
        const auto it = m_registrations.find(element);
        if (index < 0 || it == m_registrations.end() || !(*it & (1u << index)))
            return AXError::NotificationNotRegistered;
        *it &= ~(1u << index);
        if (*it == 0)
            m_registrations.erase(it);
        if (m_registrations.isEmpty())
            stop();
        return AXError::Success;
    }

    void scheduleOnMainLoop() override { m_scheduled = true; }
    void unscheduleFromMainLoop() override { m_scheduled = false; }

private:
    friend struct X11Accessibility::ObserverHub;

    struct Known {
        QRect frame;
        bool iconic = false;
        QString title;
        bool titleIsNetName = false;
    };

    void start() {
        m_started = true;
        m_hub->start(this);
        // What exists now is the baseline; only later changes are notified.
        const auto listing = m_ax->listing(true);
        m_known.clear();
        for (const X11ClientWindow* w : X11Accessibility::windowsOf(listing, m_pid, m_conn->atoms()))
            m_known.insert(w->id, knownOf(*w));
        m_active = listing.snapshot->activeWindow;
    }

    void stop() {
        if (m_started)
            m_hub->stop(this);
        m_started = false;
        m_pending = false;
    }

    // Something to look at after this run of events.
    void markPending() {
        if (!std::exchange(m_pending, true))
            m_hub->notePending(this);
    }

    static Known knownOf(const X11ClientWindow& w) { return {w.frame, w.isIconic(), w.title, w.titleIsNetName}; }

public:
    // What an event may have changed, the same for every observer: the root's lists (new windows,
    // the stacking, the active window) and so everything, or some fields of one window. None when
    // it changes nothing an observer follows. Worked out once per event for all of them.
    struct EventChange {
        bool rootLists = false;
        xcb_window_t window = XCB_WINDOW_NONE;
        X11Fields fields;
        bool structural = false; // mapped, unmapped or destroyed
        bool oldName = false;    // WM_NAME, which changes nothing while a _NET_WM_NAME is the title
    };
    static std::optional<EventChange> changeOf(const xcb_generic_event_t* e, const X11Atoms& a, xcb_window_t root) {
        EventChange c;
        switch (e->response_type & ~0x80) {
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == root) {
                if (p->atom != a._NET_CLIENT_LIST && p->atom != a._NET_CLIENT_LIST_STACKING
                    && p->atom != a._NET_ACTIVE_WINDOW)
                    return std::nullopt;
                c.rootLists = true;
                return c;
            }
            if (p->atom == XCB_ATOM_WM_NAME) {
                // Most applications write both names at each change.
                c.fields = X11Field::Title;
                c.oldName = true;
            } else if (p->atom == a._NET_WM_NAME)
                c.fields = X11Field::Title;
            else if (p->atom == a.WM_STATE || p->atom == a._NET_WM_STATE)
                c.fields = X11Field::WmState;
            else if (p->atom == a._NET_FRAME_EXTENTS)
                c.fields = X11Field::Geometry;
            else
                return std::nullopt;
            c.window = p->window;
            return c;
        }
        case XCB_CONFIGURE_NOTIFY:
            c.window = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window;
            c.fields = X11Field::Geometry;
            return c;
        case XCB_DESTROY_NOTIFY:
            c.window = reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window;
            c.structural = true;
            return c;
        case XCB_UNMAP_NOTIFY:
            c.window = reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window;
            c.structural = true;
            return c;
        case XCB_MAP_NOTIFY:
            c.window = reinterpret_cast<const xcb_map_notify_event_t*>(e)->window;
            c.structural = true;
            return c;
        default:
            return std::nullopt;
        }
    }

private:
    // Marks what an event changed, when it is the root's lists or one of this application's
    // windows. Events about windows of other applications cost one look-up here.
    void note(const EventChange& c) {
        if (c.rootLists) {
            m_dirtyAll = true;
            markPending();
            return;
        }
        // A window that is not (yet) one of ours becomes so through the root's client list.
        const auto known = m_known.constFind(c.window);
        if (known == m_known.constEnd())
            return;
        if (c.oldName && known->titleIsNetName)
            return;
        m_structural = m_structural || c.structural;
        m_dirtyFields |= c.fields;
        if (std::find(m_dirty.begin(), m_dirty.end(), c.window) == m_dirty.end()) {
            m_dirty.push_back(c.window);
            m_dirtyTitlesNetNames = m_dirtyTitlesNetNames && known->titleIsNetName;
        }
        markPending();
    }

    void refresh() {
        m_pending = false;
        QVarLengthArray<std::pair<xcb_window_t, Notification>, 8> out; // (a few at a time)
        auto compare = [&out](xcb_window_t id, const Known& before, const Known& k) {
            if (before.frame.topLeft() != k.frame.topLeft())
                out.push_back({id, Moved});
            if (before.frame.size() != k.frame.size())
                out.push_back({id, Resized});
            if (before.title != k.title)
                out.push_back({id, TitleChange});
            if (!before.iconic && k.iconic)
                out.push_back({id, Miniaturized});
            if (before.iconic && !k.iconic)
                out.push_back({id, Deminiaturized});
        };
        if (!m_dirtyAll && !m_structural) {
            // Only titles, frames and states of windows of ours changed: they stay ours (what
            // makes a window an application's is none of these), so those windows alone are read,
            // and of them only what the events may have changed.
            X11Fields fields = m_dirtyFields;
            // A title that comes from _NET_WM_NAME changes with that name (its old name alone
            // changes nothing), which is then all that needs asking for.
            if ((fields & X11Field::Title) && m_dirtyTitlesNetNames)
                fields |= X11Field::NetTitleKnown;
            const auto read = m_conn->readWindows(m_dirty, fields);
            for (const X11ClientWindow& w : read) {
                auto it = m_known.find(w.id);
                if (it == m_known.end())
                    continue;
                if (!w.exists) {
                    out.push_back({w.id, Destroyed});
                    m_known.erase(it);
                    continue;
                }
                Known k = *it;
                if (m_dirtyFields & X11Field::Title) {
                    k.title = w.title;
                    k.titleIsNetName = w.titleIsNetName;
                }
                if (m_dirtyFields & X11Field::Geometry)
                    k.frame = w.frame;
                if (m_dirtyFields & X11Field::WmState)
                    k.iconic = w.isIconic();
                compare(w.id, *it, k);
                *it = std::move(k);
            }
        } else if (m_dirtyAll) {
            const auto listing = m_ax->listing(false);
            const auto windows = X11Accessibility::windowsOf(listing, m_pid, m_conn->atoms());
            QHash<xcb_window_t, Known> now;
            for (const X11ClientWindow* w : windows) {
                const Known k = knownOf(*w);
                now.insert(w->id, k);
                auto it = m_known.constFind(w->id);
                if (it == m_known.constEnd())
                    out.push_back({w->id, Created});
                else
                    compare(w->id, *it, k);
            }
            for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it)
                if (!now.contains(it.key()))
                    out.push_back({it.key(), Destroyed});
            const xcb_window_t active = listing.snapshot->activeWindow;
            if (active != m_active && now.contains(active))
                out.push_back({active, FocusChange});
            m_active = active;
            m_known = std::move(now);
        } else {
            // Only windows of ours that events were about: the others are as they were.
            const auto listing = m_ax->listing(false);
            const X11Atoms& atoms = m_conn->atoms();
            for (xcb_window_t id : m_dirty) {
                auto it = m_known.find(id);
                if (it == m_known.end())
                    continue;
                const X11ClientWindow* w = listing.snapshot->find(id);
                const bool stillOurs = w && listing.owners[size_t(w - listing.snapshot->windows.data())] == m_pid
                                       && X11Accessibility::isApplicationWindow(*w, atoms);
                if (!stillOurs) {
                    out.push_back({id, Destroyed});
                    m_known.erase(it);
                    continue;
                }
                Known k = knownOf(*w);
                compare(id, *it, k);
                *it = std::move(k);
            }
        }
        m_dirtyAll = false;
        m_structural = false;
        m_dirtyFields = {};
        m_dirty.clear();
        m_dirtyTitlesNetNames = true;

        if (!m_scheduled)
            return;
        const AXElement app(X11Accessibility::kDomain, quint64(quint32(m_pid)), 1);
        std::shared_ptr<bool> alive = m_alive;
        for (const auto& [window, name] : out) {
            if (!*alive)
                return; // the callback destroyed this observer
            const AXElement element = X11Accessibility::windowElement(window);
            const quint32 bit = 1u << name;
            if ((m_registrations.value(app) & bit) || (m_registrations.value(element) & bit))
                m_callback(element, notificationText(name));
        }
    }

    X11Accessibility* m_ax;
    X11Connection* m_conn;
    std::shared_ptr<X11Accessibility::ObserverHub> m_hub;
    quint64 m_order; // made after the observers of lower order
    qint32 m_pid;
    Callback m_callback;
    // The notifications registered for each element, a bit per place in kNotifications.
    QHash<AXElement, quint32> m_registrations;
    bool m_started = false; // has registrations, and so gets the events
    bool m_scheduled = false;
    bool m_pending = false; // events of this run gave something to look at
    QHash<xcb_window_t, Known> m_known;
    // What changed since the last refresh: everything, or these windows of ours.
    bool m_dirtyAll = false;
    std::vector<xcb_window_t> m_dirty; // a few at a time
    bool m_structural = false;         // one of them was mapped, unmapped or destroyed
    X11Fields m_dirtyFields;           // what of them the other events may have changed
    // Every one of them had its title from _NET_WM_NAME when it was noted (what is known of a
    // window changes only at a refresh).
    bool m_dirtyTitlesNetNames = true;
    xcb_window_t m_active = XCB_WINDOW_NONE;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

void X11Accessibility::ObserverHub::start(X11AXObserver* observer) {
    if (started.empty()) {
        subscription = conn->subscribe(XCB_WINDOW_NONE, 0, [this](const xcb_generic_event_t* e) {
            if (const auto change = X11AXObserver::changeOf(e, conn->atoms(), conn->root()))
                for (X11AXObserver* o : started)
                    o->note(*change);
        });
    }
    started.push_back(observer);
}

void X11Accessibility::ObserverHub::stop(X11AXObserver* observer) {
    std::erase(started, observer);
    std::erase(pending, observer);
    if (started.empty() && subscription != 0) {
        conn->unsubscribe(subscription);
        subscription = 0;
    }
}

void X11Accessibility::ObserverHub::notePending(X11AXObserver* observer) {
    auto at = std::find_if(pending.begin(), pending.end(),
                           [observer](const X11AXObserver* o) { return o->m_order > observer->m_order; });
    pending.insert(at, observer);
    if (!std::exchange(lookAsked, true))
        conn->lookAfterRun([hub = weak_from_this()] {
            if (const auto alive = hub.lock())
                alive->lookAfterEvents();
        });
}

void X11Accessibility::ObserverHub::lookAfterEvents() {
    // One at a time: a callback may make or end observers, or hand out events of its own (the look
    // that called this holds the hub meanwhile).
    lookAsked = false;
    while (!pending.empty()) {
        X11AXObserver* o = pending.front();
        pending.erase(pending.begin());
        if (o->m_pending)
            o->refresh();
    }
}

// --- backing -----------------------------------------------------------------------------------

X11Accessibility::X11Accessibility(X11Connection* connection, WindowOwners owners)
    : m_conn(connection), m_owners(std::move(owners)) {}

X11Accessibility::~X11Accessibility() = default;

void X11Accessibility::setWindowOwners(WindowOwners owners) {
    m_owners = std::move(owners);
    m_ownersSnapshot.reset();
}

AXElement X11Accessibility::windowElement(xcb_window_t window) { return AXElement(kDomain, window, WindowPart); }

std::optional<xcb_window_t> X11Accessibility::windowOf(const AXElement& element) {
    if (element.domain() != kDomain || (element.part() != WindowPart && element.part() != CloseButtonPart))
        return std::nullopt;
    return xcb_window_t(element.id());
}

bool X11Accessibility::isProcessTrusted(bool) {
    // Nothing to ask the user: what we need is a window manager that speaks EWMH.
    return m_conn && m_conn->windowManagerCheckWindow().has_value();
}

AXElement X11Accessibility::applicationElement(qint32 pid) {
    return AXElement(kDomain, quint64(quint32(pid)), ApplicationPart);
}

AXError X11Accessibility::setMessagingTimeout(const AXElement& element, float) {
    // Reads go to the X server, never to the application, so they do not hang on a busy
    // application; waits for the window manager have their own bound.
    return element.domain() == kDomain ? AXError::Success : AXError::IllegalArgument;
}

X11Accessibility::Listing X11Accessibility::listing(bool verify) {
    Listing l;
    l.snapshot = m_conn ? m_conn->clients(verify) : std::make_shared<X11ClientSnapshot>();
    if (l.snapshot != m_ownersSnapshot) {
        if (m_owners) {
            m_ownersCache = m_owners(l.snapshot->windows);
            m_ownersCache.resize(l.snapshot->windows.size());
        } else {
            m_ownersCache.clear();
            for (const X11ClientWindow& w : l.snapshot->windows)
                m_ownersCache.push_back(w.pid);
        }
        m_ownersSnapshot = l.snapshot;
    }
    l.owners = m_ownersCache;
    return l;
}

bool X11Accessibility::isApplicationWindow(const X11ClientWindow& w, const X11Atoms& a) {
    return !w.hasType(a._NET_WM_WINDOW_TYPE_DOCK) && !w.hasType(a._NET_WM_WINDOW_TYPE_DESKTOP);
}

std::vector<const X11ClientWindow*> X11Accessibility::windowsOf(const Listing& listing, qint32 pid,
                                                                const X11Atoms& atoms) {
    std::vector<const X11ClientWindow*> out;
    const auto& windows = listing.snapshot->windows;
    for (size_t i = 0; i < windows.size(); ++i)
        if (listing.owners[i] == pid && isApplicationWindow(windows[i], atoms))
            out.push_back(&windows[i]);
    return out;
}

QString X11Accessibility::subroleOf(const X11ClientWindow& w) const {
    const X11Atoms& a = m_conn->atoms();
    // The first type the window names that we know decides, as the window manager does.
    xcb_atom_t type = XCB_ATOM_NONE;
    const xcb_atom_t known[] = {a._NET_WM_WINDOW_TYPE_NORMAL,  a._NET_WM_WINDOW_TYPE_DIALOG,
                                a._NET_WM_WINDOW_TYPE_UTILITY, a._NET_WM_WINDOW_TYPE_TOOLBAR,
                                a._NET_WM_WINDOW_TYPE_MENU,    a._NET_WM_WINDOW_TYPE_SPLASH,
                                a._NET_WM_WINDOW_TYPE_DOCK,    a._NET_WM_WINDOW_TYPE_DESKTOP,
                                a._NET_WM_WINDOW_TYPE_NOTIFICATION};
    for (xcb_atom_t t : w.windowTypes)
        if (std::find(std::begin(known), std::end(known), t) != std::end(known)) {
            type = t;
            break;
        }
    const bool transient = w.transientFor != XCB_WINDOW_NONE && w.transientFor != w.id;
    if ((type == XCB_ATOM_NONE || type == a._NET_WM_WINDOW_TYPE_NORMAL) && !transient)
        return QStringLiteral("AXStandardWindow"); // ax::StandardWindow, without building the text
    if (type == XCB_ATOM_NONE || type == a._NET_WM_WINDOW_TYPE_NORMAL || type == a._NET_WM_WINDOW_TYPE_DIALOG)
        return QStringLiteral("AXDialog");
    if (type == a._NET_WM_WINDOW_TYPE_UTILITY || type == a._NET_WM_WINDOW_TYPE_TOOLBAR
        || type == a._NET_WM_WINDOW_TYPE_MENU)
        return QStringLiteral("AXFloatingWindow");
    return QStringLiteral("AXUnknown");
}

AXError X11Accessibility::copyAttributeValue(const AXElement& element, const QString& attribute, AXValue* value) {
    if (!value || element.domain() != kDomain)
        return AXError::IllegalArgument;
    if (!m_conn)
        return AXError::CannotComplete;
    switch (element.part()) {
    case ApplicationPart:
        return readApplication(qint32(quint32(element.id())), attribute, value);
    case WindowPart:
        return readWindow(xcb_window_t(element.id()), attribute, value);
    case CloseButtonPart: {
        // The button stands for the window's close request: it exists while the window does.
        const auto snap = m_conn->clients(false);
        if (!snap->find(xcb_window_t(element.id())))
            return AXError::InvalidElement;
        if (attribute == ax::Role) {
            *value = AXValue(QStringLiteral("AXButton"));
            return AXError::Success;
        }
        if (attribute == ax::Subrole) {
            *value = AXValue(QStringLiteral("AXCloseButton"));
            return AXError::Success;
        }
        return AXError::AttributeUnsupported;
    }
    default:
        return AXError::IllegalArgument;
    }
}

AXError X11Accessibility::readApplication(qint32 pid, const QString& attribute, AXValue* value) {
    if (attribute == ax::Role) {
        *value = AXValue(QStringLiteral("AXApplication"));
        return AXError::Success;
    }
    if (attribute == ax::Windows || attribute == ax::Children) {
        // The list itself is checked against the server; the attribute reads of its windows that
        // follow use what this check found.
        const Listing l = listing(true);
        QList<AXElement> list;
        for (const X11ClientWindow* w : windowsOf(l, pid, m_conn->atoms()))
            list.append(windowElement(w->id));
        *value = AXValue(list);
        return AXError::Success;
    }
    if (attribute == ax::FocusedWindow || attribute == ax::MainWindow) {
        const Listing l = listing(true);
        for (const X11ClientWindow* w : windowsOf(l, pid, m_conn->atoms()))
            if (w->id == l.snapshot->activeWindow) {
                *value = AXValue(windowElement(w->id));
                return AXError::Success;
            }
        return AXError::NoValue;
    }
    return AXError::AttributeUnsupported;
}

ReadHold X11Accessibility::holdWindowReads() { return m_conn ? ReadHold(m_conn->holdClients()) : ReadHold(); }

AXError X11Accessibility::readWindow(xcb_window_t window, const QString& attribute, AXValue* value) {
    const auto snap = m_conn->clients(false);
    const X11ClientWindow* w = nullptr;
    if (snap == m_lastFound.snapshot && window == m_lastFound.window) {
        w = m_lastFound.found;
    } else {
        w = snap->find(window);
        m_lastFound = FoundWindow{snap, window, w};
    }
    if (!w)
        return AXError::InvalidElement;
    if (attribute == ax::Role) {
        *value = AXValue(QString(ax::WindowRole));
    } else if (attribute == ax::Subrole) {
        *value = AXValue(subroleOf(*w));
    } else if (attribute == ax::Title) {
        if (!w->hasTitle)
            return AXError::NoValue;
        *value = AXValue(w->title);
    } else if (attribute == ax::Position) {
        if (!w->hasGeometry)
            return AXError::NoValue;
        *value = AXValue(QPointF(w->frame.topLeft()));
    } else if (attribute == ax::Size) {
        if (!w->hasGeometry)
            return AXError::NoValue;
        *value = AXValue(QSizeF(w->frame.size()));
    } else if (attribute == ax::Minimized) {
        *value = AXValue(w->isIconic());
    } else if (attribute == ax::FullScreen) {
        *value = AXValue(w->hasState(m_conn->atoms()._NET_WM_STATE_FULLSCREEN));
    } else if (attribute == ax::Main || attribute == ax::Focused) {
        *value = AXValue(snap->activeWindow == window);
    } else if (attribute == ax::CloseButton) {
        *value = AXValue(AXElement(kDomain, window, CloseButtonPart));
    } else if (attribute == ax::Children) {
        // No tab groups or other parts are exposed.
        *value = AXValue(QList<AXElement>{});
    } else {
        return AXError::AttributeUnsupported;
    }
    return AXError::Success;
}

std::optional<X11ClientWindow> X11Accessibility::freshWindow(xcb_window_t window) {
    X11ClientWindow w = m_conn->readWindow(window, X11Fields(X11Field::Geometry) | X11Field::NetWmState
                                                       | X11Field::WmState | X11Field::SizeHints);
    if (!w.exists || !w.hasGeometry)
        return std::nullopt;
    return w;
}

AXError X11Accessibility::writeFrame(xcb_window_t window, std::optional<QPoint> origin, std::optional<QSize> size) {
    // A window written to since the window manager last answered is known from that write (its
    // extents and hints do not change by moving it): a size, an origin and a size again cost one
    // read, not three reads and three waits.
    // Likewise a window the latest listing read, when nothing has touched it since: placing the
    // windows just listed reads none of them again.
    std::optional<X11ClientWindow> w;
    if (m_written && m_written->window.id == window && m_written->settleCount == m_conn->settleCount())
        w = m_written->window;
    else if (auto known = m_conn->knownWindow(window); known && known->hasGeometry)
        w = std::move(known);
    else
        w = freshWindow(window);
    if (!w)
        return AXError::InvalidElement;
    const X11Atoms& a = m_conn->atoms();
    if (size && w->hasFixedSize() && *size != w->frame.size())
        return AXError::AttributeUnsupported;
    if (isMaximized(*w, a)) {
        // A maximized window ignores new geometry; leave that state first (its decorations
        // may change with it, so read the extents again).
        m_conn->requestUnmaximize(window);
        w = freshWindow(window); // waits for the window manager and for the state first
        if (!w)
            return AXError::InvalidElement;
    }
    const QRect frame(origin.value_or(w->frame.topLeft()), size.value_or(w->frame.size()));
    // Where the window is (or where a request not yet handled puts it) already: nothing to ask.
    if (frame == w->frame)
        return AXError::Success;
    m_conn->requestFrame(window, frame, w->extents, w->borderWidth);
    w->frame = frame;
    m_written = WrittenWindow{*w, m_conn->settleCount()};
    return AXError::Success;
}

AXError X11Accessibility::setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) {
    if (element.domain() != kDomain)
        return AXError::IllegalArgument;
    if (!m_conn)
        return AXError::CannotComplete;
    if (element.part() != WindowPart)
        return element.part() == ApplicationPart || element.part() == CloseButtonPart ? AXError::AttributeUnsupported
                                                                                        : AXError::IllegalArgument;
    const xcb_window_t window = xcb_window_t(element.id());

    if (attribute == ax::Position) {
        const auto p = value.toPoint();
        if (!p)
            return AXError::IllegalArgument;
        return writeFrame(window, QPoint(qRound(p->x()), qRound(p->y())), std::nullopt);
    }
    if (attribute == ax::Size) {
        const auto s = value.toSize();
        if (!s || s->width() <= 0 || s->height() <= 0)
            return AXError::IllegalArgument;
        return writeFrame(window, std::nullopt, QSize(qRound(s->width()), qRound(s->height())));
    }

    const auto flag = value.toBool();
    if (!flag)
        return AXError::IllegalArgument;
    if (attribute != ax::Minimized && attribute != ax::FullScreen && attribute != ax::Main
        && attribute != ax::Focused)
        return AXError::AttributeUnsupported;
    const auto w = freshWindow(window);
    if (!w)
        return AXError::InvalidElement;
    bool activates = false;
    if (attribute == ax::Minimized) {
        if (*flag) {
            m_conn->requestIconify(window);
        } else if (w->isIconic()) {
            m_conn->requestDeiconify(window); // and brings it forward
            activates = true;
        } else {
            return AXError::Success;
        }
    } else if (attribute == ax::FullScreen) {
        m_conn->requestFullScreen(window, *flag);
    } else {
        // "AXMain"/"AXFocused": there is one active window on the desktop; false asks nothing.
        if (!*flag)
            return AXError::Success;
        m_conn->requestActivate(window);
        activates = true;
    }
    if (activates) {
        // Not every window manager raises the window it activates (icewm focuses it where it
        // stands): raise it as well, behind the activation, so that it is focused by then.
        m_conn->requestRestack(window);
        // The window manager gives the focus and learns that it took from the server's focus
        // event, and only then sets _NET_ACTIVE_WINDOW: a second barrier comes after that.
        m_conn->waitForWindowManager();
        m_conn->waitForWindowManager();
    }
    return AXError::Success;
}

AXError X11Accessibility::isAttributeSettable(const AXElement& element, const QString& attribute, bool* settable) {
    if (!settable || element.domain() != kDomain)
        return AXError::IllegalArgument;
    if (!m_conn)
        return AXError::CannotComplete;
    if (element.part() != WindowPart) {
        *settable = false;
        return AXError::Success;
    }
    const auto w = freshWindow(xcb_window_t(element.id()));
    if (!w)
        return AXError::InvalidElement;
    if (attribute == ax::Size)
        *settable = !w->hasFixedSize();
    else
        *settable = attribute == ax::Position || attribute == ax::Minimized || attribute == ax::FullScreen
                    || attribute == ax::Main || attribute == ax::Focused;
    return AXError::Success;
}

AXError X11Accessibility::performAction(const AXElement& element, const QString& action) {
    if (element.domain() != kDomain)
        return AXError::IllegalArgument;
    if (!m_conn)
        return AXError::CannotComplete;
    const xcb_window_t window = xcb_window_t(element.id());
    if (element.part() == WindowPart && action == ax::Raise) {
        // Not read first: raising windows one after another then waits once, at the next read.
        // The window manager ignores a request for a window that has gone meanwhile.
        m_conn->requestRestack(window);
        return AXError::Success;
    }
    if (element.part() == CloseButtonPart && action == ax::Press) {
        if (!m_conn->readWindow(window, X11Field::WmState).exists)
            return AXError::InvalidElement;
        // Graceful only: the application may ask to save, or refuse.
        if (!m_conn->requestClose(window))
            return AXError::CannotComplete;
        return AXError::Success;
    }
    return AXError::ActionUnsupported;
}

AXError X11Accessibility::pid(const AXElement& element, qint32* pid) {
    if (!pid || element.domain() != kDomain)
        return AXError::IllegalArgument;
    if (element.part() == ApplicationPart) {
        *pid = qint32(quint32(element.id()));
        return AXError::Success;
    }
    if (!m_conn)
        return AXError::CannotComplete;
    // The owner as the latest listing had it, while nothing that decides owners changed since
    // (no window came or went, no identity of this window changed): a title change asks no
    // listing of every window.
    const xcb_window_t window = xcb_window_t(element.id());
    if (m_ownersSnapshot && m_ownersSnapshot == m_conn->latestClients()) {
        const auto changed = m_conn->changedSinceListing(window);
        constexpr auto identity = X11Field::Pid | X11Field::Class | X11Field::GtkAppId | X11Field::Type;
        if (changed && !(*changed & identity)) {
            if (const X11ClientWindow* w = m_ownersSnapshot->find(window)) {
                const auto& owner = m_ownersCache[size_t(w - m_ownersSnapshot->windows.data())];
                if (!owner)
                    return AXError::NoValue;
                *pid = *owner;
                return AXError::Success;
            }
        }
    }
    const Listing l = listing(false);
    const auto& windows = l.snapshot->windows;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].id == xcb_window_t(element.id())) {
            if (!l.owners[i])
                return AXError::NoValue;
            *pid = *l.owners[i];
            return AXError::Success;
        }
    return AXError::InvalidElement;
}

std::optional<qint32> X11Accessibility::windowProcess(const AXElement& window) {
    if (window.domain() != kDomain || window.part() != WindowPart || !m_conn)
        return std::nullopt;
    const Listing l = listing(false);
    for (const X11ClientWindow& w : l.snapshot->windows)
        if (w.id == xcb_window_t(window.id()))
            return w.pid;
    return std::nullopt;
}

std::optional<QString> X11Accessibility::windowObjectPath(const AXElement& window) {
    if (window.domain() != kDomain || window.part() != WindowPart || !m_conn)
        return std::nullopt;
    const auto raw = m_conn->property(xcb_window_t(window.id()), m_conn->atom("_GTK_WINDOW_OBJECT_PATH"),
                                      XCB_GET_PROPERTY_TYPE_ANY, 256);
    if (!raw || raw->isEmpty())
        return std::nullopt;
    QByteArray bytes = *raw;
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    const QString text = QString::fromUtf8(bytes);
    if (!text.startsWith(u'/'))
        return std::nullopt;
    return text;
}

AXError X11Accessibility::createObserver(qint32 pid, AXObserver::Callback callback,
                                         std::unique_ptr<AXObserver>* observer) {
    if (!observer || !callback)
        return AXError::IllegalArgument;
    if (!m_conn)
        return AXError::CannotComplete;
    if (!m_hub) {
        m_hub = std::make_shared<ObserverHub>();
        m_hub->conn = m_conn;
    }
    *observer = std::make_unique<X11AXObserver>(this, m_hub, pid, std::move(callback));
    return AXError::Success;
}

} // namespace zenspan
