// A new workspace captured from real windows through the application's own services over the
// X11 backings, saved into a store file and read back from disk.
#include "XtermWindows.h"
#include "capture/QtPrinters.h"

#include "capture/CaptureCoordinator.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowServer.h"
#include "services/AXWindowService.h"
#include "services/SystemDisplayService.h"
#include "services/SystemLaunchService.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace zenspan;
using zenspan::x11test::XtermWindows;

namespace {

// Shared between the test and the coroutine, so a draft that finishes after the test stopped
// waiting still writes into a living object.
struct DraftResult {
    std::optional<CaptureDraft> draft;
};

// The pointers are taken by value because a coroutine keeps copies of its parameters while it is
// suspended; references could dangle. The caller drops the returned task, and the coroutine still
// runs to its end.
QCoro::Task<void> makeDraft(std::shared_ptr<CaptureCoordinator> coordinator, std::shared_ptr<DraftResult> into) {
    into->draft = co_await coordinator->makeDraft({});
}

} // namespace

TEST(X11CaptureToStore, ThreeXtermsOnTwoMonitorsBecomeAWorkspaceOnDisk) {
    if (!XtermWindows::available())
        GTEST_SKIP() << "needs an X server with a window manager, xterm and xdotool (scripts/test)";
    X11Connection* connection = X11Connection::shared();
    ASSERT_TRUE(connection);

    struct Placed {
        QString stem;
        QString geometry;
        QPointF topLeft;
        QString display;
    };
    // The order matters: windows start in this order, so the last one ends up in front. The x
    // positions 2100 and 2600 lie beyond 1920, where the right monitor begins.
    const Placed placed[] = {
        {QStringLiteral("left"), QStringLiteral("60x12+100+200"), QPointF(100, 200), QStringLiteral("LEFT")},
        {QStringLiteral("right-a"), QStringLiteral("60x12+2100+300"), QPointF(2100, 300), QStringLiteral("RIGHT")},
        {QStringLiteral("right-b"), QStringLiteral("50x10+2600+700"), QPointF(2600, 700), QStringLiteral("RIGHT")},
    };
    XtermWindows xterms;
    // Titles and window ids keep the order of the table, so one index serves all three.
    QStringList titles;
    QList<xcb_window_t> ids;
    for (const Placed& p : placed) {
        const auto* x = xterms.start(p.stem, p.geometry);
        ASSERT_TRUE(x) << p.stem.toStdString();
        titles.append(x->title);
        ids.append(x->window);
    }
    // A tiling window manager puts each window in a tile of its own, wherever it asked to be:
    // the capture records where the windows are.
    const bool tiles = testkit::windowManagerTiles(*connection);

    // The application's services over the X11 backings, wired as the application wires them.
    LinuxPlatformWorkspace desktop(connection);
    // The lambda refers to desktop, and both backings below use it. Desktop is declared first and
    // so destroyed last.
    const X11WindowOwners owners = [&](std::span<const X11ClientWindow> w) { return desktop.applicationPids(w); };
    X11Accessibility ax(connection, owners);
    X11WindowServer server(connection);
    server.setWindowOwners(owners);
    X11Screens screens(connection);
    auto windows = std::make_shared<AXWindowService>(ax, desktop, server, SystemClock::shared());
    auto displays = std::make_shared<SystemDisplayService>(screens, server, qint32(::getpid()));
    auto launch = std::make_shared<SystemLaunchService>(desktop);
    auto coordinator = std::make_shared<CaptureCoordinator>(windows, displays, launch, true,
                                                            QList<std::shared_ptr<AppStateProvider>>{},
                                                            [] { return QSet<SystemShortcut>{}; });

    // The draft, once the desktop lists all three windows.
    CaptureDraft draft;
    // A draft made too early may lack a window, so a new one is made until all three titles are in
    // it. Each draft gets up to 5 seconds, and one that does not arrive counts as a failed try.
    ASSERT_TRUE(XtermWindows::waitUntil([&] {
        auto result = std::make_shared<DraftResult>();
        makeDraft(coordinator, result);
        XtermWindows::waitUntil([&] { return result->draft.has_value(); }, 5000);
        if (!result->draft)
            return false;
        draft = *result->draft;
        int found = 0;
        // A match adds 1, so other windows on the desktop do not count.
        for (const CaptureCandidate& c : draft.candidates)
            found += titles.contains(c.title);
        return found == 3;
    }, 10000));
    // Only the three windows of this test go in.
    for (CaptureCandidate& c : draft.candidates)
        c.isIncluded = titles.contains(c.title);
    draft.name = QStringLiteral("Three xterms");

    const QList<DisplayInfo> connected = displays->currentDisplays();
    // An unknown name gives an empty rectangle. The two assertions below rule that out before the
    // frames are used as divisors.
    auto visibleFrameOf = [&](const QString& name) {
        for (const DisplayInfo& d : connected)
            if (d.ref.name == name)
                return d.visibleFrame;
        return QRectF();
    };
    ASSERT_FALSE(visibleFrameOf(QStringLiteral("LEFT")).isEmpty());
    ASSERT_FALSE(visibleFrameOf(QStringLiteral("RIGHT")).isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store/default.store"));
    QUuid id;
    {
        // The container lives only in this block, so the store is closed before it is opened again
        // and the checks read the file, not objects left in memory.
        auto opened = ModelContainer::open(path);
        ASSERT_TRUE(opened.ok());
        std::unique_ptr<ModelContainer> container = std::move(opened.value());
        SqliteSnapshotStore store(*container->mainContext());
        const CaptureResult<Workspace*> saved = coordinator->save(draft, store, SystemClock::shared().now());
        ASSERT_TRUE(saved.ok()) << saved.failure().localizedDescription().toStdString();
        // The workspace belongs to the container and goes with it; only its id is kept to find it
        // again.
        id = (*saved)->id();
    }
    // Objects left to deleteLater wait for an event loop, and none is running here, so their
    // deletion is carried out by hand before the file is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto reopened = ModelContainer::open(path);
    ASSERT_TRUE(reopened.ok());
    std::unique_ptr<ModelContainer> container = std::move(reopened.value());
    Workspace* workspace = container->mainContext()->workspace(id);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->name(), QStringLiteral("Three xterms"));
    const QList<WindowEntry*> entries = workspace->windowsInOrder();
    ASSERT_EQ(entries.size(), 3);
    // Front to back: the last one started is in front.
    EXPECT_EQ(entries[0]->title(), titles[2]);
    EXPECT_EQ(entries[1]->title(), titles[1]);
    EXPECT_EQ(entries[2]->title(), titles[0]);
    for (int i = 0; i < 3; ++i) {
        // Entries run from front to back and the table in starting order, so entry 0 is compared
        // with row 2. This is a copy, and the tiling branch can change it without touching the
        // table.
        Placed p = placed[2 - i];
        if (tiles) {
            p.topLeft = connection->readWindow(ids[2 - i]).frame.topLeft();
            // The position is now the real one, so the expected monitor follows from it: left of
            // 1920 is LEFT.
            p.display = p.topLeft.x() < 1920 ? QStringLiteral("LEFT") : QStringLiteral("RIGHT");
        }
        const WindowEntry* e = entries[i];
        SCOPED_TRACE(e->title().toStdString());
        EXPECT_EQ(e->order(), i);
        EXPECT_EQ(e->displayName(), p.display);
        EXPECT_TRUE(e->displayUUID().has_value());
        const QRectF visible = visibleFrameOf(p.display);
        // The stored size is that of the whole display, while the fractions below are of its
        // visible frame, which a panel could make smaller.
        EXPECT_EQ(e->displayWidth(), 1920);
        EXPECT_EQ(e->displayHeight(), 1200);
        // For right-a, with a visible frame from x = 1920 that is 1920 wide, (2100 - 1920) / 1920
        // = 0.09375. Without subtracting the display's origin it would be above 1. The tolerance
        // only covers floating-point rounding.
        EXPECT_NEAR(e->unitX(), (p.topLeft.x() - visible.x()) / visible.width(), 1e-9);
        EXPECT_NEAR(e->unitY(), (p.topLeft.y() - visible.y()) / visible.height(), 1e-9);
        EXPECT_GT(e->unitWidth(), 0.1);
        // The right edge has to stay inside the display it was saved for.
        EXPECT_LT(e->unitX() + e->unitWidth(), 1.0);
        EXPECT_GT(e->unitHeight(), 0.05);
    }
    EXPECT_EQ(workspace->launchProfiles().size(), 1); // one application: xterm
    // Saving the draft records the first snapshot by itself; the test never asks for one.
    EXPECT_EQ(workspace->snapshots().size(), 1);
}
