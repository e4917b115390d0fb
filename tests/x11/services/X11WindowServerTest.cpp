#include "XtermHarness.h"

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11WindowServer.h"

#include <gtest/gtest.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {
std::optional<WindowServerWindow> entryOf(X11WindowServer& server, xcb_window_t window) {
    for (const WindowServerWindow& e : server.onScreenWindows().value_or(QList<WindowServerWindow>{}))
        if (e.number == window)
            return e;
    return std::nullopt;
}
} // namespace

TEST(X11WindowServer, OnScreenWindowsWithOwnerBoundsAndLayer) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("ws-a"), "40x8+1000+100");
    auto* b = xterms.start(XtermHarness::uniqueTitle("ws-b"), "40x8+1050+150");
    ASSERT_TRUE(a && b);
    X11WindowServer server(c);
    X11Accessibility ax(c);

    const auto e = entryOf(server, a->window);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ownerPid, a->pid);
    EXPECT_EQ(e->ownerName, QStringLiteral("xterm"));
    EXPECT_EQ(e->name, a->title);
    EXPECT_EQ(e->layer, 0);
    EXPECT_TRUE(e->isOnScreen);
    const AXElement w = X11Accessibility::windowElement(a->window);
    EXPECT_EQ(e->bounds, QRectF(*ax.pointAttribute(w, ax::Position), *ax.sizeAttribute(w, ax::Size)));

    // Front to back: b was mapped last, so it is in front of a.
    auto indexOf = [&](xcb_window_t id) {
        const auto list = server.onScreenWindows().value_or(QList<WindowServerWindow>{});
        for (int i = 0; i < list.size(); ++i)
            if (list[i].number == id)
                return i;
        return -1;
    };
    EXPECT_LT(indexOf(b->window), indexOf(a->window));

    // A tiling window manager keeps no window above the others and minimizes none.
    if (XtermHarness::windowsTile())
        return;

    // Kept above the others: a layer over 0.
    c->requestState(a->window, 1, c->atoms()._NET_WM_STATE_ABOVE);
    c->waitForWindowManager();
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return entryOf(server, a->window)->layer == X11WindowServer::kFloatingLayer; }));
    // (Icewm marks the state first and restacks a moment later.)
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return indexOf(a->window) < indexOf(b->window); }));
    // Icewm lists a window anew only at the next raise, not when it keeps it above: a stacking
    // list with it still under b (as such a window manager leaves it) does not move it back.
    std::vector<xcb_window_t> stale = c->clientListStacking();
    const auto at = [&](xcb_window_t w) { return std::find(stale.begin(), stale.end(), w); };
    ASSERT_TRUE(at(a->window) != stale.end() && at(b->window) != stale.end());
    if (at(a->window) > at(b->window))
        std::iter_swap(at(a->window), at(b->window));
    xcb_change_property(c->xcb(), XCB_PROP_MODE_REPLACE, c->root(), c->atoms()._NET_CLIENT_LIST_STACKING,
                        XCB_ATOM_WINDOW, 32, quint32(stale.size()), stale.data());
    c->flush();
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return c->clientListStacking() == stale; }));
    EXPECT_LT(indexOf(a->window), indexOf(b->window));

    // Minimized windows are not on screen.
    ASSERT_EQ(ax.setAttributeValue(X11Accessibility::windowElement(b->window), ax::Minimized, true), AXError::Success);
    EXPECT_FALSE(entryOf(server, b->window));
}
