#include "platform/x11/X11Connection.h"

#include "support/Logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QScopeGuard>
#include <QTimer>
#include <QVarLengthArray>

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>

namespace zenspan {

namespace {

// Frees xcb replies and errors at the end of a scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

template <typename T>
Reply<T> take(T* p) { return Reply<T>(p); }

QList<quint32> cardinals(const xcb_get_property_reply_t* r) {
    QList<quint32> out;
    if (!r || r->format != 32)
        return out;
    const int n = xcb_get_property_value_length(r) / 4;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(v[i]);
    return out;
}

QByteArray bytes(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                      xcb_get_property_value_length(r));
}

bool hasValue(const xcb_get_property_reply_t* r) { return r && r->type != XCB_ATOM_NONE; }

// The window an event is about, and the window whose event mask selected it.
void eventWindows(const xcb_generic_event_t* e, quint8 randrBase, xcb_window_t root,
                  xcb_window_t* eventWindow, xcb_window_t* subject) {
    *eventWindow = XCB_WINDOW_NONE;
    *subject = XCB_WINDOW_NONE;
    const quint8 type = e->response_type & ~0x80;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        *eventWindow = reinterpret_cast<const xcb_key_press_event_t*>(e)->event;
        break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        *eventWindow = reinterpret_cast<const xcb_enter_notify_event_t*>(e)->event;
        break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        *eventWindow = reinterpret_cast<const xcb_focus_in_event_t*>(e)->event;
        break;
    case XCB_EXPOSE:
        *eventWindow = reinterpret_cast<const xcb_expose_event_t*>(e)->window;
        break;
    case XCB_VISIBILITY_NOTIFY:
        *eventWindow = reinterpret_cast<const xcb_visibility_notify_event_t*>(e)->window;
        break;
    case XCB_CREATE_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_create_notify_event_t*>(e);
        *eventWindow = ev->parent;
        *subject = ev->window;
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_MAP_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_map_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_MAP_REQUEST: {
        auto* ev = reinterpret_cast<const xcb_map_request_event_t*>(e);
        *eventWindow = ev->parent;
        *subject = ev->window;
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_CONFIGURE_REQUEST: {
        auto* ev = reinterpret_cast<const xcb_configure_request_event_t*>(e);
        *eventWindow = ev->parent;
        *subject = ev->window;
        break;
    }
    case XCB_GRAVITY_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_gravity_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_RESIZE_REQUEST:
        *eventWindow = reinterpret_cast<const xcb_resize_request_event_t*>(e)->window;
        break;
    case XCB_CIRCULATE_NOTIFY: {
        auto* ev = reinterpret_cast<const xcb_circulate_notify_event_t*>(e);
        *eventWindow = ev->event;
        *subject = ev->window;
        break;
    }
    case XCB_PROPERTY_NOTIFY:
        *eventWindow = reinterpret_cast<const xcb_property_notify_event_t*>(e)->window;
        break;
    case XCB_COLORMAP_NOTIFY:
        *eventWindow = reinterpret_cast<const xcb_colormap_notify_event_t*>(e)->window;
        break;
    case XCB_CLIENT_MESSAGE:
        *eventWindow = reinterpret_cast<const xcb_client_message_event_t*>(e)->window;
        break;
    default:
        // RandR screen and output changes are about the screen as a whole.
        if (randrBase != 0 && (type == randrBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                               || type == randrBase + XCB_RANDR_NOTIFY))
            *eventWindow = root;
        break;
    }
}

QString decodeText(const xcb_get_property_reply_t* r, xcb_atom_t utf8, xcb_atom_t compound) {
    // Decoded where the reply holds it: the text is made without a copy of the bytes first.
    const QByteArrayView b = r && r->type != XCB_ATOM_NONE
                                 ? QByteArrayView(static_cast<const char*>(xcb_get_property_value(r)),
                                                  xcb_get_property_value_length(r))
                                 : QByteArrayView();
    if (r->type == utf8)
        return QString::fromUtf8(b);
    if (r->type == XCB_ATOM_STRING)
        return QString::fromLatin1(b);
    // COMPOUND_TEXT without escape sequences is Latin-1; with them, UTF-8 is the best guess
    // short of a full ISO 2022 decoder (modern clients set _NET_WM_NAME anyway).
    if (r->type == compound && !b.contains('\x1b'))
        return QString::fromLatin1(b);
    return QString::fromUtf8(b);
}

QList<xcb_atom_t> atomsOf(const xcb_get_property_reply_t* r) {
    QList<xcb_atom_t> out;
    for (quint32 v : cardinals(r))
        out.append(v);
    return out;
}

} // namespace

// --- opening ---------------------------------------------------------------------------------

X11Connection* X11Connection::shared() {
    static X11Connection* instance = [] {
        auto c = open();
        return c ? c.release() : nullptr;
    }();
    if (instance && !instance->isValid())
        return nullptr;
    return instance;
}

std::unique_ptr<X11Connection> X11Connection::open(const QByteArray& displayName) {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return nullptr;
    }
    auto c = std::unique_ptr<X11Connection>(new X11Connection(conn, screen, QCoreApplication::instance() != nullptr));
    if (!c->m_screen)
        return nullptr;
    return c;
}

bool X11Connection::canConnect(const QByteArray& displayName) {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    // (The display's screen must exist too, as open() requires.)
    const bool connected = conn && !xcb_connection_has_error(conn)
                           && screen < xcb_setup_roots_length(xcb_get_setup(conn));
    if (conn)
        xcb_disconnect(conn);
    return connected;
}

X11Connection::X11Connection(xcb_connection_t* conn, int screenNumber, bool startPump)
    : m_conn(conn), m_screenNumber(screenNumber) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            m_screen = it.data;
            break;
        }
    }
    if (!m_screen)
        return;

    xcb_prefetch_extension_data(conn, &xcb_randr_id);
    xcb_prefetch_extension_data(conn, &xcb_res_id);
    internAtoms();

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
    if (randr && randr->present) {
        auto v = take(xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
        if (v && (v->major_version > 1 || v->minor_version >= 5))
            m_randrBase = randr->first_event;
    }
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn, &xcb_res_id);
    if (res && res->present) {
        auto v = take(xcb_res_query_version_reply(conn, xcb_res_query_version(conn, 1, 2), nullptr));
        m_hasXRes = v && (v->server_major > 1 || v->server_minor >= 2);
    }

    setUpHelperWindow();
    // The window manager is tried now, so that its answers are in before the first wait.
    windowManagerTraits();

    if (startPump) {
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11Connection::onSocketActivated);
        // The process may end right after the loop does; answers still due on the helper window
        // come first.
        if (auto* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { awaitBarrierAnswers(); });
        // Replies waited for elsewhere may have pulled events off the socket into xcb's queue;
        // hand those out before the loop sleeps, and send what is still buffered.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            // A new turn of the event loop: the next verified listing checks with the server
            // again.
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_verifiedThisTurn = false; });
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                m_verifiedThisTurn = false;
                if (m_lost)
                    return;
                flush();
                readAvailable(false);
                if (!m_queue.empty())
                    scheduleDispatch();
            });
        }
    }
}

X11Connection::~X11Connection() {
    sendHeldFrame();
    // The helper window goes with the connection: answers still due on it come first.
    awaitBarrierAnswers();
    // Stop watching the socket before it is closed.
    delete m_notifier;
    m_notifier = nullptr;
    for (auto* e : m_queue)
        std::free(e);
    m_queue.clear();
    if (m_conn) {
        if (m_helper != XCB_WINDOW_NONE && !xcb_connection_has_error(m_conn))
            xcb_destroy_window(m_conn, m_helper);
        if (m_ewmhReady)
            xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_conn);
    }
}

bool X11Connection::isValid() const { return m_conn && m_screen && !m_lost && !xcb_connection_has_error(m_conn); }


QSize X11Connection::rootSize() const {
    return m_screen ? QSize(m_screen->width_in_pixels, m_screen->height_in_pixels) : QSize();
}

void X11Connection::internAtoms() {
    // Our own list and the EWMH helper's list go out together; then the replies are collected.
    static const char* const names[] = {
#define ZENSPAN_X11_ATOM_NAME(name) #name,
        ZENSPAN_X11_ATOMS(ZENSPAN_X11_ATOM_NAME)
#undef ZENSPAN_X11_ATOM_NAME
    };
    constexpr size_t count = sizeof(names) / sizeof(names[0]);
    std::array<xcb_intern_atom_cookie_t, count> cookies;
    for (size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(m_conn, 0, std::strlen(names[i]), names[i]);
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(m_conn, &m_ewmh);

    xcb_atom_t* fields = reinterpret_cast<xcb_atom_t*>(&m_atoms);
    static_assert(sizeof(X11Atoms) == count * sizeof(xcb_atom_t));
    for (size_t i = 0; i < count; ++i) {
        auto r = take(xcb_intern_atom_reply(m_conn, cookies[i], nullptr));
        fields[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    m_ewmhReady = ewmhCookies && xcb_ewmh_init_atoms_replies(&m_ewmh, ewmhCookies, nullptr);
}

xcb_atom_t X11Connection::atom(const QByteArray& name) {
    auto it = m_extraAtoms.constFind(name);
    if (it != m_extraAtoms.constEnd())
        return *it;
    auto r = take(xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, name.size(), name.constData()), nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (a != XCB_ATOM_NONE)
        m_extraAtoms.insert(name, a);
    return a;
}

QByteArray X11Connection::atomName(xcb_atom_t atom) {
    auto r = take(xcb_get_atom_name_reply(m_conn, xcb_get_atom_name(m_conn, atom), nullptr));
    if (!r)
        return {};
    return QByteArray(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

void X11Connection::setUpHelperWindow() {
    // An unmapped window of our own; the window manager answers _NET_REQUEST_FRAME_EXTENTS on
    // it by setting _NET_FRAME_EXTENTS, which serves as the barrier after writes. Not
    // override-redirect: the request is meant for windows about to be managed, and some window
    // managers (icewm) do not answer it for others. Never mapped, so never managed.
    m_helper = xcb_generate_id(m_conn);
    const quint32 values[] = {0, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_helper, root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    static const char title[] = "Zenspan barrier";
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_helper, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    // We watch the root for client-list, active-window and work-area changes.
    selectInput(root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    if (m_randrBase != 0)
        xcb_randr_select_input(m_conn, root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    xcb_flush(m_conn);
}

// --- events ----------------------------------------------------------------------------------

bool X11Connection::checkConnection() {
    if (m_lost)
        return false;
    if (m_conn && xcb_connection_has_error(m_conn)) {
        m_lost = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        emit connectionLost();
        return false;
    }
    return true;
}

void X11Connection::onSocketActivated() {
    readAvailable(true);
    if (m_dispatching)
        return; // an event loop inside a subscriber: the run it interrupted goes on with these
    // While this run is handed out the socket was read dry a moment ago: a look at what has
    // arrived takes what replies pulled in meanwhile, without reading the socket again, and
    // those events are handed out here before the loop sleeps, not in a turn of their own.
    const bool outer = !std::exchange(m_inActivation, true);
    do {
        dispatchQueued();
        if (m_queue.empty()) // (what a look took over goes first: it came before the rest)
            readAvailable(false);
    } while (!m_queue.empty() && !m_lost);
    if (outer)
        m_inActivation = false;
}

void X11Connection::readAvailable(bool readSocket) {
    if (m_lost || !m_conn)
        return; // (a connection that broke since is found out below: it has nothing to read)
    while (xcb_generic_event_t* e = readSocket ? xcb_poll_for_event(m_conn) : xcb_poll_for_queued_event(m_conn))
        enqueue(e);
    checkConnection();
}

void X11Connection::enqueue(xcb_generic_event_t* e) {
    const quint8 type = e->response_type & ~0x80;
    if (type == 0) {
        // An error of a request whose reply nobody waits for (a window that vanished before a
        // message reached it): nothing to do.
        std::free(e);
        return;
    }
    // A property of a window that no client read looks at (the name the window manager shows,
    // the icon, the user time) leaves the latest listing as true as it was: only the root's
    // and the read properties make it stale.
    const X11Fields propertyField = type == XCB_PROPERTY_NOTIFY
                                        ? fieldOfProperty(reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom)
                                        : X11Fields();
    const bool staleningEvent = type != XCB_PROPERTY_NOTIFY
                                || reinterpret_cast<const xcb_property_notify_event_t*>(e)->window == root()
                                || propertyField.toInt() != 0;
    xcb_window_t ev = XCB_WINDOW_NONE, subject = XCB_WINDOW_NONE;
    eventWindows(e, m_randrBase, root(), &ev, &subject);
    if (m_randrBase != 0
        && (type == m_randrBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrBase + XCB_RANDR_NOTIFY))
        m_screenChangedAt = std::chrono::steady_clock::now();
    if (staleningEvent) {
        ++m_eventStamp;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* pe = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (pe->window == root() && pe->atom == m_atoms._NET_CLIENT_LIST_STACKING)
                m_stackingStamp = m_eventStamp;
            else if (pe->window == root() && pe->atom == m_atoms._NET_ACTIVE_WINDOW)
                m_activeStamp = m_eventStamp;
        }
        const bool configured = type == XCB_CONFIGURE_NOTIFY;
        if (ev != XCB_WINDOW_NONE) {
            WindowStamps& stamps = m_windowStamps[ev];
            stamps.any = m_eventStamp;
            if (configured && subject == ev)
                stamps.configured = m_eventStamp;
            noteChanged(e, ev, propertyField);
        }
        if (subject != XCB_WINDOW_NONE && subject != ev) {
            WindowStamps& stamps = m_windowStamps[subject];
            stamps.any = m_eventStamp;
            if (configured)
                stamps.configured = m_eventStamp;
            noteChanged(e, subject, propertyField);
        }
    }
    if (type == XCB_DESTROY_NOTIFY) {
        if (subject == m_watchedCheck && subject != XCB_WINDOW_NONE) {
            // The window manager went away (or gave up its check window).
            m_watchedCheck = XCB_WINDOW_NONE;
            checkEnded(e);
        }
        // The server forgets a destroyed window's masks, and its id may come back for another.
        m_inputCounts.remove(subject);
        m_lastFrameWrite.remove(subject);
        m_lastWindowWrite.remove(subject);
        m_watchedClients.remove(subject);
        std::erase(m_raiseRun.windows, subject);
    }

    if (type == XCB_SELECTION_NOTIFY) {
        auto* se = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        if (se->requestor == m_helper) {
            // The window manager's answer to a barrier (its manager selection's time). Without
            // a property it is the X server's own refusal, at once, where nobody owns the
            // selection (Fluxbox owns none): that says nothing of the window manager.
            if (se->property != XCB_ATOM_NONE)
                noteBarrierAnswered(Barrier::ManagerSelection);
            else
                noteBarrierReturned(Barrier::ManagerSelection);
            std::free(e);
            return;
        }
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        auto* pe = reinterpret_cast<xcb_property_notify_event_t*>(e);
        m_lastTimestamp = pe->time;
        if (pe->window == root() && (pe->atom == m_atoms._NET_SUPPORTING_WM_CHECK || pe->atom == m_atoms._NET_SUPPORTED)) {
            // Another window manager, or one that now says more: read again soon, so that it is
            // tried before a wait needs it.
            m_wmTraits.reset();
            if (m_notifier && !std::exchange(m_traitsScheduled, true))
                QTimer::singleShot(0, this, [this] {
                    m_traitsScheduled = false;
                    windowManagerTraits();
                });
        }
        if (pe->window == root() && pe->atom == m_atoms._NET_SUPPORTING_WM_CHECK) {
            m_stackingListSeenKept = false; // another window manager
            checkEnded(e);
        }
        if (pe->atom == m_atoms._NET_WM_STATE && m_raisedUnmarked.contains(pe->window))
            m_raisedStateChanged.insert(pe->window);
        if (pe->window == m_helper && pe->atom == m_atoms._NET_FRAME_EXTENTS) {
            noteBarrierAnswered(Barrier::FrameExtents);
            std::free(e);
            return;
        }
        if (pe->window == m_helper && pe->atom == m_atoms._ZENSPAN_TIME) {
            if (m_timesAnswered < m_timesAsked)
                ++m_timesAnswered;
            m_answeredTime = pe->time;
            std::free(e);
            return;
        }
        if (pe->window == m_helper) {
            std::free(e);
            return;
        }
    }
    m_queue.push_back(e);
}

X11Fields X11Connection::fieldOfProperty(xcb_atom_t atom) const {
    // Every property readWindows() asks for, with what it reads it for (asked at every event).
    switch (atom) {
    case XCB_ATOM_WM_NAME:
        return X11Field::Title;
    case XCB_ATOM_WM_CLASS:
        return X11Field::Class;
    case XCB_ATOM_WM_TRANSIENT_FOR:
        return X11Field::TransientFor;
    case XCB_ATOM_WM_NORMAL_HINTS:
        return X11Field::SizeHints;
    default:
        break;
    }
    const X11Atoms& a = m_atoms;
    if (atom == a._NET_WM_NAME)
        return X11Field::Title;
    if (atom == a._NET_WM_PID)
        return X11Field::Pid;
    if (atom == a._GTK_APPLICATION_ID)
        return X11Field::GtkAppId;
    if (atom == a._NET_WM_WINDOW_TYPE)
        return X11Field::Type;
    if (atom == a.WM_STATE)
        return X11Field::WmState;
    if (atom == a._NET_WM_STATE)
        return X11Field::NetWmState;
    if (atom == a._NET_FRAME_EXTENTS)
        return X11Field::Geometry;
    if (atom == a._NET_WM_STRUT_PARTIAL || atom == a._NET_WM_STRUT)
        return X11Field::Struts;
    if (atom == a._NET_WM_DESKTOP)
        return X11Field::Desktop;
    if (atom == a.WM_PROTOCOLS)
        return X11Field::Protocols;
    return {};
}

void X11Connection::noteChanged(const xcb_generic_event_t* e, xcb_window_t window, X11Fields propertyField) {
    if (window == root())
        return; // the root's lists are read whenever the root changed
    X11Fields fields;
    switch (e->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY:
        fields = propertyField;
        break;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
        fields = X11Field::Frame; // position, size and border
        break;
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        fields = X11Field::Geometry; // position, size, border and whether it is viewable
        break;
    default:
        fields = X11Field::All; // a destroyed window, or what we cannot tell: read it whole
        break;
    }
    if (const auto it = m_changedFields.find(window); it != m_changedFields.end()) {
        it->second |= fields;
        return;
    }
    if (m_changedFields.size() >= 4096) {
        // Nobody listed for a long time: the next listing reads everything anew instead.
        m_changedFields.clear();
        invalidateClients();
        return;
    }
    m_changedFields.emplace(window, fields);
}

void X11Connection::scheduleDispatch() {
    if (m_dispatchScheduled || m_inActivation)
        return; // (a socket activation hands out what is queued before it returns)
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_dispatchScheduled = false;
        dispatchQueued();
    }, Qt::QueuedConnection);
}

void X11Connection::dispatchQueued() {
    if (m_dispatching)
        return; // the outer loop goes on with what was added
    m_dispatching = true;
    while (!m_queue.empty()) {
        xcb_generic_event_t* e = m_queue.front();
        m_queue.pop_front();
        const quint8 type = e->response_type & ~0x80;
        xcb_window_t ev = XCB_WINDOW_NONE, subject = XCB_WINDOW_NONE;
        eventWindows(e, m_randrBase, root(), &ev, &subject);
        // The subscribers when the event is handed out: one that a handler adds meanwhile comes
        // after them, and one that a handler ends (itself too) stays in the list, ended, until
        // the run is over.
        const size_t subscribers = m_subscriptions.size();
        for (size_t i = 0; i < subscribers; ++i) {
            const Subscription& s = m_subscriptions[i];
            if (s.id == 0)
                continue;
            if (s.type != 0 && s.type != type)
                continue;
            if (s.window != XCB_WINDOW_NONE && s.window != ev && s.window != subject)
                continue;
            (*s.handler.get())(e); // (not `s` itself after this: the list may grow)
        }
        std::free(e);
    }
    m_dispatching = false;
    if (std::exchange(m_endedDuringRun, false))
        std::erase_if(m_subscriptions, [](const Subscription& s) { return s.id == 0; });
    // One at a time: a look may ask for another, or hand out a run of its own.
    while (!m_afterRun.empty()) {
        const std::function<void()> look = std::move(m_afterRun.front());
        m_afterRun.erase(m_afterRun.begin());
        look();
    }
}

void X11Connection::settle() {
    // Waiting for replies reads the events that came before them into xcb's queue, where the
    // socket notifier no longer sees them: take them over now.
    readAvailable(false);
    if (!m_queue.empty())
        scheduleDispatch();
}

void X11Connection::pollEvents() {
    flush();
    takeArrived();
}

void X11Connection::takeArrived() {
    readAvailable(!m_inActivation);
    if (!m_queue.empty())
        scheduleDispatch();
}

void X11Connection::processPendingEvents() {
    flush();
    readAvailable(true);
    dispatchQueued();
}

int X11Connection::subscribe(xcb_window_t window, quint8 responseType, EventHandler handler) {
    const int id = m_nextSubscription++;
    m_subscriptions.push_back({id, window, responseType, std::make_unique<const EventHandler>(std::move(handler))});
    return id;
}

void X11Connection::unsubscribe(int id) {
    if (id == 0)
        return;
    if (!m_dispatching) {
        std::erase_if(m_subscriptions, [id](const Subscription& s) { return s.id == id; });
        return;
    }
    // A handler may be running (this one's own): it goes once the run is over.
    for (Subscription& s : m_subscriptions)
        if (s.id == id) {
            s.id = 0;
            m_endedDuringRun = true;
        }
}

void X11Connection::selectInput(xcb_window_t window, quint32 mask) {
    auto& counts = m_inputCounts[window];
    quint32 before = 0, after = 0;
    for (int bit = 0; bit < int(counts.size()); ++bit) {
        if (counts[bit] > 0)
            before |= 1u << bit;
        if (mask & (1u << bit))
            ++counts[bit];
        if (counts[bit] > 0)
            after |= 1u << bit;
    }
    // Sent even when our mask seems unchanged: the id may belong to a new window by now (ids of
    // destroyed windows are reused), which has no mask of ours yet.
    (void)before;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &after);
}

void X11Connection::releaseInput(xcb_window_t window, quint32 mask) {
    auto it = m_inputCounts.find(window);
    if (it == m_inputCounts.end())
        return;
    auto& counts = *it;
    quint32 before = 0, after = 0;
    for (int bit = 0; bit < int(counts.size()); ++bit) {
        if (counts[bit] > 0)
            before |= 1u << bit;
        if ((mask & (1u << bit)) && counts[bit] > 0)
            --counts[bit];
        if (counts[bit] > 0)
            after |= 1u << bit;
    }
    if (after == 0)
        m_inputCounts.erase(it);
    if (after != before)
        xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &after);
}

void X11Connection::resendInput(xcb_window_t window) {
    quint32 mask = 0;
    const auto it = m_inputCounts.constFind(window);
    if (it != m_inputCounts.constEnd())
        for (int bit = 0; bit < int(it->size()); ++bit)
            if ((*it)[bit] > 0)
                mask |= 1u << bit;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &mask);
}

void X11Connection::flush() {
    if (m_conn && !m_lost)
        xcb_flush(m_conn);
}

// --- round trips -----------------------------------------------------------------------------

bool X11Connection::roundTrip() {
    if (!isValid())
        return false;
    auto r = take(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    settle();
    return r != nullptr && checkConnection();
}

bool X11Connection::settleWrites() {
    if (!writesPending())
        return true;
    return waitForWindowManager();
}

void X11Connection::settleWritesFor(std::span<const xcb_window_t> windows) {
    if (m_heldFrame && std::find(windows.begin(), windows.end(), m_heldFrame->window) != windows.end())
        sendHeldFrame();
    if (m_globalWritePending) {
        waitForWindowManager();
        return;
    }
    if (m_pendingFrameWindows.isEmpty())
        return;
    for (xcb_window_t w : windows)
        if (m_pendingFrameWindows.contains(w)) {
            waitForWindowManager();
            return;
        }
}

void X11Connection::noteWrite() {
    noteStackingWrite();
    m_lastUnknownWrite = m_writeCount;
}

void X11Connection::noteStackingWrite() {
    m_globalWritePending = true;
    m_lastGlobalWrite = ++m_writeCount;
}

void X11Connection::noteWindowWrite(xcb_window_t window) {
    noteStackingWrite();
    m_lastWindowWrite.insert(window, m_writeCount);
}

X11Fields X11Connection::writtenSince(xcb_window_t window, quint64 since) const {
    X11Fields fields;
    // A frame request moves and resizes the window: its extents and map state stay (when the
    // window manager changes them, its events say so).
    if (m_lastFrameWrite.value(window, 0) > since)
        fields |= X11Field::Frame;
    if (m_lastWindowWrite.value(window, 0) > since)
        fields |= X11Field::Geometry | X11Field::WmState | X11Field::NetWmState | X11Field::Desktop;
    return fields;
}

void X11Connection::noteFrameWrite(xcb_window_t window) {
    m_pendingFrameWindows.insert(window);
    m_lastFrameWrite.insert(window, ++m_writeCount);
}

std::optional<X11ClientWindow> X11Connection::knownWindow(xcb_window_t window) {
    if (!m_clients || !isValid())
        return std::nullopt;
    const quint64 since = m_clients->writeCount;
    if (m_lastGlobalWrite > since || m_lastFrameWrite.value(window, 0) > since)
        return std::nullopt;
    takeArrived(); // (sends nothing: only what has arrived counts)
    if (!trustsListing(*m_clients))
        return std::nullopt;
    if (m_windowStamps.value(window).any > m_clients->stamp)
        return std::nullopt;
    const X11ClientWindow* w = m_clients->find(window);
    if (!w)
        return std::nullopt;
    return *w;
}

bool X11Connection::trustsListing(const X11ClientSnapshot& listing) const {
    // How long a window manager may go on moving windows after a screen change.
    constexpr auto kRearranging = std::chrono::seconds(5);
    return !m_screenChangedAt || listing.readAt >= *m_screenChangedAt + kRearranging;
}

std::optional<X11Fields> X11Connection::changedSinceListing(xcb_window_t window) {
    if (!m_clients || !isValid())
        return std::nullopt;
    takeArrived(); // (sends nothing: only what has arrived counts)
    if (m_writeCount != m_clients->writeCount || m_windowStamps.value(root()).any > m_clients->stamp
        || !trustsListing(*m_clients))
        return std::nullopt;
    const auto it = m_changedFields.find(window);
    return it == m_changedFields.end() ? X11Fields() : it->second;
}

xcb_timestamp_t X11Connection::serverTime(std::chrono::milliseconds timeout) {
    if (!isValid())
        return m_lastTimestamp;
    // Appending nothing changes nothing, yet the server reports the change with its time.
    const quint64 target = ++m_timesAsked;
    xcb_change_property(m_conn, XCB_PROP_MODE_APPEND, m_helper, m_atoms._ZENSPAN_TIME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_conn);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    const int fd = xcb_get_file_descriptor(m_conn);
    while (m_timesAnswered < target) {
        readAvailable(true);
        if (m_timesAnswered >= target || m_lost)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(left.count()) + 1);
    }
    if (!m_queue.empty())
        scheduleDispatch();
    if (m_timesAnswered < target) {
        // No answer in time: a later answer must not count for a later question.
        qCWarning(lcPlatform).nospace() << "The X server did not tell its time within " << timeout.count()
                                        << " ms; using the latest time seen";
        m_timesAnswered = m_timesAsked;
        return m_lastTimestamp;
    }
    return m_answeredTime;
}

quint64 X11Connection::sendBarrier(Barrier kind) {
    if (kind == Barrier::FrameExtents) {
        xcb_client_message_event_t msg{};
        msg.response_type = XCB_CLIENT_MESSAGE;
        msg.format = 32;
        msg.window = m_helper;
        msg.type = m_atoms._NET_REQUEST_FRAME_EXTENTS;
        xcb_send_event(m_conn, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&msg));
    } else {
        // The owner of the manager selection is the window manager; it converts its TIMESTAMP
        // target in turn with the requests sent before.
        xcb_convert_selection(m_conn, m_helper, atom("WM_S" + QByteArray::number(m_screenNumber)),
                              atom("TIMESTAMP"), m_atoms._ZENSPAN_BARRIER, XCB_CURRENT_TIME);
    }
    xcb_flush(m_conn);
    ++way(kind).unanswered;
    return ++way(kind).sent;
}

void X11Connection::awaitBarrierAnswers() {
    // The window manager answers a barrier by writing to the helper window or by sending it an
    // event. Once the window is gone that request fails in the window manager, and some window
    // managers do not survive the error (Mutter ends on a SelectionNotify sent to a window that
    // no longer exists). Only tries can be out here (a wait takes its answer or gives up on it),
    // and a try is not waited for past the time it may go unanswered.
    auto left = [this] { // how much longer an answer is waited for (zero: none is)
        using std::chrono::milliseconds;
        const auto now = std::chrono::steady_clock::now();
        milliseconds longest{0};
        for (Barrier kind : {Barrier::FrameExtents, Barrier::ManagerSelection}) {
            const BarrierRecord::Way& w = way(kind);
            if (w.unanswered > 0 && !w.failed)
                longest = std::max(longest, std::chrono::ceil<milliseconds>(w.triedAt + kFirstAnswerWait - now));
        }
        return longest;
    };
    if (!isValid() || left().count() <= 0)
        return;
    const int fd = xcb_get_file_descriptor(m_conn);
    xcb_flush(m_conn);
    while (true) {
        readAvailable(true);
        const auto wait = left();
        if (m_lost || wait.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(wait.count()));
    }
    if (!m_queue.empty())
        scheduleDispatch();
}

void X11Connection::tryBarrier(Barrier kind) {
    BarrierRecord::Way& w = way(kind);
    w.tried = true;
    w.proven = false;
    w.triedAt = std::chrono::steady_clock::now();
    sendBarrier(kind);
}

void X11Connection::tryBarriers(const WindowManagerTraits& traits) {
    if (m_barriers.check != traits.check) {
        m_barriers = BarrierRecord();
        m_barriers.check = traits.check;
    }
    if (traits.answersFrameExtents && !m_barriers.frameExtents.tried)
        tryBarrier(Barrier::FrameExtents);
    if (!m_barriers.managerSelection.tried)
        tryBarrier(Barrier::ManagerSelection);
}

X11Connection::Barrier X11Connection::barrierFor(const WindowManagerTraits& traits) {
    tryBarriers(traits);
    // An answer to a try may be waiting on the socket.
    readAvailable(true);
    const auto now = std::chrono::steady_clock::now();
    for (Barrier kind : {Barrier::FrameExtents, Barrier::ManagerSelection}) {
        BarrierRecord::Way& w = way(kind);
        if (w.tried && !w.proven && !w.failed && now - w.triedAt >= kFirstAnswerWait) {
            qCWarning(lcPlatform).nospace()
                << "The window manager did not answer "
                << (kind == Barrier::FrameExtents ? "a frame-extents request" : "a manager selection request")
                << " within " << kFirstAnswerWait.count() << " ms; not waiting for it that way";
            w.failed = true;
        }
    }
    if (traits.answersFrameExtents && m_barriers.frameExtents.usable())
        return Barrier::FrameExtents;
    if (m_barriers.managerSelection.usable())
        return Barrier::ManagerSelection;
    return Barrier::RoundTrip;
}

void X11Connection::noteBarrierAnswered(Barrier kind) {
    noteBarrierReturned(kind);
    // Also a late answer to a wait that ran out: this window manager answers this way after all.
    BarrierRecord::Way& w = way(kind);
    w.proven = true;
    w.failed = false;
}

void X11Connection::noteBarrierReturned(Barrier kind) {
    // Counted, so that later answers keep in step with the barriers sent (a refusal proves
    // nothing). Nothing more comes for it on the helper window.
    BarrierRecord::Way& w = way(kind);
    if (w.unanswered > 0)
        --w.unanswered;
    if (w.answered < w.sent)
        ++w.answered;
}

bool X11Connection::windowManagerAnswers() {
    const auto traits = windowManagerTraits();
    return traits && isValid() && barrierFor(*traits) != Barrier::RoundTrip;
}

bool X11Connection::waitForWindowManager(std::chrono::milliseconds timeout) {
    const bool answered = waitForBarrier(timeout);
    awaitRequestedStates(timeout);
    if (answered)
        awaitLateEffects(timeout);
    // (Without an answer nothing tells when the window manager takes them up: not waited for.)
    m_sentFrames.clear();
    m_sentRaise = {};
    m_sentActivation = {};
    if (!m_frameWatches.isEmpty()) {
        for (xcb_window_t w : std::as_const(m_frameWatches))
            if (m_inputCounts.contains(w))
                releaseInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_frameWatches.clear();
    }
    return answered;
}

void X11Connection::awaitLateEffects(std::chrono::milliseconds timeout) {
    if (m_sentFrames.empty() && !m_sentRaise.window && !m_sentActivation.window)
        return;
    const auto traits = isValid() ? windowManagerTraits() : std::nullopt;
    if (!traits)
        return;
    StateRecord* const records[] = {&m_frameRecord, &m_raiseRecord, &m_activationRecord};
    for (StateRecord* r : records)
        if (r->check != traits->check)
            *r = StateRecord{traits->check};
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const auto limitOf = [&](const StateRecord& r) {
        return r.seen ? std::min(timeout, kLateEffectWait) : r.failed ? milliseconds(0) : std::min(timeout, kFirstAnswerWait);
    };
    const auto shown = [](StateRecord& r) {
        r.seen = true;
        r.failed = false;
    };

    // What has arrived by the answer: a ConfigureNotify of a moved window, a change of the
    // stacking list after a raise (the usual case: the window manager carried them out first).
    std::vector<SentFrame> frames;
    for (const SentFrame& f : m_sentFrames) {
        // (A window asked again comes again: the latest request counts.)
        std::erase_if(frames, [&f](const SentFrame& earlier) { return earlier.window == f.window; });
        if (m_windowStamps.value(f.window).configured > f.stamp)
            shown(m_frameRecord);
        else if (limitOf(m_frameRecord).count() > 0)
            frames.push_back(f);
    }
    SentRequest raise = m_sentRaise;
    if (raise.window && m_stackingStamp > raise.stamp) {
        shown(m_raiseRecord);
        raise = {};
    }
    if (raise.window && limitOf(m_raiseRecord).count() == 0)
        raise = {};
    SentRequest activation = m_sentActivation;
    if (activation.window && limitOf(m_activationRecord).count() == 0) {
        // Not waited for, and not read: an active window told since the request shows that the
        // window manager carries activations out again, as for the moves and the raise above.
        if (m_activeStamp > activation.stamp)
            shown(m_activationRecord);
        activation = {};
    }
    if (frames.empty() && !raise.window && !activation.window)
        return;

    const auto began = Clock::now();
    // Reads what is still waited for, and keeps only what does not show yet.
    bool readFrames = true;
    const auto look = [&] {
        std::vector<xcb_window_t> ids;
        if (readFrames)
            for (const SentFrame& f : frames)
                ids.push_back(f.window);
        const auto stackingCookie = raise.window ? std::optional(xcb_get_property(m_conn, 0, root(),
                                                       m_atoms._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 8192))
                                                 : std::nullopt;
        const auto activeCookie = activation.window ? std::optional(xcb_get_property(m_conn, 0, root(),
                                                          m_atoms._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1))
                                                    : std::nullopt;
        std::vector<xcb_get_property_cookie_t> hintCookies;
        for (xcb_window_t w : ids)
            hintCookies.push_back(
                xcb_get_property(m_conn, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18));
        const std::vector<X11ClientWindow> read = ids.empty() ? std::vector<X11ClientWindow>{}
                                                              : readWindows(ids, X11Fields(X11Field::Frame));
        if (stackingCookie) {
            auto r = take(xcb_get_property_reply(m_conn, *stackingCookie, nullptr));
            if (showsRaised(cardinals(r.get()), raise.window)) {
                shown(m_raiseRecord);
                raise = {};
            }
        }
        if (activeCookie) {
            auto r = take(xcb_get_property_reply(m_conn, *activeCookie, nullptr));
            const QList<quint32> v = cardinals(r.get());
            if (!v.isEmpty() && v[0] == activation.window) {
                shown(m_activationRecord);
                activation = {};
            }
        }
        if (readFrames) {
            readFrames = false; // from now on, their ConfigureNotify tells
            std::vector<SentFrame> still;
            for (size_t i = 0; i < frames.size(); ++i) {
                // A window changed by the request would have told (it is watched): here it is
                // where it was asked to be already, or the window manager has not carried the
                // request out yet. The size may fall short of the one asked by less than the
                // client's resize steps.
                auto hints = take(xcb_get_property_reply(m_conn, hintCookies[i], nullptr));
                const QList<quint32> h = cardinals(hints.get());
                constexpr quint32 kResizeSteps = 1u << 6;
                const bool steps = h.size() >= 11 && (h[0] & kResizeSteps);
                const int stepW = steps ? std::max(1, int(h[9])) : 1, stepH = steps ? std::max(1, int(h[10])) : 1;
                X11ClientWindow w = read[i];
                w.extents = frames[i].extents;
                const QRect at = w.frameAround(), asked = frames[i].frame;
                if (!w.exists
                    || (at.topLeft() == asked.topLeft() && std::abs(at.width() - asked.width()) < stepW
                        && std::abs(at.height() - asked.height()) < stepH))
                    shown(m_frameRecord);
                else
                    still.push_back(frames[i]);
            }
            frames = std::move(still);
        }
        settle();
    };
    look();
    const int fd = xcb_get_file_descriptor(m_conn);
    bool ranOut[3] = {false, false, false};
    const char* const what[] = {"move or resize", "raise", "activate"};
    while ((!frames.empty() || raise.window || activation.window) && isValid()) {
        const auto now = Clock::now();
        const auto runOut = [&](int k) {
            StateRecord& r = *records[k];
            if (!ranOut[k]) {
                ranOut[k] = true;
                qCWarning(lcPlatform).nospace()
                    << "The window manager did not " << what[k] << " a window within " << limitOf(r).count()
                    << " ms of its answer; not waiting for that again until it is seen to do so";
                r.seen = false;
                r.failed = true;
            }
        };
        if (!frames.empty() && now >= began + limitOf(m_frameRecord)) {
            runOut(0);
            frames.clear();
        }
        if (raise.window && now >= began + limitOf(m_raiseRecord)) {
            runOut(1);
            raise = {};
        }
        if (activation.window && now >= began + limitOf(m_activationRecord)) {
            runOut(2);
            activation = {};
        }
        if (frames.empty() && !raise.window && !activation.window)
            break;
        auto deadline = Clock::time_point::max();
        if (!frames.empty())
            deadline = std::min(deadline, began + limitOf(m_frameRecord));
        if (raise.window)
            deadline = std::min(deadline, began + limitOf(m_raiseRecord));
        if (activation.window)
            deadline = std::min(deadline, began + limitOf(m_activationRecord));
        // Until an event that may show one of them, or the time is up.
        const quint64 stacking = m_stackingStamp, active = m_activeStamp;
        bool changed = false;
        while (true) {
            readAvailable(true);
            std::erase_if(frames, [&](const SentFrame& f) {
                if (m_windowStamps.value(f.window).configured <= f.stamp)
                    return false;
                shown(m_frameRecord);
                return true;
            });
            changed = (raise.window && m_stackingStamp != stacking) || (activation.window && m_activeStamp != active);
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (changed || (frames.empty() && !raise.window && !activation.window) || left.count() <= 0 || m_lost)
                break;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(left.count()) + 1);
        }
        if (changed)
            look();
    }
    if (!m_queue.empty())
        scheduleDispatch();
}

bool X11Connection::showsRaised(const QList<quint32>& bottomToTop, xcb_window_t raised) const {
    const qsizetype at = bottomToTop.indexOf(raised);
    if (at < 0)
        return true; // gone, or no longer stacked: nothing to wait for
    const X11ClientWindow* self = m_clients ? m_clients->find(raised) : nullptr;
    if (self && self->hasState(m_atoms._NET_WM_STATE_BELOW))
        return true; // kept below the others: its place among them says nothing
    for (qsizetype i = at + 1; i < bottomToTop.size(); ++i) {
        // Above it may be: a window kept above, of another kind, minimized, its own dialog, or
        // one the latest listing does not know.
        const X11ClientWindow* w = m_clients ? m_clients->find(bottomToTop[i]) : nullptr;
        if (!w || w->transientFor == raised || w->isIconic() || w->hasState(m_atoms._NET_WM_STATE_ABOVE)
            || w->hasState(m_atoms._NET_WM_STATE_FULLSCREEN))
            continue;
        if (w->windowTypes.isEmpty() || w->hasType(m_atoms._NET_WM_WINDOW_TYPE_NORMAL)
            || w->hasType(m_atoms._NET_WM_WINDOW_TYPE_DIALOG))
            return false;
    }
    return true;
}

void X11Connection::awaitRequestedStates(std::chrono::milliseconds timeout) {
    if (m_requestedStates.empty())
        return;
    // The latest request of each kind for a window counts: the ICCCM state, leaving the
    // maximized state, the full-screen state.
    const auto kindOf = [](WantedState s) {
        return s == WantedState::Unmaximized                                       ? 1
               : s == WantedState::FullScreen || s == WantedState::NotFullScreen ? 2
                                                                                   : 0;
    };
    const auto iccm = [&](WantedState s) { return kindOf(s) == 0; };
    std::vector<std::pair<xcb_window_t, WantedState>> pending;
    for (auto it = m_requestedStates.rbegin(); it != m_requestedStates.rend(); ++it)
        if (std::none_of(pending.begin(), pending.end(),
                         [&](const auto& p) { return p.first == it->first && kindOf(p.second) == kindOf(it->second); }))
            pending.push_back(*it);
    m_requestedStates.clear();
    const auto traits = isValid() ? windowManagerTraits() : std::nullopt;
    if (!traits)
        return; // nobody to change them
    StateRecord* const records[] = {&m_stateRecord, &m_unmaximizeRecord, &m_fullScreenRecord};
    for (StateRecord* r : records)
        if (r->check != traits->check)
            *r = StateRecord{traits->check};
    const auto recordOf = [&](WantedState s) -> StateRecord& { return *records[kindOf(s)]; };

    using Clock = std::chrono::steady_clock;
    const auto limitOf = [&](const StateRecord& r) {
        return r.seen ? timeout : r.failed ? std::chrono::milliseconds(0) : std::min(timeout, kFirstAnswerWait);
    };
    const auto began = Clock::now();
    // Watched while waited for (before the first read, so that no change falls in between).
    std::vector<xcb_window_t> watched;
    for (const auto& p : pending) {
        if (std::find(watched.begin(), watched.end(), p.first) != watched.end())
            continue;
        selectInput(p.first, XCB_EVENT_MASK_PROPERTY_CHANGE);
        watched.push_back(p.first);
    }
    const auto unwatch = qScopeGuard([&] {
        for (xcb_window_t w : watched)
            if (m_inputCounts.contains(w))
                releaseInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
    });
    const int fd = xcb_get_file_descriptor(m_conn);
    std::vector<quint64> stamps;
    // The kinds whose wait ran out, each logged once.
    bool ranOut[3] = {false, false, false};
    while (!pending.empty() && isValid()) {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (const auto& p : pending)
            cookies.push_back(iccm(p.second)
                                  ? xcb_get_property(m_conn, 0, p.first, m_atoms.WM_STATE, m_atoms.WM_STATE, 0, 2)
                                  : xcb_get_property(m_conn, 0, p.first, m_atoms._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64));
        stamps.clear();
        std::vector<std::pair<xcb_window_t, WantedState>> still;
        for (size_t i = 0; i < pending.size(); ++i) {
            xcb_generic_error_t* err = nullptr;
            auto r = take(xcb_get_property_reply(m_conn, cookies[i], &err));
            std::free(err);
            const QList<quint32> v = cardinals(r.get());
            bool done = false;
            if (iccm(pending[i].second)) {
                // A window that is gone or withdrawn has no state to wait for.
                if (!r || v.isEmpty() || v[0] == XCB_ICCCM_WM_STATE_WITHDRAWN)
                    continue;
                done = (v[0] == XCB_ICCCM_WM_STATE_ICONIC) == (pending[i].second == WantedState::Iconic);
            } else if (!r) {
                continue; // gone
            } else if (pending[i].second == WantedState::Unmaximized) {
                // No _NET_WM_STATE at all is maximized neither way.
                done = !v.contains(m_atoms._NET_WM_STATE_MAXIMIZED_VERT)
                       && !v.contains(m_atoms._NET_WM_STATE_MAXIMIZED_HORZ);
            } else {
                done = v.contains(m_atoms._NET_WM_STATE_FULLSCREEN) == (pending[i].second == WantedState::FullScreen);
            }
            StateRecord& record = recordOf(pending[i].second);
            if (done) {
                record.seen = true;
                record.failed = false;
                continue;
            }
            if (Clock::now() >= began + limitOf(record)) {
                const int k = kindOf(pending[i].second);
                if (!ranOut[k] && limitOf(record).count() > 0) {
                    ranOut[k] = true;
                    qCWarning(lcPlatform).nospace()
                        << "The window manager did not "
                        << (k == 0 ? "iconify or restore" : k == 1 ? "unmaximize" : "make full screen or leave it in")
                        << " a window within " << limitOf(record).count()
                        << " ms; not waiting for that again until it is seen to do so";
                    record.seen = false;
                    record.failed = true;
                }
                continue;
            }
            still.push_back(pending[i]);
            stamps.push_back(m_windowStamps.value(pending[i].first).any);
        }
        pending = std::move(still);
        if (pending.empty())
            break;
        auto deadline = Clock::time_point::max();
        for (const auto& p : pending)
            deadline = std::min(deadline, began + limitOf(recordOf(p.second)));
        // Until an event about one of them, or the time is up.
        while (true) {
            readAvailable(true);
            bool changed = false;
            for (size_t i = 0; i < pending.size() && !changed; ++i)
                changed = m_windowStamps.value(pending[i].first).any != stamps[i];
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (changed || left.count() <= 0 || m_lost)
                break;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(left.count()) + 1);
        }
    }
    if (!m_queue.empty())
        scheduleDispatch();
}

bool X11Connection::waitForBarrier(std::chrono::milliseconds timeout) {
    const auto began = std::chrono::steady_clock::now();
    Barrier kind = Barrier::RoundTrip;
    const auto logged = qScopeGuard([&] {
        static const char* const ways[] = {"its frame-extents answer", "its selection answer", "a round trip to the server"};
        qCDebug(lcPlatform).nospace()
            << "Waited " << std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count()
            << " us for the window manager, through " << ways[int(kind)];
    });
    sendHeldFrame();
    // Whatever happens below, the writes sent so far are no longer waited for by later reads.
    m_globalWritePending = false;
    m_pendingFrameWindows.clear();
    ++m_settleCount;
    if (!isValid())
        return false;
    const auto traits = windowManagerTraits();
    if (!traits) {
        // Nobody will answer: settle for the server's round trip.
        roundTrip();
        return false;
    }
    kind = barrierFor(*traits);
    if (kind == Barrier::RoundTrip) {
        // This window manager has not proven that it answers either way (it may never): the
        // server's round trip is all that is waited for.
        roundTrip();
        return false;
    }
    BarrierRecord::Way& asked = way(kind);
    const quint64 target = sendBarrier(kind);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    // When it has not answered after a while, ask whether it is still there before waiting out
    // the time-out.
    const auto lookAfter = start + std::chrono::milliseconds(50);
    bool looked = false;
    const int fd = xcb_get_file_descriptor(m_conn);
    while (asked.answered < target) {
        readAvailable(true);
        if (asked.answered >= target || m_lost)
            break;
        const auto now = Clock::now();
        if (!looked && now >= lookAfter) {
            looked = true;
            if (!windowManagerCheckWindow()) {
                // It went away: nobody will answer.
                asked.answered = asked.sent;
                m_wmTraits.reset();
                roundTrip();
                return false;
            }
            continue;
        }
        const auto until = looked ? deadline : std::min(deadline, lookAfter);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        if (looked && left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(std::max<qint64>(0, left.count())) + 1);
    }
    if (!m_queue.empty())
        scheduleDispatch();
    if (asked.answered < target) {
        // The window manager did not answer in time. It is not asked this way again (unless its
        // answer still comes), and the other way is tried anew before it is waited for: one
        // that hangs holds the caller once. The server's round trip is made now so that the
        // requests before have at least reached it.
        qCWarning(lcPlatform).nospace() << "The window manager did not answer within " << timeout.count()
                                        << " ms; going on without its answer and not waiting for it that way again";
        ++m_unansweredWaits;
        asked.answered = asked.sent; // a late answer counts for no later wait
        asked.failed = true;
        const Barrier other = kind == Barrier::FrameExtents ? Barrier::ManagerSelection : Barrier::FrameExtents;
        if (way(other).usable())
            tryBarrier(other);
        takeBackAttentionMarks(false);
        roundTrip();
        return false;
    }
    return takeBackAttentionMarks(true) ? waitForBarrier(timeout) : true;
}

bool X11Connection::takeBackAttentionMarks(bool answered) {
    const QSet<xcb_window_t> raised = std::exchange(m_raisedUnmarked, {});
    const QSet<xcb_window_t> changed = std::exchange(m_raisedStateChanged, {});
    if (!isValid())
        return false;
    if (!answered) {
        // Not known whether a mark came, or it may still come: take back any.
        for (xcb_window_t w : raised)
            requestState(w, 0, m_atoms._NET_WM_STATE_DEMANDS_ATTENTION);
        return false;
    }
    // A raised window whose state did not change got no mark.
    std::vector<xcb_window_t> candidates;
    for (xcb_window_t w : changed)
        if (raised.contains(w))
            candidates.push_back(w);
    if (candidates.empty())
        return false;
    bool sent = false;
    for (const X11ClientWindow& w : readWindows(candidates, X11Field::NetWmState))
        if (w.exists && w.hasState(m_atoms._NET_WM_STATE_DEMANDS_ATTENTION)) {
            requestState(w.id, 0, m_atoms._NET_WM_STATE_DEMANDS_ATTENTION);
            sent = true;
        }
    return sent;
}

// --- window manager ----------------------------------------------------------------------------

std::optional<xcb_window_t> X11Connection::windowManagerCheckWindow() {
    if (!isValid())
        return std::nullopt;
    // A check window read before stands while neither its destruction nor a change of the
    // root's property has come (sends nothing: only what has arrived counts).
    if (m_checkStands) {
        takeArrived();
        if (m_checkStands)
            return m_watchedCheck;
    }
    auto checkOf = [this](xcb_window_t window) {
        return xcb_get_property(m_conn, 0, window, m_atoms._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
    };
    const xcb_get_property_cookie_t rootCookie = checkOf(root());
    // The check window found last is asked at once as well: while it stays, one round trip
    // answers both.
    const xcb_window_t guess = m_latestCheck;
    std::optional<xcb_get_property_cookie_t> guessCookie;
    if (guess != XCB_WINDOW_NONE)
        guessCookie = checkOf(guess);
    auto r = take(xcb_get_property_reply(m_conn, rootCookie, nullptr));
    const QList<quint32> v = cardinals(r.get());
    const xcb_window_t check = v.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : xcb_window_t(v[0]);
    if (guessCookie && check != guess) {
        xcb_discard_reply(m_conn, guessCookie->sequence);
        guessCookie.reset();
    }
    if (check == XCB_WINDOW_NONE) {
        m_latestCheck = XCB_WINDOW_NONE;
        return std::nullopt;
    }
    auto own = take(xcb_get_property_reply(m_conn, guessCookie ? *guessCookie : checkOf(check), nullptr));
    settle();
    const QList<quint32> w = cardinals(own.get());
    // A stale property left by a window manager that died names a window that no longer
    // exists or does not point back at itself.
    if (w.isEmpty() || w[0] != check) {
        m_latestCheck = XCB_WINDOW_NONE;
        return std::nullopt;
    }
    m_latestCheck = check;
    watchCheckWindow(check, rootCookie.sequence);
    return check;
}

void X11Connection::checkEnded(const xcb_generic_event_t* event) {
    m_checkStands = false;
    m_checkEndedAt = event->full_sequence;
}

void X11Connection::watchCheckWindow(xcb_window_t check, quint32 readAt) {
    if (check != m_watchedCheck) {
        if (m_watchedCheck != XCB_WINDOW_NONE)
            releaseInput(m_watchedCheck, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // Its end is told from now on; whether it still names itself is read after that, so
        // that an end between the reading above and the watch is not missed.
        m_watchedCheck = check;
        selectInput(check, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        auto own = take(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, check, m_atoms._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        settle();
        const QList<quint32> w = cardinals(own.get());
        if (w.isEmpty() || w[0] != check)
            return;
    }
    // It stands as read unless an end came that the server made after the root's property was
    // read (the events made before it tell of what the reads already saw).
    m_checkStands = m_watchedCheck == check && (!m_checkEndedAt || qint32(*m_checkEndedAt - readAt) < 0);
}

QString X11Connection::windowManagerName() {
    auto check = windowManagerCheckWindow();
    if (!check)
        return {};
    auto r = take(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, *check, m_atoms._NET_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!hasValue(r.get()))
        return {};
    return decodeText(r.get(), m_atoms.UTF8_STRING, m_atoms.COMPOUND_TEXT);
}

std::optional<X11Connection::WindowManagerTraits> X11Connection::windowManagerTraits() {
    settle(); // a change of the window manager seen meanwhile forgets what was read
    if (m_wmTraits)
        return m_wmTraits;
    const auto check = windowManagerCheckWindow();
    if (!check)
        return std::nullopt;
    // Read as it stands, without waiting for writes first: this is asked before requests go out.
    auto r = take(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, root(), m_atoms._NET_SUPPORTED, XCB_ATOM_ATOM, 0, 4096), nullptr));
    settle();
    const QList<quint32> supported = cardinals(r.get());
    WindowManagerTraits traits;
    traits.check = *check;
    traits.answersFrameExtents = supported.contains(m_atoms._NET_REQUEST_FRAME_EXTENTS);
    traits.restacks = supported.contains(m_atoms._NET_RESTACK_WINDOW);
    // Fluxbox carries out a restack (the message or the ICCCM request) only relative to a
    // sibling, and activating does not raise there.
    traits.restacksOnlyBySibling = windowManagerName() == QLatin1String("Fluxbox");
    qCDebug(lcPlatform) << "Window manager" << windowManagerName() << "answers frame extents:"
                        << traits.answersFrameExtents << "restacks:" << traits.restacks;
    m_wmTraits = traits;
    // Asked now, so that its answers are in before the first wait needs them.
    tryBarriers(traits);
    return traits;
}

bool X11Connection::supports(xcb_atom_t atom) {
    auto v = property(root(), m_atoms._NET_SUPPORTED, XCB_ATOM_ATOM, 4096);
    if (!v)
        return false;
    const auto* a = reinterpret_cast<const quint32*>(v->constData());
    const int n = v->size() / 4;
    return std::find(a, a + n, atom) != a + n;
}

// --- reads -----------------------------------------------------------------------------------

std::optional<QByteArray> X11Connection::property(xcb_window_t window, xcb_atom_t prop, xcb_atom_t type,
                                                  quint32 maxWords) {
    if (!isValid())
        return std::nullopt;
    if (window == root())
        settleWrites();
    else
        settleWritesFor(std::span<const xcb_window_t>(&window, 1));
    auto r = take(xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, prop, type, 0, maxWords),
                                         nullptr));
    settle();
    if (!hasValue(r.get()))
        return std::nullopt;
    return bytes(r.get());
}

std::vector<xcb_window_t> X11Connection::clientListStacking() {
    std::vector<xcb_window_t> out;
    auto v = property(root(), m_atoms._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1u << 16);
    if (!v)
        return out;
    const auto* w = reinterpret_cast<const quint32*>(v->constData());
    out.assign(w, w + v->size() / 4);
    return out;
}

std::vector<xcb_window_t> X11Connection::clientList() {
    std::vector<xcb_window_t> out;
    auto v = property(root(), m_atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 1u << 16);
    if (!v)
        return out;
    const auto* w = reinterpret_cast<const quint32*>(v->constData());
    out.assign(w, w + v->size() / 4);
    return out;
}

xcb_window_t X11Connection::activeWindow() {
    auto v = property(root(), m_atoms._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1);
    if (!v || v->size() < 4)
        return XCB_WINDOW_NONE;
    return *reinterpret_cast<const quint32*>(v->constData());
}

std::vector<X11ClientWindow> X11Connection::readWindows(std::span<const xcb_window_t> windows, X11Fields fields) {
    QVarLengthArray<X11Fields, 16> each(qsizetype(windows.size()), fields); // (a few windows: no allocation)
    return readWindows(windows, std::span<const X11Fields>(each.constData(), each.size()));
}

std::vector<X11ClientWindow> X11Connection::readWindows(std::span<const xcb_window_t> windows,
                                                        std::span<const X11Fields> fieldsOf) {
    std::vector<X11ClientWindow> out(windows.size());
    settleWritesFor(windows);
    if (!isValid() || windows.empty()) {
        for (size_t i = 0; i < windows.size(); ++i) {
            out[i].id = windows[i];
            out[i].exists = false;
        }
        return out;
    }

    struct Cookies {
        xcb_get_property_cookie_t netName, name, pid, cls, gtk, type, transient, wmState, netState, extents,
            strutPartial, strut, desktop, protocols, normalHints;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t translate;
        xcb_get_window_attributes_cookie_t attributes;
    };
    QVarLengthArray<Cookies, 4> cookies(qsizetype(windows.size()), Cookies{});
    const X11Atoms& a = m_atoms;
    auto get = [this](xcb_window_t w, xcb_atom_t p, xcb_atom_t t, quint32 len) {
        return xcb_get_property(m_conn, 0, w, p, t, 0, len);
    };

    // Send everything first ...
    for (size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        const X11Fields fields = fieldsOf[i];
        Cookies& c = cookies[i];
        if (fields & X11Field::Title) {
            c.netName = get(w, a._NET_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
            if (!(fields & X11Field::NetTitleKnown))
                c.name = get(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
        }
        if (fields & X11Field::Pid)
            c.pid = get(w, a._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
        if (fields & X11Field::Class)
            c.cls = get(w, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 256);
        if (fields & X11Field::GtkAppId)
            c.gtk = get(w, a._GTK_APPLICATION_ID, XCB_GET_PROPERTY_TYPE_ANY, 256);
        if (fields & X11Field::Type)
            c.type = get(w, a._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
        if (fields & X11Field::TransientFor)
            c.transient = get(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        if (fields & X11Field::WmState)
            c.wmState = get(w, a.WM_STATE, a.WM_STATE, 2);
        if (fields & X11Field::NetWmState)
            c.netState = get(w, a._NET_WM_STATE, XCB_ATOM_ATOM, 64);
        if (fields & X11Field::Geometry)
            c.extents = get(w, a._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
        if (fields & (X11Field::Geometry | X11Field::Frame)) {
            c.geometry = xcb_get_geometry(m_conn, w);
            c.translate = xcb_translate_coordinates(m_conn, w, root(), 0, 0);
        }
        if (fields & X11Field::Geometry)
            c.attributes = xcb_get_window_attributes(m_conn, w);
        if (fields & X11Field::Struts) {
            c.strutPartial = get(w, a._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 12);
            c.strut = get(w, a._NET_WM_STRUT, XCB_ATOM_CARDINAL, 4);
        }
        if (fields & X11Field::Desktop)
            c.desktop = get(w, a._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1);
        if (fields & X11Field::Protocols)
            c.protocols = get(w, a.WM_PROTOCOLS, XCB_ATOM_ATOM, 32);
        if (fields & X11Field::SizeHints)
            c.normalHints = xcb_icccm_get_wm_normal_hints(m_conn, w);
    }
    // ... then collect the replies (the wait for the first sends them all).
    auto reply = [this](xcb_get_property_cookie_t c, bool* failed) {
        xcb_generic_error_t* err = nullptr;
        auto r = take(xcb_get_property_reply(m_conn, c, &err));
        if (err) {
            *failed = true;
            std::free(err);
        }
        return r;
    };
    const QSize rootSz = rootSize();
    std::vector<size_t> needXRes;
    for (size_t i = 0; i < windows.size(); ++i) {
        X11ClientWindow& w = out[i];
        const Cookies& c = cookies[i];
        const X11Fields fields = fieldsOf[i];
        w.id = windows[i];
        bool failed = false;
        if (fields & X11Field::Title) {
            auto net = reply(c.netName, &failed);
            decltype(net) old;
            if (!(fields & X11Field::NetTitleKnown))
                old = reply(c.name, &failed);
            else if (!failed && !hasValue(net.get())) // the net name went away: the old one counts
                old = reply(get(w.id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024), &failed);
            // Some tools write _NET_WM_NAME as STRING: decode by the type it has.
            if (hasValue(net.get())) {
                w.title = decodeText(net.get(), a.UTF8_STRING, a.COMPOUND_TEXT);
                w.hasTitle = true;
                w.titleIsNetName = true;
            } else if (hasValue(old.get())) {
                w.title = decodeText(old.get(), a.UTF8_STRING, a.COMPOUND_TEXT);
                w.hasTitle = true;
            }
        }
        if (fields & X11Field::Pid) {
            auto r = reply(c.pid, &failed);
            const auto v = cardinals(r.get());
            if (!v.isEmpty() && v[0] != 0)
                w.pid = qint32(v[0]);
            else
                needXRes.push_back(i);
        }
        if (fields & X11Field::Class) {
            auto r = reply(c.cls, &failed);
            const QList<QByteArray> parts = bytes(r.get()).split('\0');
            if (parts.size() >= 1)
                w.wmInstance = QString::fromLocal8Bit(parts[0]);
            if (parts.size() >= 2)
                w.wmClass = QString::fromLocal8Bit(parts[1]);
        }
        if (fields & X11Field::GtkAppId) {
            auto r = reply(c.gtk, &failed);
            if (hasValue(r.get()))
                w.gtkApplicationId = decodeText(r.get(), a.UTF8_STRING, a.COMPOUND_TEXT);
        }
        if (fields & X11Field::Type)
            w.windowTypes = atomsOf(reply(c.type, &failed).get());
        if (fields & X11Field::TransientFor) {
            const auto v = cardinals(reply(c.transient, &failed).get());
            if (!v.isEmpty())
                w.transientFor = v[0];
        }
        if (fields & X11Field::WmState) {
            const auto v = cardinals(reply(c.wmState, &failed).get());
            if (!v.isEmpty())
                w.wmState = v[0];
        }
        if (fields & X11Field::NetWmState)
            w.netWmState = atomsOf(reply(c.netState, &failed).get());
        if (fields & X11Field::Geometry) {
            const auto ext = cardinals(reply(c.extents, &failed).get());
            if (ext.size() >= 4)
                w.extents = {int(ext[0]), int(ext[1]), int(ext[2]), int(ext[3])};
        }
        if (fields & (X11Field::Geometry | X11Field::Frame)) {
            xcb_generic_error_t* err = nullptr;
            auto g = take(xcb_get_geometry_reply(m_conn, c.geometry, &err));
            std::free(err);
            err = nullptr;
            auto t = take(xcb_translate_coordinates_reply(m_conn, c.translate, &err));
            std::free(err);
            if (g && t) {
                w.hasGeometry = true;
                w.borderWidth = g->border_width;
                w.client = QRect(t->dst_x, t->dst_y, g->width, g->height);
                w.frame = w.frameAround();
            } else {
                failed = true;
            }
        }
        if (fields & X11Field::Geometry) {
            xcb_generic_error_t* err = nullptr;
            auto at = take(xcb_get_window_attributes_reply(m_conn, c.attributes, &err));
            std::free(err);
            w.mapped = at && at->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        if (fields & X11Field::Struts) {
            const auto partial = cardinals(reply(c.strutPartial, &failed).get());
            const auto plain = cardinals(reply(c.strut, &failed).get());
            if (partial.size() >= 12) {
                w.strutPartial = partial.mid(0, 12);
            } else if (plain.size() >= 4) {
                // A plain strut spans its whole edge of the root window.
                const quint32 hMax = quint32(std::max(0, rootSz.height() - 1));
                const quint32 wMax = quint32(std::max(0, rootSz.width() - 1));
                w.strutPartial = {plain[0], plain[1], plain[2], plain[3], 0, hMax, 0, hMax, 0, wMax, 0, wMax};
            }
        }
        if (fields & X11Field::Desktop) {
            const auto v = cardinals(reply(c.desktop, &failed).get());
            if (!v.isEmpty())
                w.desktop = v[0];
        }
        if (fields & X11Field::Protocols)
            w.protocols = atomsOf(reply(c.protocols, &failed).get());
        if (fields & X11Field::SizeHints) {
            xcb_size_hints_t hints{};
            xcb_generic_error_t* err = nullptr;
            if (xcb_icccm_get_wm_normal_hints_reply(m_conn, c.normalHints, &hints, &err)) {
                if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE)
                    w.minSize = QSize(hints.min_width, hints.min_height);
                if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)
                    w.maxSize = QSize(hints.max_width, hints.max_height);
            }
            if (err) {
                failed = true;
                std::free(err);
            }
        }
        // Requests on a destroyed window all fail with BadWindow.
        w.exists = !failed;
        if (!w.exists)
            w.pid.reset();
    }

    if (!needXRes.empty() && m_hasXRes) {
        std::vector<xcb_window_t> ids;
        for (size_t i : needXRes)
            if (out[i].exists)
                ids.push_back(out[i].id);
        const auto pids = clientPids(ids);
        size_t k = 0;
        for (size_t i : needXRes)
            if (out[i].exists)
                out[i].pid = pids[k++];
    }
    settle();
    return out;
}

X11ClientWindow X11Connection::readWindow(xcb_window_t window, X11Fields fields) {
    const xcb_window_t one[] = {window};
    return readWindows(one, fields).front();
}

std::vector<X11ClientWindow> X11Connection::listClientsFrontToBack(X11Fields fields) {
    std::vector<xcb_window_t> ids = clientListStacking();
    std::reverse(ids.begin(), ids.end());
    return readWindows(ids, fields);
}

// Moves the `fields` of `from` into `into` (a window read again only in part).
static void takeFields(X11ClientWindow& into, X11ClientWindow&& from, X11Fields fields) {
    if (fields & X11Field::Title) {
        into.title = std::move(from.title);
        into.hasTitle = from.hasTitle;
        into.titleIsNetName = from.titleIsNetName;
    }
    if (fields & X11Field::Pid)
        into.pid = from.pid;
    if (fields & X11Field::Class) {
        into.wmInstance = std::move(from.wmInstance);
        into.wmClass = std::move(from.wmClass);
    }
    if (fields & X11Field::GtkAppId)
        into.gtkApplicationId = std::move(from.gtkApplicationId);
    if (fields & X11Field::Type)
        into.windowTypes = std::move(from.windowTypes);
    if (fields & X11Field::TransientFor)
        into.transientFor = from.transientFor;
    if (fields & X11Field::WmState)
        into.wmState = from.wmState;
    if (fields & X11Field::NetWmState)
        into.netWmState = std::move(from.netWmState);
    if (fields & X11Field::Geometry) {
        into.hasGeometry = from.hasGeometry;
        into.client = from.client;
        into.borderWidth = from.borderWidth;
        into.extents = from.extents;
        into.frame = from.frame;
        into.mapped = from.mapped;
    } else if (fields & X11Field::Frame) {
        // The frame around the new client area, with the extents the window had.
        into.hasGeometry = from.hasGeometry;
        into.client = from.client;
        into.borderWidth = from.borderWidth;
        into.frame = into.frameAround();
    }
    if (fields & X11Field::Struts)
        into.strutPartial = std::move(from.strutPartial);
    if (fields & X11Field::Desktop)
        into.desktop = from.desktop;
    if (fields & X11Field::Protocols)
        into.protocols = std::move(from.protocols);
    if (fields & X11Field::SizeHints) {
        into.minSize = from.minSize;
        into.maxSize = from.maxSize;
    }
}

std::function<void()> X11Connection::countHold(int X11Connection::*holds, void (*lastEnded)(X11Connection&)) {
    ++(this->*holds);
    return [self = QPointer<X11Connection>(this), holds, lastEnded, released = false]() mutable {
        if (released || !self)
            return;
        released = true;
        if (--((*self).*holds) == 0)
            lastEnded(*self);
    };
}

std::function<void()> X11Connection::holdClients() {
    return countHold(&X11Connection::m_clientHolds, [](X11Connection& c) { c.m_clientsHeld = false; });
}

std::shared_ptr<const X11ClientSnapshot> X11Connection::clients(bool verify) {
    if (!isValid())
        return std::make_shared<X11ClientSnapshot>();
    // Under a hold, the listing read or checked under it serves until a request of ours went out.
    if (m_clientsHeld && m_clients && m_clients->writeCount == m_writeCount && !writesPending())
        return m_clients;
    std::shared_ptr<const X11ClientSnapshot> listing = readClients(verify);
    m_clientsHeld = m_clientHolds > 0 && listing == m_clients;
    return listing;
}

std::shared_ptr<const X11ClientSnapshot> X11Connection::readClients(bool verify) {
    settleWrites();
    // One round trip per turn of the event loop is enough: work that runs without returning to
    // the loop (a whole listing of every application) is served by one check, and events that
    // arrive meanwhile are still seen below.
    if (verify && !(m_verifiedThisTurn && m_notifier)) {
        roundTrip();
        m_verifiedThisTurn = true;
    }
    pollEvents();
    if (m_clients && m_clients->stamp == m_eventStamp && m_clients->writeCount == m_writeCount)
        return m_clients;
    // Any event that arrives from here on may describe a change the reads below missed, so it
    // makes this snapshot stale.
    const quint64 stampBefore = m_eventStamp;
    const quint64 writesBefore = m_writeCount;
    // Every window an event was about since the previous listing began has its entry here.
    const std::unordered_map<xcb_window_t, X11Fields> changedFields = std::exchange(m_changedFields, {});
    auto changedFieldsOf = [&changedFields](xcb_window_t w) -> std::optional<X11Fields> {
        const auto it = changedFields.find(w);
        if (it == changedFields.end())
            return std::nullopt;
        return it->second;
    };
    // What changed since the previous snapshot is what the events named (the root's lists, and
    // single clients) and what our requests since may have changed (the root's lists, and the
    // windows they were about). Only those are read again, so that a title changing in one
    // window costs a read of that window, whatever the number of windows, and a run of writes
    // costs a read of the windows written.
    const auto listedAt = std::chrono::steady_clock::now();
    std::shared_ptr<const X11ClientSnapshot> previous =
        m_clients && m_clients->writeCount >= m_lastUnknownWrite && trustsListing(*m_clients) ? m_clients : nullptr;
    const bool wroteSince = previous && previous->writeCount != m_writeCount;
    const bool rootChanged = !previous || wroteSince || m_windowStamps.value(root()).any > previous->stamp;

    std::vector<xcb_window_t> ids;
    std::vector<xcb_window_t> mappingOrder;
    xcb_window_t activeWindow = XCB_WINDOW_NONE;
    if (rootChanged) {
        // Root lists first (one round trip), then the clients in one batch (one more).
        auto stackingCookie = xcb_get_property(m_conn, 0, root(), m_atoms._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW,
                                               0, 1u << 16);
        auto listCookie = xcb_get_property(m_conn, 0, root(), m_atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 1u << 16);
        auto activeCookie = xcb_get_property(m_conn, 0, root(), m_atoms._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
        auto stacking = take(xcb_get_property_reply(m_conn, stackingCookie, nullptr));
        auto list = take(xcb_get_property_reply(m_conn, listCookie, nullptr));
        auto active = take(xcb_get_property_reply(m_conn, activeCookie, nullptr));
        const QList<quint32> stack = cardinals(stacking.get());
        ids.assign(stack.rbegin(), stack.rend());
        const QList<quint32> mapping = cardinals(list.get());
        mappingOrder.assign(mapping.begin(), mapping.end());
        if (!stackingListKept(stack, mapping)) {
            // The frames' order on the server instead, front to back.
            ids = serverStacking(mappingOrder);
            raisedOnTop(ids);
            std::reverse(ids.begin(), ids.end());
        }
        const QList<quint32> act = cardinals(active.get());
        activeWindow = act.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : xcb_window_t(act[0]);

        // Watch every client before reading it, so that no change after the read goes unseen.
        QSet<xcb_window_t> listed(ids.begin(), ids.end());
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // A window id can be listed after its window was destroyed (the window manager had not
        // taken it out yet), and come back for a new window of another client: a watch is sure
        // only once a read behind it found the window, and is sent again until then.
        for (xcb_window_t w : ids) {
            if (!m_watchedClients.contains(w)) {
                m_watchedClients.insert(w);
                selectInput(w, mask);
                m_unconfirmedWatches.insert(w);
            } else if (m_unconfirmedWatches.contains(w)) {
                resendInput(w);
            }
        }
        // A raised window that is no longer listed is gone, or out of the stacking: it takes no
        // place on top, and its id may come back for a new window.
        std::erase_if(m_raiseRun.windows, [&listed](xcb_window_t w) { return !listed.contains(w); });
        for (auto it = m_watchedClients.begin(); it != m_watchedClients.end();) {
            if (!listed.contains(*it)) {
                releaseInput(*it, mask);
                m_unconfirmedWatches.remove(*it);
                it = m_watchedClients.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        ids.reserve(previous->windows.size());
        for (const X11ClientWindow& w : previous->windows)
            ids.push_back(w.id);
        mappingOrder = previous->mappingOrder;
        activeWindow = previous->activeWindow;
    }

    // What must be read: every client when there is nothing to start from, otherwise the new
    // ones whole and, of those an event was about since the previous read, what the events said
    // may have changed.
    std::vector<xcb_window_t> toRead;
    std::vector<X11Fields> toReadFields;
    std::vector<const X11ClientWindow*> knownAt(ids.size(), nullptr);
    std::vector<int> readAt(ids.size(), -1);
    X11Fields changed;
    bool sameWindows = previous && ids.size() == previous->windows.size();
    for (size_t i = 0; i < ids.size(); ++i) {
        const xcb_window_t w = ids[i];
        const X11ClientWindow* known = nullptr;
        if (previous) {
            const bool samePlace = i < previous->windows.size() && previous->windows[i].id == w;
            known = samePlace ? &previous->windows[i] : previous->find(w);
            sameWindows = sameWindows && samePlace;
        }
        knownAt[i] = known;
        std::optional<X11Fields> changedOfThis = known ? changedFieldsOf(w) : std::nullopt;
        if (known && wroteSince) {
            if (const X11Fields written = writtenSince(w, previous->writeCount); written.toInt() != 0)
                changedOfThis = changedOfThis.value_or(X11Fields()) | written;
        }
        if (!known || changedOfThis) {
            const X11Fields fields = known ? *changedOfThis : X11Fields(X11Field::All);
            readAt[i] = int(toRead.size());
            toRead.push_back(w);
            toReadFields.push_back(fields);
            changed |= fields;
        }
    }
    std::vector<X11ClientWindow> read = readWindows(toRead, toReadFields);
    for (const X11ClientWindow& w : read)
        if (w.exists)
            m_unconfirmedWatches.remove(w.id);

    auto snap = std::make_shared<X11ClientSnapshot>();
    snap->windows.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const X11ClientWindow* known = knownAt[i];
        if (readAt[i] < 0) {
            snap->windows.push_back(*known);
            continue;
        }
        X11ClientWindow& fresh = read[size_t(readAt[i])];
        if (!fresh.exists) {
            sameWindows = false;
            continue;
        }
        const X11Fields fields = toReadFields[size_t(readAt[i])];
        if (known && fields != X11Fields(X11Field::All)) {
            snap->windows.push_back(*known);
            takeFields(snap->windows.back(), std::move(fresh), fields);
        } else {
            snap->windows.push_back(std::move(fresh));
        }
    }
    if (layersOutOfOrder(snap->windows)) {
        // The list lags behind a change of layer (icewm restacks the frames when a window is
        // kept above or below the others, but lists it anew only at the next raise): the
        // frames' order on the server, front to back, until the list is right again.
        const std::vector<xcb_window_t> order = serverStacking(mappingOrder);
        QHash<xcb_window_t, qsizetype> depth; // 0 for the frontmost
        for (size_t i = 0; i < order.size(); ++i)
            depth.insert(order[order.size() - 1 - i], qsizetype(i));
        const auto depthOf = [&](const X11ClientWindow& w) { return depth.value(w.id, qsizetype(order.size())); };
        std::stable_sort(snap->windows.begin(), snap->windows.end(),
                         [&](const X11ClientWindow& a, const X11ClientWindow& b) { return depthOf(a) < depthOf(b); });
        sameWindows = false;
    }
    snap->activeWindow = activeWindow;
    snap->mappingOrder = std::move(mappingOrder);
    if (sameWindows)
        snap->shareIndexOf(*previous); // the same windows in the same places
    else
        snap->buildIndex();
    settle();
    snap->stamp = stampBefore;
    snap->readAt = listedAt;
    snap->writeCount = writesBefore;
    snap->serial = ++m_clientsSerial;
    if (sameWindows && snap->activeWindow == previous->activeWindow && snap->mappingOrder == previous->mappingOrder) {
        snap->basedOn = previous->serial;
        snap->changed = changed;
    }
    m_clients = snap;
    return snap;
}

// The kind of client id an XRes answer carries (its leading id field).
static uint32_t idMask(const xcb_res_client_id_value_t* value) {
    return reinterpret_cast<const xcb_res_client_id_spec_t*>(value)->mask;
}

std::vector<std::optional<qint32>> X11Connection::clientPids(std::span<const xcb_window_t> windows) {
    std::vector<std::optional<qint32>> out(windows.size());
    if (!m_hasXRes || !isValid())
        return out;
    std::vector<xcb_res_query_client_ids_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        const xcb_res_client_id_spec_t wanted{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.push_back(xcb_res_query_client_ids(m_conn, 1, &wanted));
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* err = nullptr;
        auto r = take(xcb_res_query_client_ids_reply(m_conn, cookies[i], &err));
        std::free(err);
        if (!r)
            continue;
        for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            if (idMask(it.data) & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID
                && xcb_res_client_id_value_value_length(it.data) >= 1) {
                out[i] = qint32(*xcb_res_client_id_value_value(it.data));
                break;
            }
        }
    }
    return out;
}

// --- monitors ----------------------------------------------------------------------------------

std::function<void()> X11Connection::holdMonitors() {
    return countHold(&X11Connection::m_monitorHolds, [](X11Connection& c) { c.m_heldMonitors.reset(); });
}

std::vector<X11Monitor> X11Connection::monitors() {
    if (m_heldMonitors)
        return *m_heldMonitors;
    std::vector<X11Monitor> out;
    if (!isValid() || m_randrBase == 0)
        return out;
    auto edidOf = [this](xcb_randr_output_t output) {
        return xcb_randr_get_output_property(m_conn, output, m_atoms.EDID, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024, 0, 0);
    };
    const auto monitorsCookie = xcb_randr_get_monitors(m_conn, root(), 1);
    // The EDIDs of the outputs the latest reading found go out with it: while the outputs stay,
    // one round trip answers everything.
    const std::vector<xcb_randr_output_t> guessed = m_latestOutputs;
    std::vector<xcb_randr_get_output_property_cookie_t> guessedCookies;
    guessedCookies.reserve(guessed.size());
    for (xcb_randr_output_t o : guessed)
        guessedCookies.push_back(edidOf(o));
    auto r = take(xcb_randr_get_monitors_reply(m_conn, monitorsCookie, nullptr));
    if (!r) {
        for (const auto& c : guessedCookies)
            xcb_discard_reply(m_conn, c.sequence);
        return out;
    }
    // Per monitor, the request for its name when that is not known yet.
    std::vector<std::optional<xcb_get_atom_name_cookie_t>> nameCookies;
    std::vector<xcb_randr_output_t> outputs;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        X11Monitor mon;
        mon.name = m->name;
        mon.primary = m->primary;
        mon.geometry = QRect(m->x, m->y, m->width, m->height);
        mon.millimetres = QSize(int(m->width_in_millimeters), int(m->height_in_millimeters));
        const xcb_randr_output_t* monitorOutputs = xcb_randr_monitor_info_outputs(m);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(m); ++i)
            if (monitorOutputs[i] != XCB_NONE) {
                mon.outputs.append(monitorOutputs[i]);
                outputs.push_back(monitorOutputs[i]);
            }
        const auto known = m_monitorNames.constFind(m->name);
        if (known != m_monitorNames.constEnd()) {
            mon.nameText = *known;
            nameCookies.push_back(std::nullopt);
        } else {
            nameCookies.push_back(xcb_get_atom_name(m_conn, m->name));
        }
        out.push_back(std::move(mon));
    }
    // Names not known yet and EDIDs not asked for yet in one batch.
    std::vector<xcb_randr_get_output_property_cookie_t> edidCookies;
    if (outputs == guessed) {
        edidCookies = std::move(guessedCookies);
    } else {
        for (const auto& c : guessedCookies)
            xcb_discard_reply(m_conn, c.sequence);
        for (xcb_randr_output_t o : outputs)
            edidCookies.push_back(edidOf(o));
    }
    size_t nextEdid = 0;
    for (size_t m = 0; m < out.size(); ++m) {
        X11Monitor& mon = out[m];
        if (nameCookies[m]) {
            auto n = take(xcb_get_atom_name_reply(m_conn, *nameCookies[m], nullptr));
            if (n) {
                mon.nameText = QString::fromLatin1(xcb_get_atom_name_name(n.get()), xcb_get_atom_name_name_length(n.get()));
                m_monitorNames.insert(mon.name, mon.nameText);
            }
        }
        for (qsizetype i = 0; i < mon.outputs.size(); ++i) {
            xcb_generic_error_t* err = nullptr;
            auto p = take(xcb_randr_get_output_property_reply(m_conn, edidCookies[nextEdid++], &err));
            std::free(err);
            if (p && mon.edid.isEmpty() && p->format == 8 && p->num_items > 0)
                mon.edid = QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(p.get())),
                                      xcb_randr_get_output_property_data_length(p.get()));
        }
    }
    m_latestOutputs = std::move(outputs);
    settle();
    if (m_monitorHolds > 0)
        m_heldMonitors = out;
    return out;
}

// --- requests --------------------------------------------------------------------------------

void X11Connection::sendRootMessage(xcb_window_t window, xcb_atom_t type, quint32 d0, quint32 d1, quint32 d2,
                                    quint32 d3, quint32 d4) {
    if (!isValid())
        return;
    sendHeldFrame(); // requests keep their order
    xcb_client_message_event_t msg{};
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = window;
    msg.type = type;
    msg.data.data32[0] = d0;
    msg.data.data32[1] = d1;
    msg.data.data32[2] = d2;
    msg.data.data32[3] = d3;
    msg.data.data32[4] = d4;
    xcb_send_event(m_conn, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&msg));
    xcb_flush(m_conn);
    if (type == m_atoms._NET_MOVERESIZE_WINDOW)
        noteFrameWrite(window);
    else if (type == m_atoms._NET_RESTACK_WINDOW)
        noteStackingWrite();
    else if (type == m_atoms._NET_WM_STATE || type == m_atoms.WM_CHANGE_STATE || type == m_atoms._NET_ACTIVE_WINDOW
             || type == m_atoms._NET_CLOSE_WINDOW)
        noteWindowWrite(window);
    else
        noteWrite();
}

namespace {
// Raises in a row: each within this time of the one before.
constexpr auto kRaiseRun = std::chrono::milliseconds(250);
// Source indication of requests: 2 = a pager or other tool acting for the user, which window
// managers obey without focus-stealing checks.
constexpr quint32 kSourcePager = 2;
} // namespace

void X11Connection::requestFrame(xcb_window_t window, const QRect& frame, const X11FrameExtents& extents,
                                 int borderWidth) {
    if (m_heldFrame && m_heldFrame->window != window)
        sendHeldFrame();
    m_heldFrame = HeldFrame{window, frame, extents, borderWidth};
    noteFrameWrite(window);
    if (!m_heldFrameScheduled) {
        m_heldFrameScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_heldFrameScheduled = false;
            sendHeldFrame();
        });
    }
}

void X11Connection::sendHeldFrame() {
    if (!m_heldFrame)
        return;
    const HeldFrame held = *m_heldFrame;
    m_heldFrame.reset();
    if (isValid())
        sendFrame(held.window, held.frame, held.extents, held.borderWidth);
}

void X11Connection::sendFrame(xcb_window_t window, const QRect& frame, const X11FrameExtents& extents,
                              int borderWidth) {
    const int w = std::max(1, frame.width() - extents.left - extents.right - 2 * borderWidth);
    const int h = std::max(1, frame.height() - extents.top - extents.bottom - 2 * borderWidth);
    // North-west gravity: (x, y) is where the outer frame's top-left corner goes; the size is
    // the client's.
    const quint32 flags = XCB_GRAVITY_NORTH_WEST | (0xFu << 8) | (kSourcePager << 12);
    // Its ConfigureNotify tells when the window manager moved it: a window no listing watches is
    // watched until the next wait (from before the request, so that none is missed).
    if (!m_watchedClients.contains(window) && !m_frameWatches.contains(window)) {
        selectInput(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_frameWatches.insert(window);
    }
    // The client size the window manager is asked for, within the frame asked for.
    const QRect asked(frame.topLeft(), QSize(w + extents.left + extents.right + 2 * borderWidth,
                                             h + extents.top + extents.bottom + 2 * borderWidth));
    sendRootMessage(window, m_atoms._NET_MOVERESIZE_WINDOW, flags, quint32(frame.x()), quint32(frame.y()),
                    quint32(w), quint32(h));
    // A window asked again right after (a drag: one request per turn of the loop) keeps one
    // entry, the latest request's.
    const SentFrame sent{window, asked, extents, borderWidth, m_eventStamp};
    if (!m_sentFrames.empty() && m_sentFrames.back().window == window)
        m_sentFrames.back() = sent;
    else
        m_sentFrames.push_back(sent);
}

void X11Connection::requestState(xcb_window_t window, quint32 action, xcb_atom_t first, xcb_atom_t second) {
    sendRootMessage(window, m_atoms._NET_WM_STATE, action, first, second, kSourcePager);
}

void X11Connection::requestIconify(xcb_window_t window) {
    sendRootMessage(window, m_atoms.WM_CHANGE_STATE, XCB_ICCCM_WM_STATE_ICONIC);
    m_requestedStates.push_back({window, WantedState::Iconic});
}

void X11Connection::requestDeiconify(xcb_window_t window, std::optional<xcb_timestamp_t> time) {
    requestActivate(window, time);
    m_requestedStates.push_back({window, WantedState::Normal});
}

void X11Connection::requestFullScreen(xcb_window_t window, bool fullScreen) {
    requestState(window, fullScreen ? 1 : 0, m_atoms._NET_WM_STATE_FULLSCREEN);
    m_requestedStates.push_back({window, fullScreen ? WantedState::FullScreen : WantedState::NotFullScreen});
}

void X11Connection::requestUnmaximize(xcb_window_t window) {
    requestState(window, 0, m_atoms._NET_WM_STATE_MAXIMIZED_VERT, m_atoms._NET_WM_STATE_MAXIMIZED_HORZ);
    m_requestedStates.push_back({window, WantedState::Unmaximized});
}

void X11Connection::requestActivate(xcb_window_t window, std::optional<xcb_timestamp_t> time) {
    const xcb_timestamp_t when = time ? *time : serverTime();
    sendRootMessage(window, m_atoms._NET_ACTIVE_WINDOW, kSourcePager, when, XCB_WINDOW_NONE);
    m_sentActivation = SentRequest{window, m_eventStamp};
}

void X11Connection::requestRestack(xcb_window_t window, xcb_window_t sibling, quint32 detail) {
    // Known before the request: whether the window already asked for attention (as last listed;
    // nothing is read here, so that a run of raises costs no round trip).
    const X11ClientWindow* listed = m_clients ? m_clients->find(window) : nullptr;
    const bool askedBefore = listed && listed->hasState(m_atoms._NET_WM_STATE_DEMANDS_ATTENTION);
    const auto traits = windowManagerTraits();
    if (traits && traits->restacksOnlyBySibling && sibling == XCB_WINDOW_NONE && detail == XCB_STACK_MODE_ABOVE) {
        const xcb_window_t top = topWindowBesides(window);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_raiseRun.at >= kRaiseRun)
            m_raiseRun.windows.clear();
        std::erase(m_raiseRun.windows, window);
        m_raiseRun.windows.push_back(window);
        m_raiseRun.at = now;
        if (top == XCB_WINDOW_NONE) {
            m_lastRaise = LastRaise{window, m_writeCount};
            return; // on top already, or nothing to go above
        }
        // Such a window manager puts a window right below the sibling whatever the detail asks:
        // the window goes right below the top one, then that one right below the window. (The
        // same two requests do so where the detail is obeyed.)
        sendRootMessage(window, m_atoms._NET_RESTACK_WINDOW, kSourcePager, top, XCB_STACK_MODE_BELOW);
        sendRootMessage(top, m_atoms._NET_RESTACK_WINDOW, kSourcePager, window, XCB_STACK_MODE_BELOW);
    } else if (!traits || traits->restacks) {
        sendRootMessage(window, m_atoms._NET_RESTACK_WINDOW, kSourcePager, sibling, detail);
    } else {
        sendHeldFrame();
        quint32 values[2];
        quint16 mask = XCB_CONFIG_WINDOW_STACK_MODE;
        int n = 0;
        if (sibling != XCB_WINDOW_NONE) {
            mask |= XCB_CONFIG_WINDOW_SIBLING;
            values[n++] = sibling;
        }
        values[n++] = detail;
        xcb_configure_window(m_conn, window, mask, values);
        noteStackingWrite();
    }
    // Some window managers (icewm) mark a window that a pager raises without focusing it as
    // demanding attention, and leave the mark in the taskbar. The user asked for this raise:
    // take back the mark it set, and only that one. Others set none, and a request per raise
    // would cost them as much as the raise: the wait for the window manager that follows takes
    // back the marks that came (a watched window reports each change of its state), before
    // anything is read. When no wait comes before the event loop turns, the requests go out
    // then, for every raised window, so that no mark stays. A window not watched gets the
    // request right behind the raise (which leaves the window where the raise put it).
    const auto noteRaise = qScopeGuard([&] {
        if (sibling == XCB_WINDOW_NONE && detail == XCB_STACK_MODE_ABOVE) {
            m_lastRaise = LastRaise{window, m_writeCount};
            m_sentRaise = SentRequest{window, m_eventStamp};
        }
    });
    if (askedBefore)
        return;
    if (!m_watchedClients.contains(window)) {
        requestState(window, 0, m_atoms._NET_WM_STATE_DEMANDS_ATTENTION);
        return;
    }
    m_raisedUnmarked.insert(window);
    if (!m_marksScheduled) {
        m_marksScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_marksScheduled = false;
            takeBackAttentionMarks(false);
        });
    }
}

std::optional<xcb_window_t> X11Connection::raisedLast() const {
    if (m_lastRaise.window == XCB_WINDOW_NONE || m_lastRaise.writeCount != m_writeCount)
        return std::nullopt;
    return m_lastRaise.window;
}

xcb_window_t X11Connection::topWindowBesides(xcb_window_t window) {
    // Raises in a row (a switch raises its windows a few milliseconds apart) go each above the
    // one before, without a look at the server: the window manager may not have carried out the
    // one before yet. Later, the window manager may have raised others meanwhile.
    if (!m_raiseRun.windows.empty() && std::chrono::steady_clock::now() - m_raiseRun.at < kRaiseRun)
        return m_raiseRun.windows.back() == window ? XCB_WINDOW_NONE : m_raiseRun.windows.back();
    // The server's own stacking: the client list's stacking order is not kept by every window
    // manager that needs a sibling.
    const std::vector<xcb_window_t> clients = clientList();
    const std::vector<X11ClientWindow> read =
        readWindows(clients, X11Field::Type | X11Field::NetWmState | X11Field::WmState);
    std::vector<xcb_window_t> candidates;
    for (const X11ClientWindow& w : read) {
        const bool normal = w.windowTypes.isEmpty() || w.hasType(m_atoms._NET_WM_WINDOW_TYPE_NORMAL)
                            || w.hasType(m_atoms._NET_WM_WINDOW_TYPE_DIALOG);
        if (w.exists && normal && !w.isIconic() && !w.hasState(m_atoms._NET_WM_STATE_ABOVE))
            candidates.push_back(w.id);
    }
    const std::vector<xcb_window_t> order = serverStacking(candidates);
    if (order.empty() || order.back() == window)
        return XCB_WINDOW_NONE;
    return order.back();
}

void X11Connection::raisedOnTop(std::vector<xcb_window_t>& bottomToTop) const {
    // A wait does not reach Fluxbox (it owns no manager selection and answers no frame-extents
    // request for a window it does not manage): a read right after a raise may come before it
    // restacked. It restacks within milliseconds: a second is ample.
    constexpr auto kRaisesShown = std::chrono::seconds(1);
    if (m_raiseRun.windows.empty() || std::chrono::steady_clock::now() - m_raiseRun.at >= kRaisesShown)
        return;
    std::vector<xcb_window_t> raised;
    for (xcb_window_t w : m_raiseRun.windows)
        if (std::erase(bottomToTop, w) > 0)
            raised.push_back(w);
    bottomToTop.insert(bottomToTop.end(), raised.begin(), raised.end());
}

bool X11Connection::layersOutOfOrder(const std::vector<X11ClientWindow>& frontToBack) const {
    // Only plain windows are compared with those kept above or below: docks, desktops and
    // full-screen windows have layers of their own, which differ between window managers.
    const auto plain = [&](const X11ClientWindow& w) {
        return !w.isIconic() && !w.hasState(m_atoms._NET_WM_STATE_FULLSCREEN)
               && (w.windowTypes.isEmpty() || w.hasType(m_atoms._NET_WM_WINDOW_TYPE_NORMAL));
    };
    bool plainSeen = false;
    bool belowSeen = false;
    for (const X11ClientWindow& w : frontToBack) {
        if (!plain(w))
            continue;
        const bool above = w.hasState(m_atoms._NET_WM_STATE_ABOVE);
        const bool below = w.hasState(m_atoms._NET_WM_STATE_BELOW);
        if (above && (plainSeen || belowSeen))
            return true; // kept above, yet behind a window that is not
        if (!above && !below && belowSeen)
            return true; // in front of one kept below
        plainSeen = plainSeen || (!above && !below);
        belowSeen = belowSeen || below;
    }
    return false;
}

bool X11Connection::stackingListKept(const QList<quint32>& stacking, const QList<quint32>& mapping) {
    // Some window managers (Fluxbox) give the mapping order as their stacking and never change
    // it. One that keeps its stacking list shows it the first time the two differ; until then
    // the list tells nothing the mapping order does not, and the server is asked.
    if (m_stackingListSeenKept)
        return true;
    if (stacking != mapping) {
        m_stackingListSeenKept = true;
        return true;
    }
    return stacking.size() < 2;
}

std::vector<xcb_window_t> X11Connection::serverStacking(std::span<const xcb_window_t> clients) {
    std::vector<xcb_window_t> out;
    if (!isValid())
        return out;
    settleWrites();
    // Each client's frame is its ancestor that is a child of the root.
    std::vector<xcb_window_t> frames(clients.begin(), clients.end());
    for (int level = 0; level < 8; ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(frames.size());
        for (xcb_window_t f : frames)
            cookies.push_back(xcb_query_tree(m_conn, f));
        bool climbed = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            auto tree = take(xcb_query_tree_reply(m_conn, cookies[i], nullptr));
            if (!tree) {
                frames[i] = XCB_WINDOW_NONE;
            } else if (tree->parent != root() && tree->parent != XCB_WINDOW_NONE) {
                frames[i] = tree->parent;
                climbed = true;
            }
        }
        if (!climbed)
            break;
    }
    auto top = take(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, root()), nullptr));
    settle();
    if (!top)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    const int count = xcb_query_tree_children_length(top.get());
    for (int i = 0; i < count; ++i)
        for (size_t c = 0; c < clients.size(); ++c)
            if (frames[c] == children[i] && children[i] != XCB_WINDOW_NONE)
                out.push_back(clients[c]);
    return out;
}

bool X11Connection::requestClose(xcb_window_t window) {
    if (!isValid())
        return false;
    sendHeldFrame();
    if (windowManagerCheckWindow() && supports(m_atoms._NET_CLOSE_WINDOW)) {
        sendRootMessage(window, m_atoms._NET_CLOSE_WINDOW, m_lastTimestamp, kSourcePager);
        return true;
    }
    // No window manager to ask: the client's own delete protocol, when it takes part in it.
    const X11ClientWindow w = readWindow(window, X11Field::Protocols);
    if (!w.exists || !w.protocols.contains(m_atoms.WM_DELETE_WINDOW))
        return false;
    xcb_client_message_event_t msg{};
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = window;
    msg.type = m_atoms.WM_PROTOCOLS;
    msg.data.data32[0] = m_atoms.WM_DELETE_WINDOW;
    msg.data.data32[1] = m_lastTimestamp;
    xcb_send_event(m_conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&msg));
    xcb_flush(m_conn);
    noteWrite();
    return true;
}

} // namespace zenspan
