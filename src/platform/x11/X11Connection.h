#pragma once

#include <QByteArray>
#include <array>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

class QSocketNotifier;

namespace zenspan {

// The atoms the X11 backings use, interned together in one batch when the connection opens.
// Fields are named after the atoms. Others can be interned (and cached) with X11Connection::atom().
#define ZENSPAN_X11_ATOMS(X)                                                                       \
    X(UTF8_STRING)                                                                                 \
    X(COMPOUND_TEXT)                                                                               \
    X(WM_STATE)                                                                                    \
    X(WM_CHANGE_STATE)                                                                             \
    X(WM_PROTOCOLS)                                                                                \
    X(WM_DELETE_WINDOW)                                                                            \
    X(WM_CLIENT_LEADER)                                                                            \
    X(WM_WINDOW_ROLE)                                                                              \
    X(EDID)                                                                                        \
    X(_GTK_APPLICATION_ID)                                                                         \
    X(_NET_SUPPORTED)                                                                              \
    X(_NET_SUPPORTING_WM_CHECK)                                                                    \
    X(_NET_CLIENT_LIST)                                                                            \
    X(_NET_CLIENT_LIST_STACKING)                                                                   \
    X(_NET_ACTIVE_WINDOW)                                                                          \
    X(_NET_WORKAREA)                                                                               \
    X(_NET_CURRENT_DESKTOP)                                                                        \
    X(_NET_CLOSE_WINDOW)                                                                           \
    X(_NET_MOVERESIZE_WINDOW)                                                                      \
    X(_NET_RESTACK_WINDOW)                                                                         \
    X(_NET_REQUEST_FRAME_EXTENTS)                                                                  \
    X(_NET_FRAME_EXTENTS)                                                                          \
    X(_NET_WM_NAME)                                                                                \
    X(_NET_WM_PID)                                                                                 \
    X(_NET_WM_DESKTOP)                                                                             \
    X(_NET_WM_STRUT)                                                                               \
    X(_NET_WM_STRUT_PARTIAL)                                                                       \
    X(_NET_WM_WINDOW_TYPE)                                                                         \
    X(_NET_WM_WINDOW_TYPE_DESKTOP)                                                                 \
    X(_NET_WM_WINDOW_TYPE_DOCK)                                                                    \
    X(_NET_WM_WINDOW_TYPE_TOOLBAR)                                                                 \
    X(_NET_WM_WINDOW_TYPE_MENU)                                                                    \
    X(_NET_WM_WINDOW_TYPE_UTILITY)                                                                 \
    X(_NET_WM_WINDOW_TYPE_SPLASH)                                                                  \
    X(_NET_WM_WINDOW_TYPE_DIALOG)                                                                  \
    X(_NET_WM_WINDOW_TYPE_NORMAL)                                                                  \
    X(_NET_WM_WINDOW_TYPE_NOTIFICATION)                                                            \
    X(_NET_WM_STATE)                                                                               \
    X(_NET_WM_STATE_MODAL)                                                                         \
    X(_NET_WM_STATE_STICKY)                                                                        \
    X(_NET_WM_STATE_MAXIMIZED_VERT)                                                                \
    X(_NET_WM_STATE_MAXIMIZED_HORZ)                                                                \
    X(_NET_WM_STATE_SHADED)                                                                        \
    X(_NET_WM_STATE_SKIP_TASKBAR)                                                                  \
    X(_NET_WM_STATE_SKIP_PAGER)                                                                    \
    X(_NET_WM_STATE_HIDDEN)                                                                        \
    X(_NET_WM_STATE_FULLSCREEN)                                                                    \
    X(_NET_WM_STATE_ABOVE)                                                                         \
    X(_NET_WM_STATE_BELOW)                                                                         \
    X(_NET_WM_STATE_DEMANDS_ATTENTION)                                                             \
    X(_NET_WM_STATE_FOCUSED)                                                                       \
    X(_ZENSPAN_BARRIER)                                                                            \
    X(_ZENSPAN_TIME)

struct X11Atoms {
#define ZENSPAN_X11_ATOM_FIELD(name) xcb_atom_t name = XCB_ATOM_NONE;
    ZENSPAN_X11_ATOMS(ZENSPAN_X11_ATOM_FIELD)
#undef ZENSPAN_X11_ATOM_FIELD
};

// _NET_FRAME_EXTENTS: the window manager's decorations around a client window.
struct X11FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const X11FrameExtents&, const X11FrameExtents&) = default;
};

// What a batched read fetches for each window (X11Connection::readWindows). Fewer fields mean
// fewer requests; every field costs one pipelined request per window, never a round trip.
enum class X11Field : quint32 {
    Title = 1 << 0,        // _NET_WM_NAME, else WM_NAME
    Pid = 1 << 1,          // _NET_WM_PID, else the X-Resource extension's client pid
    Class = 1 << 2,        // WM_CLASS
    GtkAppId = 1 << 3,     // _GTK_APPLICATION_ID
    Type = 1 << 4,         // _NET_WM_WINDOW_TYPE
    TransientFor = 1 << 5, // WM_TRANSIENT_FOR
    WmState = 1 << 6,      // ICCCM WM_STATE
    NetWmState = 1 << 7,   // _NET_WM_STATE
    Geometry = 1 << 8,     // client geometry in root coordinates + _NET_FRAME_EXTENTS
    Struts = 1 << 9,       // _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT
    Desktop = 1 << 10,     // _NET_WM_DESKTOP
    Protocols = 1 << 11,   // WM_PROTOCOLS
    SizeHints = 1 << 12,   // WM_NORMAL_HINTS minimum and maximum size
    // The client's position, size and border alone: what a move or a resize changes. The frame is
    // then the client with the extents the window had; Geometry reads the extents and the map
    // state as well.
    Frame = 1 << 13,
    All = 0x3FFF,
    // With Title, for a window known to carry a _NET_WM_NAME: WM_NAME is asked for only when that
    // turns out unset (one more round trip then), not beside it each time.
    NetTitleKnown = 1 << 14,
};
Q_DECLARE_FLAGS(X11Fields, X11Field)
Q_DECLARE_OPERATORS_FOR_FLAGS(X11Fields)

// One top-level client window as read in one batch. A field that was not asked for, or that the
// window does not carry, keeps its default (absent / empty).
struct X11ClientWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    // False when the window vanished while it was read (every request failed).
    bool exists = true;

    QString title;
    bool hasTitle = false;
    bool titleIsNetName = false; // the title came from _NET_WM_NAME, which WM_NAME cannot override
    std::optional<qint32> pid;
    QString wmInstance; // WM_CLASS, first part (res_name)
    QString wmClass;    // WM_CLASS, second part (res_class)
    QString gtkApplicationId;
    QList<xcb_atom_t> windowTypes; // _NET_WM_WINDOW_TYPE in preference order
    xcb_window_t transientFor = XCB_WINDOW_NONE;
    // ICCCM WM_STATE: XCB_ICCCM_WM_STATE_WITHDRAWN (0), _NORMAL (1) or _ICONIC (3).
    std::optional<quint32> wmState;
    QList<xcb_atom_t> netWmState;
    std::optional<quint32> desktop; // 0xFFFFFFFF = all desktops
    QList<xcb_atom_t> protocols;
    // WM_NORMAL_HINTS (X11Field::SizeHints), client sizes.
    std::optional<QSize> minSize;
    std::optional<QSize> maxSize;

    // Geometry (X11Field::Geometry): `client` is the client window's area inside its border in
    // root coordinates; `frame` the outer frame = client + border + _NET_FRAME_EXTENTS. X11Field::Frame
    // reads `client` and the border alone.
    bool hasGeometry = false;
    QRect client;
    int borderWidth = 0;
    X11FrameExtents extents;
    QRect frame;
    bool mapped = false; // map state is Viewable
    // The outer frame around `client`: its border and the extents.
    QRect frameAround() const {
        const int b = borderWidth;
        return QRect(client.x() - b - extents.left, client.y() - b - extents.top,
                     client.width() + 2 * b + extents.left + extents.right,
                     client.height() + 2 * b + extents.top + extents.bottom);
    }

    // Struts (X11Field::Struts): _NET_WM_STRUT_PARTIAL (12 values) when set, else
    // _NET_WM_STRUT (4 values) widened to full edges; empty when neither is set.
    QList<quint32> strutPartial;

    bool hasType(xcb_atom_t type) const { return windowTypes.contains(type); }
    bool hasState(xcb_atom_t state) const { return netWmState.contains(state); }
    bool isIconic() const { return wmState && *wmState == 3; }
    // The client cannot be resized (its minimum and maximum sizes are equal).
    bool hasFixedSize() const { return minSize && maxSize && *minSize == *maxSize; }
};

// Every managed client window with all fields, front to back, and the active window, as one
// listing saw them. Shared and immutable: hold it as long as needed.
struct X11ClientSnapshot {
    std::vector<X11ClientWindow> windows; // front to back
    xcb_window_t activeWindow = XCB_WINDOW_NONE;
    // _NET_CLIENT_LIST as read with the windows (mapping order, oldest first).
    std::vector<xcb_window_t> mappingOrder;
    quint64 stamp = 0;      // X11Connection::eventStamp() when read
    // When the reads began (steady clock).
    std::chrono::steady_clock::time_point readAt;
    quint64 writeCount = 0; // X11Connection::writeCount() when read
    // Every listing has its own serial. When this one was made from the listing before it (serial
    // `basedOn`) with the same windows in the same order, the same client list and active window,
    // `changed` holds the fields that may differ from that one; otherwise `basedOn` is 0.
    quint64 serial = 0;
    quint64 basedOn = 0;
    X11Fields changed;

    const X11ClientWindow* find(xcb_window_t window) const {
        auto it = m_index.constFind(window);
        return it == m_index.constEnd() ? nullptr : &windows[*it];
    }
    // Takes the index of a listing with the same windows in the same order.
    void shareIndexOf(const X11ClientSnapshot& other) { m_index = other.m_index; }
    void buildIndex() {
        m_index.clear();
        for (int i = 0; i < int(windows.size()); ++i)
            m_index.insert(windows[i].id, i);
    }

private:
    QHash<xcb_window_t, int> m_index;
};

// The process id of the running application each window belongs to (in the order given; none
// for a window of no known application): the process id the running-application list reports
// for the application, whichever process shows the window. The Accessibility and window-server
// backings take one so that they agree with that list; LinuxPlatformWorkspace::applicationPids
// is the desktop's. Without one, each window belongs to its own process.
using X11WindowOwners = std::function<std::vector<std::optional<qint32>>(std::span<const X11ClientWindow> windows)>;

// One RandR monitor (xcb_randr_get_monitors): a rectangle of the root window shown on one
// display, or a virtual monitor made with `xrandr --setmonitor`.
struct X11Monitor {
    xcb_atom_t name = XCB_ATOM_NONE; // stable for the life of the X server
    QString nameText;
    bool primary = false;
    QRect geometry;   // root coordinates
    QSize millimetres;
    QList<xcb_randr_output_t> outputs;
    // EDID of the first output of the monitor that has one; empty when none has.
    QByteArray edid;
};

// The process's single connection to the X server, shared by every X11 backing (Accessibility,
// window server, screens, running applications, window pictures, hot keys).
//
// - Atoms are interned in one batch at start; EWMH atoms are also in ewmh().
// - Events are read by a socket notifier on the main event loop and handed to subscribers; events
//   that arrive while a call waits for a reply are queued and handed out from the event loop, so
//   no subscriber is called from inside another call.
// - Reads are batched: every request is sent first and the replies collected afterwards, so a
//   listing costs a fixed number of round trips however many windows there are.
// - Requests to the window manager are written behind: they are sent at once, and the next
//   read that could see their effect first waits until the window manager has handled them
//   (settleWrites()). A run of writes with no read between them (placing thirty windows, raising
//   them in order) thus costs one wait instead of one per write. A frame request only holds back
//   reads of its own window and the global lists; any other request holds back every read.
//
// Main thread only.
class X11Connection : public QObject {
    Q_OBJECT
public:
    // The connection of this process, opened from $DISPLAY on first use; nullptr when no X
    // server can be reached (the backings then report nothing).
    static X11Connection* shared();
    // A separate connection (another X client), for tests that need a window of a foreign client.
    static std::unique_ptr<X11Connection> open(const QByteArray& displayName = {});
    // Whether an X server accepts a connection on `displayName` ($DISPLAY when empty) and has
    // its screen, as open() needs. Only connects and disconnects: no window is made and the
    // window manager is not asked anything (a connection opened and closed at once would leave
    // the window manager answering a window that is gone).
    static bool canConnect(const QByteArray& displayName = {});
    ~X11Connection() override;

    bool isValid() const;
    xcb_connection_t* xcb() const { return m_conn; }
    xcb_ewmh_connection_t* ewmh() { return &m_ewmh; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }
    int screenNumber() const { return m_screenNumber; }
    const X11Atoms& atoms() const { return m_atoms; }
    // Interns (once) and returns an atom not in X11Atoms.
    xcb_atom_t atom(const QByteArray& name);
    QByteArray atomName(xcb_atom_t atom);

    // The latest server time seen in an event (for requests that want a timestamp).
    xcb_timestamp_t lastTimestamp() const { return m_lastTimestamp; }
    // The server's time now, asked of the server (one round trip): a property change on the
    // helper window comes back stamped with it. Requests that the server or the window manager
    // judge by their time (focus changes) need it: a time older than the latest focus change
    // is ignored, and window managers take it for focus stealing. Falls back to the latest
    // time seen when the server does not answer within `timeout`.
    xcb_timestamp_t serverTime(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    // --- events ---------------------------------------------------------------------------
    using EventHandler = std::function<void(const xcb_generic_event_t* event)>;
    // Calls `handler` for each event about `window` (its event or subject window), or about any
    // window when `window` is XCB_WINDOW_NONE; `responseType` 0 means every type (compare with
    // `event->response_type & ~0x80`). Returns an id for unsubscribe().
    int subscribe(xcb_window_t window, quint8 responseType, EventHandler handler);
    void unsubscribe(int id);
    // Calls `look` once the run of events being handed out now has reached every subscriber (a run
    // from the event loop, or from processPendingEvents(); outside a run, after the next one): a
    // subscriber that only noted what an event changed asks for this when it first notes
    // something, and looks at it then, once for the whole run.
    void lookAfterRun(std::function<void()> look) { m_afterRun.push_back(std::move(look)); }
    // Adds `mask` to the events this connection receives for `window`. Counted per bit, so that
    // several users can watch one window; releaseInput() takes them back.
    void selectInput(xcb_window_t window, quint32 mask);
    void releaseInput(xcb_window_t window, quint32 mask);
    // Sends the window's mask of ours again, as the counts hold it (its id may name a new window).
    void resendInput(xcb_window_t window);
    // Reads what has arrived without waiting and hands it to the subscribers.
    void processPendingEvents();
    // Reads what has arrived without waiting and queues it; subscribers get it from the event
    // loop. Keeps eventStamp() current without calling anyone back.
    void pollEvents();
    // A counter that grows with every event this connection has received, and the counter's
    // value at the latest event about `window` (0 when none). Lets a reader tell whether a
    // window changed since it was read.
    quint64 eventStamp() const { return m_eventStamp; }
    quint64 lastEventStamp(xcb_window_t window) const { return m_windowStamps.value(window).any; }

    // --- round trips ----------------------------------------------------------------------
    // A plain round trip to the server: every request sent before has been handled. False when
    // the connection is broken.
    bool roundTrip();
    // Waits until the window manager has handled every request sent before: asks it for the
    // frame extents of a helper window of ours and waits for its answer (PropertyNotify of
    // _NET_FRAME_EXTENTS); a window manager that does not list that request in _NET_SUPPORTED
    // (KWin), or never answered it, is asked instead for the time of its manager selection WM_Sn
    // (it answers with SelectionNotify, after the requests before). Only a way the window manager
    // has proven to answer is waited for: each way is tried once, without waiting, as soon as a
    // window manager is seen (see windowManagerTraits()), and its answer, whenever it comes,
    // proves it. Without a proven way (no window manager, one that never answers, or one whose
    // answer has not come yet) this makes do with roundTrip(), which waits for the X server only,
    // and returns false. Bounded by `timeout`; a wait that runs out is logged, returns false, and
    // that way is not taken again (unless its answer still comes), while the other way is tried
    // once more without waiting before it is waited for again: a window manager that hangs holds
    // the caller for one time-out, not one per way.
    // Some window managers (Mutter) change a window's ICCCM state after they answered, in a later
    // turn of their own: after iconifying or de-iconifying requests, the wait goes on until
    // those windows are in the state asked for (or gone). That wait is bounded the same way: a
    // window manager that has been seen to carry out such a request is waited for up to
    // `timeout`; one not seen yet, up to kFirstAnswerWait; one that let such a wait run out (it
    // iconifies nothing, as i3) not at all, until it is seen to carry one out after all. The same
    // goes for unmaximizing requests, until the window is maximized neither way, and for
    // full-screen requests.
    // Some (KWin) now and then answer before they carried out a move or resize, a raise to the
    // top or an activation. After an answer the wait goes on until those show, bounded and learnt
    // the same way (up to kLateEffectWait once seen): a ConfigureNotify of each window a frame
    // request was about (where none came, its geometry as asked); a change of the stacking list
    // after the raise (where none came, the list with the window raised last above every plain
    // window); _NET_ACTIVE_WINDOW naming the window activated last. What has arrived by the
    // answer costs nothing more: only an activation, and what has not shown by then, are read.
    // Without an answer (Fluxbox) none of this is waited for.
    bool waitForWindowManager(std::chrono::milliseconds timeout = kProvenAnswerWait);
    static constexpr std::chrono::milliseconds kProvenAnswerWait{2000};
    // How long a first try of a way may go unanswered before it is logged as not answered.
    static constexpr std::chrono::milliseconds kFirstAnswerWait{400};
    // How long a window manager seen to carry out moves, raises or activations after it answered
    // may take to do so.
    static constexpr std::chrono::milliseconds kLateEffectWait{500};
    // Waits for the window manager when requests were sent since the last wait; nothing else.
    bool settleWrites();
    bool writesPending() const { return m_globalWritePending || !m_pendingFrameWindows.isEmpty(); }
    // How many waits for the window manager ran out without its answer, since the connection
    // opened.
    quint64 unansweredWaits() const { return m_unansweredWaits; }
    // Whether the next wait for the window manager waits for its answer (a way is proven), or
    // makes do with a round trip to the server.
    bool windowManagerAnswers();
    // Grows with every wait for the window manager: what was learnt of a window before it may
    // no longer hold after it, and what was learnt after the latest one still does.
    quint64 settleCount() const { return m_settleCount; }

    // --- window manager ---------------------------------------------------------------------
    // The EWMH window manager's check window, when one is running and answers both ways
    // (root's _NET_SUPPORTING_WM_CHECK names a window whose own property names itself). Once
    // found, it is known without asking the server until its destruction or a change of the
    // root's property arrives.
    std::optional<xcb_window_t> windowManagerCheckWindow();
    QString windowManagerName();
    // Whether the window manager lists `atom` in _NET_SUPPORTED (read on each call).
    bool supports(xcb_atom_t atom);
    // What the running window manager answers, read once per window manager (again after the
    // root's check window or _NET_SUPPORTED changed, at the next turn of the event loop). None
    // without a window manager. A window manager seen for the first time is tried, without
    // waiting, with each way a wait may ask it (see waitForWindowManager()).
    struct WindowManagerTraits {
        xcb_window_t check = XCB_WINDOW_NONE;
        bool answersFrameExtents = false; // _NET_REQUEST_FRAME_EXTENTS
        bool restacks = false;            // _NET_RESTACK_WINDOW
        bool restacksOnlyBySibling = false; // ignores a restack to the top that names no sibling
    };
    std::optional<WindowManagerTraits> windowManagerTraits();

    // --- batched reads ----------------------------------------------------------------------
    // _NET_CLIENT_LIST_STACKING as the WM gives it (bottom to top).
    std::vector<xcb_window_t> clientListStacking();
    // _NET_CLIENT_LIST (mapping order, oldest first).
    std::vector<xcb_window_t> clientList();
    // Reads `fields` of every window in one pipelined batch; the result is in the order given.
    std::vector<X11ClientWindow> readWindows(std::span<const xcb_window_t> windows,
                                             X11Fields fields = X11Field::All);
    X11ClientWindow readWindow(xcb_window_t window, X11Fields fields = X11Field::All);
    // The managed client windows front to back (_NET_CLIENT_LIST_STACKING reversed), read in
    // one batch: two round trips in all.
    std::vector<X11ClientWindow> listClientsFrontToBack(X11Fields fields = X11Field::All);
    // The same listing with every field, shared between readers: the previous snapshot is
    // handed out again while no event about any window has arrived since it was read and no
    // request was sent through this connection. Otherwise only the windows the events were about
    // are read again, for what the events said may have changed, and the root's lists only when
    // the root changed (every listed client is watched for property and structure changes, and
    // the root for client-list and active-window changes). After requests of ours (once the
    // window manager has handled them), the root's lists are read again, and of each window a
    // request was about what that request may have changed (see noteWindowWrite()); after a
    // request whose effect cannot be told, and for a while after the screen changed (see
    // trustsListing), every window is read anew. With
    // `verify`, a round trip first makes sure every event the server sent so far has been seen
    // (once per turn of the event loop: later verified calls in the same turn only look at what
    // has arrived); without, only what has already arrived is checked. Where the window manager
    // does not keep its stacking list (it only ever repeats the mapping order), the windows come
    // in the order of their frames on the server instead, the latest run of raises on top.
    std::shared_ptr<const X11ClientSnapshot> clients(bool verify = true);
    // Keeps the clients() listing until the returned function is called (holds nest): while
    // held, clients() hands out the listing read or checked under the hold again, without a
    // look at the socket, until a request of ours goes out. A run of reads of many windows then
    // costs one check and sees one consistent listing.
    std::function<void()> holdClients();
    // One window as the latest clients() listing read it, when nothing can have changed it
    // since: no event about it has arrived (what is on the socket is looked at, without a round
    // trip) and no request of ours that could touch it was sent after that listing began. None
    // otherwise; then read it. Lets a run of writes that follows a listing start without a read
    // per window.
    std::optional<X11ClientWindow> knownWindow(xcb_window_t window);
    // The latest clients() listing as it was read (none before the first); it may be stale.
    const std::shared_ptr<const X11ClientSnapshot>& latestClients() const { return m_clients; }
    // What the events that have arrived say may have changed of `window` since the latest
    // clients() listing (no fields when nothing): none when that cannot be told, because no
    // listing was made, the root's lists changed or a request of ours went out since.
    std::optional<X11Fields> changedSinceListing(xcb_window_t window);
    // Makes the next clients() read anew (after a write made some other way).
    void invalidateClients() { m_lastGlobalWrite = m_lastUnknownWrite = ++m_writeCount; }
    quint64 writeCount() const { return m_writeCount; }
    // The given client windows in the server's own stacking order, bottom to top (the order of
    // the frames the window manager put them in; some window managers do not keep
    // _NET_CLIENT_LIST_STACKING in order). Windows that are gone are left out.
    std::vector<xcb_window_t> serverStacking(std::span<const xcb_window_t> clients);
    // _NET_ACTIVE_WINDOW; XCB_WINDOW_NONE when none.
    xcb_window_t activeWindow();
    // One property of one window as raw bytes (format 8/16/32 data), or none when unset.
    std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY, quint32 maxWords = 4096);
    // The pid of the client that created each window, from the X-Resource extension (works for
    // clients that set no _NET_WM_PID, as long as they are local); pipelined.
    std::vector<std::optional<qint32>> clientPids(std::span<const xcb_window_t> windows);

    // --- monitors ---------------------------------------------------------------------------
    // The RandR monitors in the server's order, with their EDIDs (one batch). Read anew on each
    // call, except while a hold from holdMonitors() lives: then the list the first read under
    // it got.
    std::vector<X11Monitor> monitors();
    // Keeps one reading of the monitors until the returned function is called (holds nest; the
    // reading is dropped when the last one ends). A run of display queries then costs one read.
    std::function<void()> holdMonitors();
    // The first event code of RandR 1.5 (screen and output changes arrive as root events when
    // subscribed with XCB_WINDOW_NONE or root()); 0 when the server lacks RandR 1.5.
    quint8 randrEventBase() const { return m_randrBase; }
    QSize rootSize() const;

    // --- requests to the window manager (EWMH / ICCCM client messages) -----------------------
    // These only send; the next read that could see their effect waits for the window manager
    // first (see settleWrites()).
    // A client message to the root window as a pager would send it (source indication 2).
    void sendRootMessage(xcb_window_t window, xcb_atom_t type, quint32 d0 = 0, quint32 d1 = 0,
                         quint32 d2 = 0, quint32 d3 = 0, quint32 d4 = 0);
    // Moves and resizes so that the outer frame becomes `frame`, given the window's current
    // extents and border (the client size is the frame less both). Held back until anything
    // else is sent or read, so that frame requests for one window in a row become one.
    void requestFrame(xcb_window_t window, const QRect& frame, const X11FrameExtents& extents,
                      int borderWidth = 0);
    // _NET_WM_STATE: action 0 remove, 1 add, 2 toggle.
    void requestState(xcb_window_t window, quint32 action, xcb_atom_t first,
                      xcb_atom_t second = XCB_ATOM_NONE);
    // ICCCM WM_CHANGE_STATE IconicState. The next wait for the window manager also waits for the
    // window to be iconic (see waitForWindowManager()).
    void requestIconify(xcb_window_t window);
    // Asks the window manager to take the window out of the maximized state (both ways). The
    // next wait for the window manager also waits for _NET_WM_STATE to say neither (a window
    // manager may carry it out after it answered, or without answering at all).
    void requestUnmaximize(xcb_window_t window);
    // Asks the window manager to make the window full screen or to take it out of that state.
    // The next wait for the window manager also waits for _NET_WM_STATE to say so.
    void requestFullScreen(xcb_window_t window, bool fullScreen);
    // De-iconifies the window as a pager does (requestActivate()); the next wait for the window
    // manager also waits for it to be in normal state again.
    void requestDeiconify(xcb_window_t window, std::optional<xcb_timestamp_t> time = std::nullopt);
    // _NET_ACTIVE_WINDOW (also de-iconifies), as a pager with the server's current time, so
    // that no window manager takes it for focus stealing. Asks the server for its time unless
    // `time` is given (one time serves a run of activations).
    void requestActivate(xcb_window_t window, std::optional<xcb_timestamp_t> time = std::nullopt);
    // _NET_RESTACK_WINDOW; with no sibling and XCB_STACK_MODE_ABOVE: to the top of its layer. A
    // window manager that does not list that message (Xfwm) gets the ICCCM way instead, a
    // ConfigureWindow of the stacking that it redirects to itself; one that restacks only
    // relative to a sibling (Fluxbox) is asked to put the window right below the top normal
    // window (the one raised just before, in a run of raises) and that one right below the
    // window. Never leaves the window marked as
    // demanding attention where it was not before.
    void requestRestack(xcb_window_t window, xcb_window_t sibling = XCB_WINDOW_NONE,
                        quint32 detail = XCB_STACK_MODE_ABOVE);
    // The window our latest request raised to the top (requestRestack() without a sibling),
    // while no request of ours went out after it: the window manager, which handles requests in
    // turn, puts it in front of every window listed before, whether or not it has handled it
    // yet. None otherwise.
    std::optional<xcb_window_t> raisedLast() const;
    // Graceful close: _NET_CLOSE_WINDOW when the window manager supports it, otherwise
    // WM_DELETE_WINDOW to the client when it takes part in that protocol. Never kills. False when
    // neither way is available.
    bool requestClose(xcb_window_t window);

    void flush();

signals:
    // Emitted when the connection to the X server broke.
    void connectionLost();

private:
    explicit X11Connection(xcb_connection_t* conn, int screenNumber, bool startPump);
    void internAtoms();
    void setUpHelperWindow();
    void onSocketActivated();
    void readAvailable(bool readSocket);
    // pollEvents() without sending what is buffered first.
    void takeArrived();
    void settle();
    std::shared_ptr<const X11ClientSnapshot> readClients(bool verify);
    // Counts one more hold in `holds` and returns its release; the last release calls `lastEnded`.
    std::function<void()> countHold(int X11Connection::*holds, void (*lastEnded)(X11Connection&));
    void enqueue(xcb_generic_event_t* event);
    void dispatchQueued();
    void scheduleDispatch();
    bool checkConnection();
    // Settles pending writes before a read of these windows (and of nothing global).
    void settleWritesFor(std::span<const xcb_window_t> windows);
    // What a request that was sent may change, for the next clients(): a frame request the
    // window's geometry; a request about a window (its state, iconifying, activating, closing)
    // that window's state, geometry and desktop; a restack only the root's lists; any other
    // request anything (the next listing reads every window anew). Each also holds back reads
    // until the window manager has handled it (see settleWrites()).
    void noteFrameWrite(xcb_window_t window);
    void noteWindowWrite(xcb_window_t window);
    void noteStackingWrite();
    void noteWrite();
    // The fields of `window` that requests of ours sent after write count `since` may have
    // changed.
    X11Fields writtenSince(xcb_window_t window, quint64 since) const;
    // Takes back the attention marks that raising set (see requestRestack()): after a wait that
    // the window manager `answered`, those it did set; otherwise any. True when it sent requests
    // after an answered wait, which then want a wait of their own.
    bool takeBackAttentionMarks(bool answered);
    // waitForWindowManager() without the wait for window states.
    bool waitForBarrier(std::chrono::milliseconds timeout);
    // Waits (bounded, see waitForWindowManager()) until the windows of the iconifying,
    // de-iconifying and unmaximizing requests sent so far are in the state asked for.
    void awaitRequestedStates(std::chrono::milliseconds timeout);
    enum class WantedState { Iconic, Normal, Unmaximized, FullScreen, NotFullScreen };
    // The windows whose state a request of ours changes, and to what.
    std::vector<std::pair<xcb_window_t, WantedState>> m_requestedStates;
    // What the window manager with check window `check` did with such requests: one record for
    // the ICCCM state (iconic or normal), one for leaving the maximized state, one for the
    // full-screen state.
    struct StateRecord {
        xcb_window_t check = XCB_WINDOW_NONE;
        bool seen = false;   // it carried one out
        bool failed = false; // a wait ran out, and none was seen carried out since
    };
    StateRecord m_stateRecord;
    StateRecord m_unmaximizeRecord;
    StateRecord m_fullScreenRecord;
    // Waits (bounded, see waitForWindowManager()) until the moves and resizes, the raise to the
    // top and the activation sent since the last wait show.
    void awaitLateEffects(std::chrono::milliseconds timeout);
    // The frame requests sent since the last wait, in turn, with what they asked and eventStamp()
    // when they went out.
    struct SentFrame {
        xcb_window_t window;
        QRect frame;
        X11FrameExtents extents;
        int borderWidth;
        quint64 stamp;
    };
    std::vector<SentFrame> m_sentFrames;
    // Windows of those that no listing watches, watched for their ConfigureNotify until the wait.
    QSet<xcb_window_t> m_frameWatches;
    // The latest raise to the top and the latest activation sent since the last wait.
    struct SentRequest {
        xcb_window_t window = XCB_WINDOW_NONE;
        quint64 stamp = 0;
    };
    SentRequest m_sentRaise;
    SentRequest m_sentActivation;
    // What the window manager did with moves, raises and activations after it answered.
    StateRecord m_frameRecord;
    StateRecord m_raiseRecord;
    StateRecord m_activationRecord;
    // eventStamp() at the latest change of the root's stacking list and of its active window.
    quint64 m_stackingStamp = 0;
    quint64 m_activeStamp = 0;
    // Whether `bottomToTop` (the root's stacking list) has `raised` above every window that the
    // latest listing knows as a plain window of the normal layer (other than its own dialogs).
    bool showsRaised(const QList<quint32>& bottomToTop, xcb_window_t raised) const;
    // Sends the frame request held back for coalescing, if any.
    void sendHeldFrame();
    // How a wait for the window manager learns that it has handled the requests before.
    enum class Barrier { FrameExtents, ManagerSelection, RoundTrip };
    // What the window manager with check window `check` did with each way of asking.
    struct BarrierRecord {
        xcb_window_t check = XCB_WINDOW_NONE;
        struct Way {
            quint64 sent = 0;      // barriers sent this way
            quint64 answered = 0;  // of those, answered or given up
            bool tried = false;    // a try went out, to learn whether this way is answered
            std::chrono::steady_clock::time_point triedAt;
            bool proven = false;   // answered since it was last tried
            quint64 unanswered = 0; // sent and not answered yet (also those a wait gave up on)
            bool failed = false;   // a wait or a try ran out, and no answer came since
            bool usable() const { return proven && !failed; }
        };
        Way frameExtents;
        Way managerSelection;
    };
    BarrierRecord::Way& way(Barrier kind) {
        return kind == Barrier::FrameExtents ? m_barriers.frameExtents : m_barriers.managerSelection;
    }
    // Sends one barrier `kind` (without waiting) and returns the count its answer brings.
    quint64 sendBarrier(Barrier kind);
    // Waits until the window manager has answered the tries still out, for as long as a try may
    // go unanswered: it answers them on the helper window, which must still exist by then.
    void awaitBarrierAnswers();
    // Tries the ways of asking that this window manager was not tried with yet (without waiting).
    void tryBarriers(const WindowManagerTraits& traits);
    // Tries `kind` (again): it is not waited for until its answer comes.
    void tryBarrier(Barrier kind);
    // The way the next wait takes with this window manager, and noting an answer that came.
    Barrier barrierFor(const WindowManagerTraits& traits);
    void noteBarrierAnswered(Barrier kind);
    // A barrier that came back, answered or not (where nobody owns the manager selection, the X
    // server refuses it at once).
    void noteBarrierReturned(Barrier kind);
    // A look at the window manager's traits is due at the next turn of the event loop.
    bool m_traitsScheduled = false;
    BarrierRecord m_barriers;
    // Whether the window manager's stacking list (bottom to top) can be taken for its stacking,
    // given its mapping list.
    bool stackingListKept(const QList<quint32>& stacking, const QList<quint32>& mapping);
    bool m_stackingListSeenKept = false; // this window manager listed an order of its own once
    // Whether a plain window kept above the others is listed behind one that is not, or one kept
    // below in front of one that is not (front to back).
    bool layersOutOfOrder(const std::vector<X11ClientWindow>& frontToBack) const;
    // For a window manager that restacks only relative to a sibling: the top normal window other
    // than `window`, none when `window` is on top or there is none.
    xcb_window_t topWindowBesides(xcb_window_t window);
    // The windows raised that way in a row (each within a moment of the one before), bottom to
    // top, and when the last was.
    struct RaiseRun {
        std::vector<xcb_window_t> windows;
        std::chrono::steady_clock::time_point at;
    };
    RaiseRun m_raiseRun;
    // The window of the latest raise to the top, and the write count right after it.
    struct LastRaise {
        xcb_window_t window = XCB_WINDOW_NONE;
        quint64 writeCount = 0;
    };
    LastRaise m_lastRaise;
    // Puts the windows of the latest run of raises on top of `bottomToTop` (the server's order)
    // for a while after it: such a window manager carries raises out later than it answers.
    void raisedOnTop(std::vector<xcb_window_t>& bottomToTop) const;
    void sendFrame(xcb_window_t window, const QRect& frame, const X11FrameExtents& extents, int borderWidth);

    struct Subscription {
        int id; // 0 once ended during a run of events, which takes it out when it is over
        xcb_window_t window;
        quint8 type;
        // Where it is does not move with the list, so that a handler may subscribe others.
        std::unique_ptr<const EventHandler> handler;
    };
    // A subscription was ended during the run of events being handed out.
    bool m_endedDuringRun = false;
    std::vector<std::function<void()>> m_afterRun;

    xcb_connection_t* m_conn = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    X11Atoms m_atoms;
    QHash<QByteArray, xcb_atom_t> m_extraAtoms;
    QSocketNotifier* m_notifier = nullptr;
    std::deque<xcb_generic_event_t*> m_queue;
    bool m_dispatchScheduled = false;
    bool m_dispatching = false;
    // Within onSocketActivated(), after it read the socket dry.
    bool m_inActivation = false;
    std::vector<Subscription> m_subscriptions;
    int m_nextSubscription = 1;
    QHash<xcb_window_t, std::array<int, 25>> m_inputCounts;
    // The field readWindows() reads this property of a window for (a change of it makes a listing
    // stale); none when it reads it for none.
    X11Fields fieldOfProperty(xcb_atom_t atom) const;
    // Notes what an event about `window` may have changed of it, for the next clients(); for a
    // property event, `propertyField` is fieldOfProperty() of its atom.
    void noteChanged(const xcb_generic_event_t* event, xcb_window_t window, X11Fields propertyField);
    std::vector<X11ClientWindow> readWindows(std::span<const xcb_window_t> windows, std::span<const X11Fields> fields);
    quint64 m_eventStamp = 0;
    // When the server last said its screen changed (monitors or their modes). Some window
    // managers rearrange every window then without a ConfigureNotify to the clients, so no
    // geometry read before that and for a while after it is trusted (see trustsListing).
    std::optional<std::chrono::steady_clock::time_point> m_screenChangedAt;
    bool trustsListing(const X11ClientSnapshot& listing) const;
    // eventStamp() at the latest event about each window, and at the latest ConfigureNotify of it.
    struct WindowStamps {
        quint64 any = 0;
        quint64 configured = 0;
    };
    QHash<xcb_window_t, WindowStamps> m_windowStamps;
    xcb_timestamp_t m_lastTimestamp = XCB_CURRENT_TIME;
    xcb_window_t m_helper = XCB_WINDOW_NONE;
    std::optional<WindowManagerTraits> m_wmTraits; // none: not read since the last change
    quint64 m_unansweredWaits = 0;
    quint64 m_timesAsked = 0;
    quint64 m_timesAnswered = 0;
    xcb_timestamp_t m_answeredTime = XCB_CURRENT_TIME;
    quint64 m_settleCount = 0;
    bool m_globalWritePending = false;
    QSet<xcb_window_t> m_pendingFrameWindows;
    // The latest frame request, not sent yet: a size, an origin and a size again for one window
    // go out as one request (sent before any other request, read or wait, and at the next turn
    // of the event loop).
    struct HeldFrame {
        xcb_window_t window;
        QRect frame;
        X11FrameExtents extents;
        int borderWidth;
    };
    std::optional<HeldFrame> m_heldFrame;
    bool m_heldFrameScheduled = false;
    bool m_lost = false;
    bool m_hasXRes = false;
    quint8 m_randrBase = 0;
    int m_monitorHolds = 0;
    int m_clientHolds = 0;
    bool m_clientsHeld = false;
    std::optional<std::vector<X11Monitor>> m_heldMonitors;
    // The names of the monitors' atoms (an atom keeps its name for the life of the server), and
    // the outputs of the latest reading of the monitors, in order: their EDIDs are asked for
    // together with the next reading, which then costs one round trip while they stay.
    QHash<xcb_atom_t, QString> m_monitorNames;
    std::vector<xcb_randr_output_t> m_latestOutputs;
    // The check window that the latest look found, asked for with the root's property at the
    // next look: one round trip while the window manager stays.
    xcb_window_t m_latestCheck = XCB_WINDOW_NONE;
    // The check window whose end this connection watches (its destruction, and a change of the
    // root's property, forget it), and whether it still stands as last read: while it does, a
    // look at the window manager reads what has arrived and asks the server nothing.
    xcb_window_t m_watchedCheck = XCB_WINDOW_NONE;
    bool m_checkStands = false;
    // The sequence number of the latest event that ended the check window's standing: one the
    // server made after a look read the root's property tells that the look is out of date.
    std::optional<quint32> m_checkEndedAt;
    void checkEnded(const xcb_generic_event_t* event);
    void watchCheckWindow(xcb_window_t check, quint32 readAt);
    quint64 m_writeCount = 0;
    // m_writeCount after the latest request that could touch any window, and after the latest
    // frame request for each window.
    quint64 m_lastGlobalWrite = 0;
    QHash<xcb_window_t, quint64> m_lastFrameWrite;
    // m_writeCount after the latest request about each window (noteWindowWrite), and after the
    // latest write whose effect on the windows cannot be told (noteWrite, invalidateClients).
    QHash<xcb_window_t, quint64> m_lastWindowWrite;
    quint64 m_lastUnknownWrite = 0;
    bool m_verifiedThisTurn = false;
    // Windows raised since the latest wait that asked for no attention before, and those of
    // them whose state changed since.
    QSet<xcb_window_t> m_raisedUnmarked;
    QSet<xcb_window_t> m_raisedStateChanged;
    bool m_marksScheduled = false;
    std::shared_ptr<const X11ClientSnapshot> m_clients;
    quint64 m_clientsSerial = 0;
    // Per window, the fields events said may have changed since the latest clients() began. Every
    // window whose title or state changed since is here (all of them, while nothing lists): looked
    // up by window, at each event and at each ask.
    std::unordered_map<xcb_window_t, X11Fields> m_changedFields;
    QSet<xcb_window_t> m_watchedClients;
    // Of those, the ones whose watch no read has yet found a window behind.
    QSet<xcb_window_t> m_unconfirmedWatches;
};

} // namespace zenspan
