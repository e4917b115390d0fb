#include "XtermHarness.h"
#include "common/Monitors.h"

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowServer.h"
#include "services/SystemDisplayService.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb_icccm.h>

#include <unistd.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {

// _NET_WM_STRUT_PARTIAL values.
QList<quint32> strut(quint32 left, quint32 right, quint32 top, quint32 bottom, quint32 ly0 = 0, quint32 ly1 = 0,
                     quint32 ry0 = 0, quint32 ry1 = 0, quint32 tx0 = 0, quint32 tx1 = 0, quint32 bx0 = 0,
                     quint32 bx1 = 0) {
    return {left, right, top, bottom, ly0, ly1, ry0, ry1, tx0, tx1, bx0, bx1};
}

// A dock window with a strut, made by a client of its own, as a panel would.
struct Dock {
    std::unique_ptr<X11Connection> client = X11Connection::open();
    xcb_window_t id = XCB_WINDOW_NONE;

    Dock(const QRect& geometry, const QList<quint32>& partial, bool plainOnly = false) {
        if (!client)
            return;
        xcb_connection_t* x = client->xcb();
        const X11Atoms& a = client->atoms();
        id = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, id, client->root(), geometry.x(), geometry.y(), geometry.width(),
                          geometry.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Placed where asked, as a panel asks.
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, geometry.x(), geometry.y());
        xcb_icccm_size_hints_set_size(&hints, 1, geometry.width(), geometry.height());
        xcb_icccm_set_wm_normal_hints(x, id, &hints);
        const xcb_atom_t type = a._NET_WM_WINDOW_TYPE_DOCK;
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, a._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &type);
        const quint32 pid = quint32(::getpid());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, a._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!plainOnly)
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, a._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, 12,
                                partial.constData());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, a._NET_WM_STRUT, XCB_ATOM_CARDINAL, 32, 4,
                            partial.constData());
        xcb_map_window(x, id);
        client->flush();
    }
};

// Top-left rectangle of a screen list rectangle (the reference display is 1200 high).
QRect topLeft(const QRectF& r) { return QRect(int(r.x()), int(1200 - r.y() - r.height()), int(r.width()), int(r.height())); }

} // namespace

TEST(X11Screens, UsableAreaOfAMonitorLessTheStrutsThatTouchIt) {
    const QSize root(3840, 1200);
    const QRect left(0, 0, 1920, 1200), right(1920, 0, 1920, 1200);
    struct Case {
        const char* name;
        QRect monitor;
        std::vector<QList<quint32>> struts;
        QRect expected;
    };
    const Case cases[] = {
        {"no struts", left, {}, left},
        {"left bar on the left monitor", left, {strut(60, 0, 0, 0, 0, 1199)}, QRect(60, 0, 1860, 1200)},
        {"top bar over the right monitor only leaves the left one", left,
         {strut(0, 0, 30, 0, 0, 0, 0, 0, 1920, 3839)}, left},
        {"top bar over the right monitor only", right, {strut(0, 0, 30, 0, 0, 0, 0, 0, 1920, 3839)},
         QRect(1920, 30, 1920, 1170)},
        {"bottom bar spanning both", right, {strut(0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 3839)},
         QRect(1920, 0, 1920, 1160)},
        {"right bar at the root's right edge", right, {strut(0, 100, 0, 0, 0, 0, 0, 1199)},
         QRect(1920, 0, 1820, 1200)},
        {"two bars on one side: the larger wins", left,
         {strut(0, 0, 24, 0, 0, 0, 0, 0, 0, 1919), strut(0, 0, 50, 0, 0, 0, 0, 0, 100, 300)},
         QRect(0, 50, 1920, 1150)},
        {"a strut that would leave nothing is ignored", left,
         {strut(0, 0, 30, 0, 0, 0, 0, 0, 0, 1919), strut(0, 0, 0, 1200, 0, 0, 0, 0, 0, 0, 0, 1919)},
         QRect(0, 30, 1920, 1170)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Screens::visibleArea(c.monitor, c.struts, root), c.expected) << c.name;

    // A shorter monitor: bottom struts are measured from the bottom of the root window.
    const QRect shortRight(1920, 0, 1920, 1080);
    EXPECT_EQ(X11Screens::visibleArea(shortRight, {strut(0, 0, 0, 120 + 40, 0, 0, 0, 0, 0, 0, 1920, 3839)}, root),
              QRect(1920, 0, 1920, 1040));
}

TEST(X11Screens, BottomLeftCoordinatesFromTheDisplayAtTheRootOrigin) {
    std::vector<X11Display> displays(2);
    displays[0].frame = QRect(1920, 0, 1280, 1024);
    displays[0].isMain = true;
    displays[1].frame = QRect(0, 100, 1920, 1080);
    // No display at (0, 0): the first one's height.
    EXPECT_EQ(X11Screens::referenceHeight(displays), 1024);
    displays[1].frame = QRect(0, 0, 1920, 1080);
    EXPECT_EQ(X11Screens::referenceHeight(displays), 1080);
    // Top-left (1920, 0, 1280x1024) with reference 1080: bottom-left y = 1080 - 1024.
    EXPECT_EQ(X11Screens::toBottomLeft(QRect(1920, 0, 1280, 1024), 1080), QRectF(1920, 56, 1280, 1024));
    EXPECT_EQ(X11Screens::toBottomLeft(QRect(0, 0, 1920, 1080), 1080), QRectF(0, 0, 1920, 1080));

    // The main display comes first; the others keep the server's order.
    std::vector<X11Display> three(3);
    three[0].id = 1;
    three[1].id = 2;
    three[2].id = 3;
    three[2].isMain = true;
    const auto ordered = X11Screens::inScreenOrder(three);
    EXPECT_EQ((std::vector<DisplayID>{ordered[0].id, ordered[1].id, ordered[2].id}), (std::vector<DisplayID>{3, 1, 2}));
}

TEST(X11Displays, UuidsComeFromTheEdidElseFromNameAndGeometry) {
    QByteArray edid(128, '\0');
    const unsigned char header[] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[8] = 0x10;  // manufacturer
    edid[12] = 0x42; // serial
    // Descriptor 2: monitor name.
    const QByteArray name = "ZEN 27Q\n     ";
    edid[72] = 0; edid[73] = 0; edid[74] = 0; edid[75] = char(0xFC); edid[76] = 0;
    std::copy(name.begin(), name.end(), edid.begin() + 77);
    EXPECT_EQ(X11Displays::edidProductName(edid), QStringLiteral("ZEN 27Q"));

    X11Monitor a;
    a.name = 101;
    a.nameText = "DP-1";
    a.geometry = QRect(0, 0, 2560, 1440);
    a.edid = edid;
    X11Monitor moved = a; // the same monitor on another connector, at another resolution; or,
                          // connected together with it, a twin without a serial number
    moved.name = 102;
    moved.nameText = "HDMI-1";
    moved.geometry = QRect(1920, 0, 1920, 1080);
    X11Monitor other = a; // a second monitor of the model
    other.name = 104;
    other.nameText = "DP-2";
    other.edid[12] = 0x43;
    X11Monitor virt; // `xrandr --setmonitor`, no EDID
    virt.name = 103;
    virt.nameText = "LEFT";
    virt.geometry = QRect(0, 0, 1920, 1200);
    virt.primary = true;

    const auto d = X11Displays::fromMonitors({a, moved, other, virt});
    EXPECT_TRUE(d[0].uuidFromEdid);
    EXPECT_EQ(X11Displays::fromMonitors({a})[0].uuid, X11Displays::fromMonitors({moved})[0].uuid);
    EXPECT_EQ(X11Displays::fromMonitors({a})[0].uuid, X11Displays::uuidFromEdid(edid));
    // Two monitors with one EDID connected at once are two displays, named and identified apart.
    EXPECT_NE(d[0].uuid, d[1].uuid);
    EXPECT_NE(d[0].uuid, d[2].uuid);
    EXPECT_NE(d[1].uuid, d[2].uuid);
    // Named after the model; with a second monitor of the model, each with its connector too.
    EXPECT_EQ(X11Displays::fromMonitors({a, virt})[0].name, QStringLiteral("ZEN 27Q"));
    EXPECT_EQ(d[0].name, QStringLiteral("ZEN 27Q (DP-1)"));
    EXPECT_EQ(d[1].name, QStringLiteral("ZEN 27Q (HDMI-1)"));
    EXPECT_EQ(d[2].name, QStringLiteral("ZEN 27Q (DP-2)"));
    EXPECT_FALSE(d[3].uuidFromEdid);
    EXPECT_EQ(d[3].name, QStringLiteral("LEFT"));
    EXPECT_EQ(d[3].uuid, X11Displays::uuidFromMonitor("LEFT", QRect(0, 0, 1920, 1200)));
    EXPECT_NE(d[3].uuid, X11Displays::uuidFromMonitor("RIGHT", QRect(0, 0, 1920, 1200)));
    EXPECT_EQ(d[3].uuid.version(), QUuid::Sha1);
    // The primary monitor is the main display; without one, the first.
    EXPECT_EQ((std::vector<bool>{d[0].isMain, d[1].isMain, d[2].isMain, d[3].isMain}),
              (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(X11Displays::fromMonitors({a, moved})[0].isMain);
    const QString text = WindowServer::uuidText(d[0].uuid);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(text).hasMatch()) << text.toStdString();
}

TEST(X11Screens, TwoMonitorsWithTheirFrames) {
    ZENSPAN_REQUIRE_X11();
    X11Screens screens(XtermHarness::connection());
    const QList<ScreenInfo> list = screens.screens();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].localizedName, QStringLiteral("LEFT"));
    EXPECT_EQ(list[1].localizedName, QStringLiteral("RIGHT"));
    // Bottom-left coordinates with the left monitor at the origin.
    EXPECT_EQ(list[0].frame, QRectF(0, 0, 1920, 1200));
    EXPECT_EQ(list[1].frame, QRectF(1920, 0, 1920, 1200));
    for (const ScreenInfo& s : list) {
        ASSERT_TRUE(s.displayNumber);
        EXPECT_TRUE(s.frame.contains(s.visibleFrame));
    }

    X11WindowServer server(XtermHarness::connection());
    const QList<DisplayID> ids = server.activeDisplays();
    ASSERT_EQ(ids, (QList<DisplayID>{*list[0].displayNumber, *list[1].displayNumber}));
    EXPECT_EQ(server.mainDisplayID(), ids[0]);
    EXPECT_EQ(server.displayBounds(ids[0]), QRectF(0, 0, 1920, 1200));
    EXPECT_EQ(server.displayBounds(ids[1]), QRectF(1920, 0, 1920, 1200));
    EXPECT_EQ(server.displayBounds(0xdead), QRectF());
    const auto u0 = server.displayUUID(ids[0]), u1 = server.displayUUID(ids[1]);
    ASSERT_TRUE(u0 && u1);
    EXPECT_NE(*u0, *u1);
    EXPECT_EQ(server.displayUUID(ids[0]), u0); // stable
    EXPECT_FALSE(server.displayUUID(0xdead));
}

// While a hold lives, the window server's display queries and the screen list answer from one
// reading of the monitors, even when a monitor goes meanwhile; once it ends, the next read sees
// the change at once.
TEST(X11Screens, DisplayQueriesUnderAHoldShareOneReadingAndReadAnewAfter) {
    ZENSPAN_REQUIRE_X11();
    X11Screens screens(XtermHarness::connection());
    X11WindowServer server(XtermHarness::connection());
    SystemDisplayService service(screens, server, qint32(::getpid()));
    const QList<DisplayID> ids = server.activeDisplays();
    if (ids.size() != 2 || screens.screens().size() != 2 || screens.screens()[1].localizedName != QStringLiteral("RIGHT"))
        GTEST_SKIP() << "needs the session's LEFT and RIGHT monitors";
    // RIGHT comes back whatever happens below.
    const auto restore = qScopeGuard([&] { testkit::restoreRightMonitor(XtermHarness::connection()); });
    {
        const ReadHold outer = server.holdDisplays();
        EXPECT_EQ(server.activeDisplays(), ids);
        ASSERT_TRUE(testkit::removeRightMonitor());
        {
            const ReadHold inner = server.holdDisplays();
            EXPECT_EQ(server.activeDisplays(), ids);
        }
        // The inner hold ending keeps the outer one's reading.
        EXPECT_EQ(server.activeDisplays(), ids);
        EXPECT_EQ(server.displayBounds(ids[1]), QRectF(1920, 0, 1920, 1200));
        EXPECT_TRUE(server.displayUUID(ids[1]));
        EXPECT_EQ(screens.screens().size(), 2);
        EXPECT_EQ(service.currentDisplays().size(), 2);
    }
    EXPECT_EQ(server.activeDisplays(), QList<DisplayID>{ids[0]});
    EXPECT_EQ(screens.screens().size(), 1);
    EXPECT_EQ(server.displayBounds(ids[1]), QRectF());
    const QList<DisplayInfo> one = service.currentDisplays();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].frame, QRectF(0, 0, 1920, 1200));

    ASSERT_TRUE(testkit::restoreRightMonitor(XtermHarness::connection()));
    // Each display service call reads anew: the monitor that came back is there at once.
    EXPECT_EQ(service.currentDisplays().size(), 2);
    EXPECT_EQ(server.activeDisplays(), ids);
}

TEST(X11Screens, ADockStrutCutsTheUsableFrameOfItsMonitorOnly) {
    ZENSPAN_REQUIRE_X11();
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it puts a dock in a bar of its own and lists it among no clients");
    X11Screens screens(XtermHarness::connection());
    QSignalSpy changed(&screens, &Screens::screenParametersChanged);
    const QList<ScreenInfo> before = screens.screens();
    ASSERT_EQ(before.size(), 2);

    struct Case {
        const char* name;
        QRect geometry;
        QList<quint32> partial;
        bool plainOnly;
        int monitor;     // the one that shrinks
        QRect expected;  // its usable area, top-left coordinates, from the full monitor
    };
    const Case cases[] = {
        {"bottom dock on the right monitor", QRect(1920, 1160, 1920, 40),
         strut(0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1920, 3839), false, 1, QRect(1920, 0, 1920, 1160)},
        {"left dock on the left monitor", QRect(0, 0, 64, 1200), strut(64, 0, 0, 0, 0, 1199), false, 0,
         QRect(64, 0, 1856, 1200)},
        // A plain strut spans its whole edge: both monitors lose the top rows.
        {"plain top strut", QRect(0, 0, 3840, 28), strut(0, 0, 28, 0), true, -1, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int changesBefore = changed.size();
        QList<ScreenInfo> now;
        {
            Dock dock(c.geometry, c.partial, c.plainOnly);
            ASSERT_TRUE(dock.client);
            ASSERT_TRUE(XtermHarness::waitUntil([&] {
                now = screens.screens();
                return now.size() == 2 && now != before;
            }));
            for (int i = 0; i < 2; ++i) {
                const QRect was = topLeft(before[i].visibleFrame);
                const QRect got = topLeft(now[i].visibleFrame);
                if (c.monitor == -1) {
                    EXPECT_EQ(got.top(), std::max(was.top(), 28));
                    EXPECT_EQ(got.bottom(), was.bottom());
                } else if (i == c.monitor) {
                    EXPECT_EQ(got, was.intersected(c.expected));
                } else {
                    EXPECT_EQ(got, was);
                }
                EXPECT_EQ(now[i].frame, before[i].frame);
            }
            // The screens tell that their parameters changed.
            EXPECT_TRUE(XtermHarness::waitUntil([&] { return changed.size() > changesBefore; }));
            // The dock is a window of a layer above the others.
            X11WindowServer server(XtermHarness::connection());
            const auto list = server.onScreenWindows().value_or(QList<WindowServerWindow>{});
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const WindowServerWindow& e) { return e.number == dock.id; });
            ASSERT_NE(it, list.end());
            EXPECT_EQ(it->layer, X11WindowServer::kDockLayer);
            EXPECT_EQ(it->bounds, QRectF(c.geometry));
            // The events of its coming are handed out before it goes, as for any dock that lives
            // longer than a turn of the event loop (Xfwm changes the work area before it lists
            // the dock: the listing reads the list's change before the screens are handed it).
            QTest::qWait(100);
        }
        // Gone with the dock, and told again.
        const int changesWithDock = changed.size();
        EXPECT_TRUE(XtermHarness::waitUntil([&] { return screens.screens() == before; }));
        EXPECT_TRUE(XtermHarness::waitUntil([&] { return changed.size() > changesWithDock; }));
    }
}
