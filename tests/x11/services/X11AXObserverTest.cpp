/*
 * Changes real X windows and checks which notifications an accessibility observer hands to its
 * callback. The fixture collects what arrives in one shared list, and the tests either wait for an
 * entry to appear or let time pass and check that the list has not grown. Changes are made from
 * outside the observed code, by xdotool, xprop or a second X client, as well as through the
 * accessibility object itself. An observer has to be registered for a notification and scheduled
 * on the main loop before the change is made.
 */
#include "XtermHarness.h"

#include "platform/x11/X11Accessibility.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {

// One callback invocation, kept with its element so that tests can tell which window it was about
// as well as what happened.
struct Received {
    AXElement element;
    QString name;
};

struct ObserverFixture : ::testing::Test {
    void SetUp() override {
        ZENSPAN_REQUIRE_X11();
        conn = XtermHarness::connection();
        ax = std::make_unique<X11Accessibility>(conn);
    }

    // Registers eight notifications on one element and returns the observer already scheduled. The
    // callback captures the fixture, so the observer must not outlive it; the tests hold it in a
    // local variable. The checks are EXPECT because gtest's ASSERT macros can't be used in a
    // function that returns a value.
    std::unique_ptr<AXObserver> observe(qint32 pid, const AXElement& on) {
        std::unique_ptr<AXObserver> o;
        EXPECT_EQ(ax->createObserver(pid, [this](const AXElement& e, const QString& n) { received.append({e, n}); }, &o),
                  AXError::Success);
        for (const QLatin1String n : {ax::WindowCreated, ax::WindowMoved, ax::WindowResized, ax::TitleChanged,
                                      ax::WindowMiniaturized, ax::WindowDeminiaturized, ax::FocusedWindowChanged,
                                      ax::UIElementDestroyed})
            EXPECT_EQ(o->addNotification(on, n), AXError::Success);
        o->scheduleOnMainLoop();
        return o;
    }

    // Searches everything received so far, not just what comes after the call. An earlier match
    // therefore satisfies it at once, and a test that waits for a repeat has to clear the list
    // first.
    bool got(const AXElement& e, const QString& name) {
        return XtermHarness::waitUntil([&] {
            return std::any_of(received.begin(), received.end(),
                               [&](const Received& r) { return r.element == e && r.name == name; });
        });
    }
    // Counts by name alone, whatever the element, so it also catches notifications about the wrong
    // window.
    int count(const QString& name) {
        return int(std::count_if(received.begin(), received.end(), [&](const Received& r) { return r.name == name; }));
    }

    X11Connection* conn = nullptr;
    std::unique_ptr<X11Accessibility> ax;
    XtermHarness xterms;
    QList<Received> received;
};

} // namespace

TEST_F(ObserverFixture, WindowChangesOfAnApplicationAreNotified) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("observe"), "40x8+700+300");
    auto* other = xterms.start(XtermHarness::uniqueTitle("observe-other"), "40x8+760+360");
    ASSERT_TRUE(a && other);
    // Registration is on the application element, yet the expected notifications carry the window
    // element, which is why the checks below compare against w.
    auto observer = observe(a->pid, ax->applicationElement(a->pid));
    const AXElement w = X11Accessibility::windowElement(a->window);
    const QString id = QString::number(a->window);

    // (A tiling window manager keeps the window in its tile, unminimized: nothing of that to tell
    // there.)
    const bool tiles = XtermHarness::windowsTile();
    if (!tiles) {
        XtermHarness::run("xdotool", {"windowmove", id, "720", "330"});
        EXPECT_TRUE(got(w, ax::WindowMoved));
        XtermHarness::run("xdotool", {"windowsize", id, "500", "300"});
        EXPECT_TRUE(got(w, ax::WindowResized));
    }
    XtermHarness::run("xdotool", {"set_window", "--name", a->title + "-new", id});
    EXPECT_TRUE(got(w, ax::TitleChanged));
    if (!tiles) {
        ASSERT_EQ(ax->setAttributeValue(w, ax::Minimized, true), AXError::Success);
        EXPECT_TRUE(got(w, ax::WindowMiniaturized));
        ASSERT_EQ(ax->setAttributeValue(w, ax::Minimized, false), AXError::Success);
        EXPECT_TRUE(got(w, ax::WindowDeminiaturized));
        EXPECT_TRUE(got(w, ax::FocusedWindowChanged));
    }

    // The other application's window is not this observer's business.
    const int movesBefore = count(ax::WindowMoved);
    XtermHarness::run("xdotool", {"windowmove", QString::number(other->window), "800", "400"});
    conn->roundTrip();
    // The predicate is never true, so the wait lasts for its whole timeout. Its result is ignored
    // because running out is the expected end.
    XtermHarness::waitUntil([] { return false; }, 300); // give a stray notification the chance to come
    EXPECT_EQ(count(ax::WindowMoved), movesBefore);
    for (const Received& r : received)
        EXPECT_EQ(r.element, w);

    // Unscheduled: nothing is delivered.
    observer->unscheduleFromMainLoop();
    // Taken after unscheduling, and compared by size, so a notification of any name would break
    // the check.
    const int total = received.size();
    XtermHarness::run("xdotool", {"windowmove", id, "640", "320"});
    XtermHarness::waitUntil([] { return false; }, 300);
    EXPECT_EQ(received.size(), total);
    // Scheduled again because the destruction of the window, checked last, has to be delivered.
    observer->scheduleOnMainLoop();

    const auto button = ax->elementAttribute(w, ax::CloseButton);
    ASSERT_TRUE(button);
    ASSERT_EQ(ax->performAction(*button, ax::Press), AXError::Success);
    EXPECT_TRUE(got(w, ax::UIElementDestroyed));
}

// The title is _NET_WM_NAME while the window has one, else WM_NAME: a change of the old name
// alone changes nothing then, and each of these steps is one change.
TEST_F(ObserverFixture, TheTitleFollowsTheNameThatCounts) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("names"), "40x8+700+300");
    ASSERT_TRUE(a);
    auto observer = observe(a->pid, ax->applicationElement(a->pid));
    const AXElement w = X11Accessibility::windowElement(a->window);
    const QString id = QString::number(a->window);
    auto xprop = [&](const QStringList& args) { XtermHarness::run("xprop", QStringList{"-id", id} + args); };
    // Lets pending notifications arrive, then returns the running total for the test, not the
    // number since the last call.
    auto titleChanges = [&] {
        conn->roundTrip();
        XtermHarness::waitUntil([] { return false; }, 300);
        return count(ax::TitleChanged);
    };
    xprop({"-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", a->title + "-net"});
    ASSERT_TRUE(got(w, ax::TitleChanged));
    EXPECT_EQ(ax->textAttribute(w, ax::Title), a->title + "-net");
    // Setting the first name may follow other title changes, so the total need not be 1. The steps
    // below count from whatever it is.
    const int before = titleChanges();

    // The steps build on each other and must keep their order: removing the net name shows "-old"
    // only because the step before wrote it. With a starting total of 1, the expected totals are
    // 1, 2, 2 and 3.
    const struct {
        const char* step;
        QStringList args;
        int changes;
        QString title;
    } steps[] = {
        {"old name under a net name", {"-f", "WM_NAME", "8s", "-set", "WM_NAME", a->title + "-old"}, 0, a->title + "-net"},
        {"net name removed", {"-remove", "_NET_WM_NAME"}, 1, a->title + "-old"},
        {"old name written again unchanged", {"-f", "WM_NAME", "8s", "-set", "WM_NAME", a->title + "-old"}, 0,
         a->title + "-old"},
        {"old name alone", {"-f", "WM_NAME", "8s", "-set", "WM_NAME", a->title + "-old2"}, 1, a->title + "-old2"},
    };
    int expected = before;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        xprop(s.args);
        expected += s.changes;
        // A step that should notify gets the longer default wait first. The settled count
        // afterwards then also catches a surplus notification, and for a step with no change it is
        // the only check.
        if (s.changes > 0)
            XtermHarness::waitUntil([&] { return count(ax::TitleChanged) >= expected; });
        EXPECT_EQ(titleChanges(), expected);
        EXPECT_EQ(ax->textAttribute(w, ax::Title), s.title);
    }
}

TEST_F(ObserverFixture, NewWindowsAndRegistrationRules) {
    // Windows of this process, made by a client of its own.
    std::unique_ptr<X11Connection> client = X11Connection::open();
    ASSERT_TRUE(client);
    const qint32 pid = ::getpid();
    auto observer = observe(pid, ax->applicationElement(pid));
    // The helper has already registered this name on the same element, so a second registration is
    // refused.
    EXPECT_EQ(observer->addNotification(ax->applicationElement(pid), ax::WindowMoved),
              AXError::NotificationAlreadyRegistered);
    EXPECT_EQ(observer->addNotification(ax->applicationElement(pid), QStringLiteral("AXMenuOpened")),
              AXError::NotificationUnsupported);
    // Taking back a name that was never registered reports that it is not registered.
    EXPECT_EQ(observer->removeNotification(ax->applicationElement(pid), QStringLiteral("AXValueChanged")),
              AXError::NotificationNotRegistered);

    xcb_connection_t* x = client->xcb();
    const xcb_window_t id = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, id, client->root(), 900, 700, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // A property of format 32 is read as 32-bit items, hence the copy into a quint32. It is set
    // before the window is mapped, so the window already names its process when it appears.
    const quint32 p = quint32(pid);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, client->atoms()._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &p);
    xcb_map_window(x, id);
    // xcb buffers requests, so without the flush the server might not see the window while the
    // test waits for it.
    client->flush();
    const AXElement w = X11Accessibility::windowElement(id);
    EXPECT_TRUE(got(w, ax::WindowCreated));

    // Destroying the observer ends its notifications.
    observer.reset();
    // The observer was registered for destroyed elements, so destroying the window would add an
    // entry if it were still being told.
    const int total = received.size();
    xcb_destroy_window(x, id);
    client->flush();
    client->roundTrip();
    XtermHarness::waitUntil([] { return false; }, 300);
    EXPECT_EQ(received.size(), total);
}

// Observers of several applications on one backing, and a registration on one window: each
// observer is told of its own changes only, one that is ended by another's callback is told
// nothing more, and a window's registration is told that window's registered notification alone.
TEST_F(ObserverFixture, ObserversSideBySideAndWindowRegistrations) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("side-a"), "40x8+700+300");
    auto* b = xterms.start(XtermHarness::uniqueTitle("side-b"), "40x8+760+360");
    ASSERT_TRUE(a && b);
    const AXElement wa = X11Accessibility::windowElement(a->window);
    const AXElement wb = X11Accessibility::windowElement(b->window);
    auto setTitle = [](const testkit::Xterm* x, const QString& title) {
        XtermHarness::run("xprop", {"-id", QString::number(x->window), "-f", "_NET_WM_NAME", "8u", "-set",
                                    "_NET_WM_NAME", title});
    };

    // b's observer is made first: it looks first after a run that concerns both.
    QList<Received> toA;
    std::unique_ptr<AXObserver> observerA, observerB;
    // Empty at first, so b's callback only records; it is filled later to end the other observer
    // from inside that callback.
    std::function<void()> onB;
    ASSERT_EQ(ax->createObserver(b->pid,
                                 [&](const AXElement& e, const QString& n) {
                                     received.append({e, n});
                                     if (onB)
                                         onB();
                                 },
                                 &observerB),
              AXError::Success);
    for (const QLatin1String n : {ax::WindowMoved, ax::TitleChanged})
        ASSERT_EQ(observerB->addNotification(ax->applicationElement(b->pid), n), AXError::Success);
    observerB->scheduleOnMainLoop();
    ASSERT_EQ(ax->createObserver(a->pid, [&](const AXElement& e, const QString& n) { toA.append({e, n}); }, &observerA),
              AXError::Success);
    // Registered on the window and for the title only, whereas b's observer is registered on its
    // application for two names.
    ASSERT_EQ(observerA->addNotification(wa, ax::TitleChanged), AXError::Success);
    EXPECT_EQ(observerA->addNotification(wa, ax::TitleChanged), AXError::NotificationAlreadyRegistered);
    observerA->scheduleOnMainLoop();

    setTitle(a, a->title + "-1");
    setTitle(b, b->title + "-1");
    XtermHarness::run("xdotool", {"windowmove", QString::number(a->window), "720", "330"});
    ASSERT_TRUE(got(wb, ax::TitleChanged));
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return !toA.isEmpty(); }));
    conn->roundTrip();
    XtermHarness::waitUntil([] { return false; }, 300); // the move, were it told
    // Exactly one entry: the title change is told once, and the move of the same window is left
    // out because it was not registered.
    ASSERT_EQ(toA.size(), 1);
    EXPECT_EQ(toA[0].element, wa);
    EXPECT_EQ(toA[0].name, QString(ax::TitleChanged));
    for (const Received& r : received)
        EXPECT_EQ(r.element, wb);

    // Ended by b's callback, before a's change of the same run (or of a later one) is looked at.
    received.clear();
    toA.clear();
    // If b's callback runs more than once, the later resets act on an empty pointer and do
    // nothing.
    onB = [&] { observerA.reset(); };
    setTitle(b, b->title + "-2");
    setTitle(a, a->title + "-2");
    // The list was cleared above, as otherwise the entry from the "-1" title would satisfy this
    // wait immediately.
    ASSERT_TRUE(got(wb, ax::TitleChanged));
    conn->roundTrip();
    XtermHarness::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(observerA);
    EXPECT_TRUE(toA.isEmpty());

    // A registration taken back is told no more; the observer goes on with the others.
    EXPECT_EQ(observerB->removeNotification(ax->applicationElement(b->pid), ax::TitleChanged), AXError::Success);
    EXPECT_EQ(observerB->removeNotification(ax->applicationElement(b->pid), ax::TitleChanged),
              AXError::NotificationNotRegistered);
    received.clear();
    setTitle(b, b->title + "-3");
    XtermHarness::run("xdotool", {"windowmove", QString::number(b->window), "780", "380"});
    if (!XtermHarness::windowsTile()) { // (which keeps it in its tile)
        // The move arriving shows that the observer still delivers, so the zero title count below
        // is not just the silence of a stopped observer.
        EXPECT_TRUE(got(wb, ax::WindowMoved));
    }
    conn->roundTrip();
    XtermHarness::waitUntil([] { return false; }, 300);
    EXPECT_EQ(count(ax::TitleChanged), 0);
}
