#pragma once

#include "platform/Accessibility.h"
#include "platform/x11/X11Connection.h"

#include <QHash>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zenspan {

class X11AXObserver;

// Accessibility over EWMH. An application element is a process id; its "AXWindows" are the
// managed client windows (front to back) that belong to it, docks and desktop windows left out.
// A window element is a client window:
//   "AXPosition"/"AXSize"  the outer frame (client geometry + _NET_FRAME_EXTENTS), read and written
//   "AXTitle"              _NET_WM_NAME, else WM_NAME
//   "AXMinimized"          WM_STATE Iconic; written with WM_CHANGE_STATE, restored with _NET_ACTIVE_WINDOW
//   "AXFullScreen"         _NET_WM_STATE_FULLSCREEN
//   "AXSubrole"            "AXStandardWindow" for a normal (or untyped) window that is not transient
//   "AXMain"/"AXFocused"   the window is _NET_ACTIVE_WINDOW; writing true activates it
//   "AXCloseButton"        an element whose "AXPress" closes the window gracefully
//   "AXRaise"              _NET_RESTACK_WINDOW to the top of its layer (a stacking ConfigureWindow
//                          where the window manager does not take that message)
// There is no "AXDocument", no tab group and no menu bar. Writes are written behind (see
// X11Connection::settleWrites): a read that follows waits for the window manager first, so it
// sees their effect. Activating a window waits at once.
// Trusted = an EWMH window manager runs and answers.
//
// Reads come from X11Connection::clients(): "AXWindows" checks with one round trip that
// nothing changed since the last listing (and lists anew when something did); reads of single
// attributes only look at the events that have arrived. A listing of all applications thus costs
// a fixed number of round trips.
class X11Accessibility final : public Accessibility {
public:
    // Which application each window belongs to (see X11WindowOwners), so that
    // applicationElement(pid) lists the windows the running-application list shows under that
    // process id.
    using WindowOwners = X11WindowOwners;

    // The element domain of this backing.
    static constexpr quint64 kDomain = 0x58313141; // "X11A"

    explicit X11Accessibility(X11Connection* connection = X11Connection::shared(), WindowOwners owners = {});
    ~X11Accessibility() override;

    void setWindowOwners(WindowOwners owners);

    static AXElement windowElement(xcb_window_t window);
    // The client window of a window or close-button element of this backing.
    static std::optional<xcb_window_t> windowOf(const AXElement& element);

    bool isProcessTrusted(bool prompt = false) override;
    AXElement applicationElement(qint32 pid) override;
    AXError setMessagingTimeout(const AXElement& element, float seconds) override;
    AXError copyAttributeValue(const AXElement& element, const QString& attribute, AXValue* value) override;
    AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) override;
    AXError isAttributeSettable(const AXElement& element, const QString& attribute, bool* settable) override;
    AXError performAction(const AXElement& element, const QString& action) override;
    AXError pid(const AXElement& element, qint32* pid) override;
    // _NET_WM_PID, else the X-Resource client pid.
    std::optional<qint32> windowProcess(const AXElement& window) override;
    std::optional<QString> windowObjectPath(const AXElement& window) override;
    // Holds the connection's client listing, which the window server and the running
    // applications of the same connection read too.
    ReadHold holdWindowReads() override;
    AXError createObserver(qint32 pid, AXObserver::Callback callback, std::unique_ptr<AXObserver>* observer) override;

    // --- used by the observers ---
    struct Listing {
        std::shared_ptr<const X11ClientSnapshot> snapshot;
        std::vector<std::optional<qint32>> owners; // per snapshot window
    };
    // The current client listing with each window's owning application.
    Listing listing(bool verify);
    // The windows of application `pid` in a listing (front to back), docks and desktop left out.
    static std::vector<const X11ClientWindow*> windowsOf(const Listing& listing, qint32 pid, const X11Atoms& atoms);
    // Docks, panels of the desktop and the desktop itself are not windows of an application.
    static bool isApplicationWindow(const X11ClientWindow& w, const X11Atoms& atoms);
    X11Connection* connection() const { return m_conn; }

private:
    friend class X11AXObserver;
    struct ObserverHub;

    enum Part : quint64 { WindowPart = 0, ApplicationPart = 1, CloseButtonPart = 2 };

    AXError readApplication(qint32 pid, const QString& attribute, AXValue* value);
    AXError readWindow(xcb_window_t window, const QString& attribute, AXValue* value);
    // A fresh read of one window for a write; none when it is gone.
    std::optional<X11ClientWindow> freshWindow(xcb_window_t window);
    AXError writeFrame(xcb_window_t window, std::optional<QPoint> origin, std::optional<QSize> size);
    QString subroleOf(const X11ClientWindow& w) const;

    X11Connection* m_conn;
    WindowOwners m_owners;
    // The owners computed for the snapshot they belong to.
    std::shared_ptr<const X11ClientSnapshot> m_ownersSnapshot;
    std::vector<std::optional<qint32>> m_ownersCache;
    // The window of the latest frame write as that write left it, and the connection's settle
    // count then.
    struct WrittenWindow {
        X11ClientWindow window;
        quint64 settleCount = 0;
    };
    std::optional<WrittenWindow> m_written;
    // The window the latest attribute read looked up, in the listing it was looked up in: a
    // window's attributes are read one after another, and each then needs no look-up of its own.
    struct FoundWindow {
        std::shared_ptr<const X11ClientSnapshot> snapshot;
        xcb_window_t window = XCB_WINDOW_NONE;
        const X11ClientWindow* found = nullptr;
    };
    FoundWindow m_lastFound;
    // Shared with the observers made here (each may outlive this backing).
    std::shared_ptr<ObserverHub> m_hub;
};

} // namespace zenspan
