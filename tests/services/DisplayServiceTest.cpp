/*
 * Checks how the space left for windows on each display is worked out, and how displays seen
 * connected together are remembered. The first tests call usableFrame directly with rectangles.
 * The fixture then runs currentDisplays on a fake screen list, whose y axis points up from the
 * bottom, and a fake window server, whose y axis points down from the top, so the service has to
 * convert, sort and cut. The last test writes a record file with one DisplaysSeenTogether object
 * and reads it with a second one.
 */
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "services/DisplaysSeenTogether.h"
#include "services/SystemDisplayService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

const QRectF kDisplay(0, 0, 1920, 1080);
const QRectF kVisible(0, 25, 1920, 1055); // below a 25-point menu bar

// QRectF's own == tolerates small rounding differences, while these tests are about single points,
// so exactlyEqual is used.
bool same(const QRectF& a, const QRectF& b) {
    return exactlyEqual(a, b);
}

std::string text(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(UsableFrameTest, CutsEdgeBarsAndIgnoresTheRest) {
    struct Case {
        const char* name;
        QList<QRectF> overlays;
        QRectF expected;
    };
    // A cut leaves one point of space next to the bar. The left bar ends at 60, so the frame
    // starts at 61 and is 1920 - 61 = 1859 wide. The bottom bar starts at 1040, so the frame ends
    // at 1039 and is 1039 - 25 = 1014 high. The limits are inclusive: 2 points from the edge still
    // counts and 3 does not, and a side bar may be a quarter of the width (480) but not 480.5.
    const QList<Case> cases{
        {"left bar", {QRectF(0, 25, 60, 1055)}, QRectF(61, 25, 1859, 1055)},
        {"top bar", {QRectF(0, 25, 1920, 30)}, QRectF(0, 56, 1920, 1024)},
        {"bottom bar", {QRectF(0, 1040, 1920, 40)}, QRectF(0, 25, 1920, 1014)},
        {"square in the middle", {QRectF(800, 400, 300, 300)}, kVisible},
        {"right bar", {QRectF(1860, 0, 60, 1080)}, QRectF(0, 25, 1859, 1055)},
        {"left bar 2 points in", {QRectF(2, 25, 60, 1055)}, QRectF(63, 25, 1857, 1055)},
        {"left bar 3 points in", {QRectF(3, 25, 60, 1055)}, kVisible},
        {"exactly half high and a quarter wide is a bar", {QRectF(0, 0, 480, 540)}, QRectF(481, 25, 1439, 1055)},
        {"a little wider than a quarter is not", {QRectF(0, 0, 480.5, 540)}, kVisible},
        {"top bar 2 points below the visible top", {QRectF(0, 27, 1920, 30)}, QRectF(0, 58, 1920, 1022)},
        {"bar floating mid-screen", {QRectF(0, 500, 1920, 30)}, kVisible},
        {"bar on another display", {QRectF(1920, 0, 60, 1080)}, kVisible},
        {"bar on the neighbour touching this edge", {QRectF(-60, 0, 60, 1080)}, kVisible},
        {"bar partly off the display is cut to it", {QRectF(-30, 25, 90, 1055)}, QRectF(61, 25, 1859, 1055)},
        {"sides only move inwards", {QRectF(0, 0, 10, 1080), QRectF(0, 0, 60, 1080), QRectF(0, 0, 30, 1080)},
         QRectF(61, 25, 1859, 1055)},
        {"left, top and bottom together",
         {QRectF(0, 25, 60, 1055), QRectF(0, 25, 1920, 30), QRectF(0, 1040, 1920, 40)},
         QRectF(61, 56, 1859, 983)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The visible frame is what gets cut, and the display frame is passed beside it. A bar at
        // y = 27 is 27 points from the display's top but only 2 from the visible top, and it still
        // counts.
        const QRectF r = SystemDisplayService::usableFrame(kVisible, kDisplay, c.overlays);
        EXPECT_TRUE(same(r, c.expected)) << text(r) << " expected " << text(c.expected);
    }
}

TEST(UsableFrameTest, ACutThatWouldLeaveNothingIsSkippedAndTheOthersStay) {
    const QRectF display(0, 0, 100, 100);
    const QRectF visible(0, 0, 100, 20);
    // The left bar moves the left edge to 11 and the right bar moves the right edge to 89, which
    // leaves 78 points. The top bar would move the top to 26, below the visible bottom at 20, so
    // that cut alone is dropped. It does not stop the right bar after it from counting.
    const QList<QRectF> overlays{QRectF(0, 0, 10, 100), QRectF(0, 0, 100, 25), QRectF(90, 0, 10, 100)};
    const QRectF r = SystemDisplayService::usableFrame(visible, display, overlays);
    EXPECT_TRUE(same(r, QRectF(11, 0, 78, 20))) << text(r);
}

class DisplayServiceTest : public testing::Test {
protected:
    FakeScreens screens;
    FakeWindowServer server;
    // Declared after both fakes because it is built from them; members are created in this order
    // and destroyed in reverse. 42 stands for this application's own process id, which the bar
    // test uses again.
    SystemDisplayService service{screens, server, 42};

    static constexpr double H = 1080; // height of the primary screen
    const QUuid uuid1{QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")};

    // The side display is listed first, so a result that starts with the main display cannot come
    // from the list order.
    void twoDisplays() {
        // Display 1 is the primary (at 0, 0); display 2 stands to its right, 80 points lower.
        screens.setScreens({
            FakeScreens::fromTopLeft(2, QStringLiteral("Side"), QRectF(1920, 80, 1280, 800), QRectF(1920, 80, 1280, 800), H),
            FakeScreens::fromTopLeft(1, QStringLiteral("Built-in"), QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), H),
        });
        server.addDisplay(1, QRectF(0, 0, 1920, 1080), uuid1);
        // No UUID is given here, so this display's reference is expected to have none.
        server.addDisplay(2, QRectF(1920, 80, 1280, 800));
        server.setMainDisplay(1);
    }
};

TEST_F(DisplayServiceTest, MainDisplayFirstWithConvertedVisibleFrames) {
    twoDisplays();
    const QList<DisplayInfo> displays = service.currentDisplays();
    ASSERT_EQ(displays.size(), 2);

    DisplayInfo main;
    // The UUID is expected in upper case without braces, although uuid1 is written in lower case
    // with them.
    main.ref = DisplayRef{QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), QStringLiteral("Built-in"), 1920, 1080};
    main.frame = QRectF(0, 0, 1920, 1080);
    main.visibleFrame = QRectF(0, 25, 1920, 1055);
    main.isMain = true;
    EXPECT_EQ(displays[0], main);

    DisplayInfo side;
    side.ref = DisplayRef{std::nullopt, QStringLiteral("Side"), 1280, 800};
    side.frame = QRectF(1920, 80, 1280, 800);
    side.visibleFrame = QRectF(1920, 80, 1280, 800);
    EXPECT_EQ(displays[1], side);
}

TEST_F(DisplayServiceTest, ConversionUsesTheScreenAtTheOriginAndSkipsScreensWithoutNumber) {
    // The first listed screen is not at (0, 0): its height must not be used.
    ScreenInfo side{2, QStringLiteral("Side"), QRectF(1920, 200, 1280, 800), QRectF(1920, 200, 1280, 780)};
    ScreenInfo primary{1, QStringLiteral("Built-in"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1055)};
    // It has no display number to look up in the window server, so it must not appear in the
    // result.
    ScreenInfo mirror{std::nullopt, QStringLiteral("Mirror"), QRectF(-800, 0, 800, 600), QRectF(-800, 0, 800, 600)};
    screens.setScreens({side, mirror, primary});
    server.addDisplay(1, QRectF(0, 0, 1920, 1080));
    server.addDisplay(2, QRectF(1920, 80, 1280, 800));
    // The main display is not the one at the origin here, which keeps two rules apart: the main
    // flag decides the order, the screen at the origin decides the conversion.
    server.setMainDisplay(2);

    const QList<DisplayInfo> displays = service.currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].ref.name, QStringLiteral("Side")); // the main display comes first
    EXPECT_TRUE(displays[0].isMain);
    // The y axis is flipped with the height of the screen at (0, 0): 1080 - (200 + 780) = 100 for
    // the side display, and 1080 - 1055 = 25 for the built-in one.
    EXPECT_TRUE(same(displays[0].visibleFrame, QRectF(1920, 100, 1280, 780))) << text(displays[0].visibleFrame);
    EXPECT_TRUE(same(displays[1].visibleFrame, QRectF(0, 25, 1920, 1055))) << text(displays[1].visibleFrame);

    // With no screen at the origin the first screen's height is used.
    screens.setScreens({side});
    // Now the side screen's own height is used: 800 - (200 + 780) = -180.
    EXPECT_TRUE(same(service.currentDisplays().at(0).visibleFrame, QRectF(1920, -180, 1280, 780)));
}

TEST_F(DisplayServiceTest, OnlyOtherToolsBarsCutUsableFrames) {
    twoDisplays();
    // Layer, owner name and process id are optional so that a window can lack any one of them, as
    // some of the windows below do.
    auto bar = [](std::optional<int> layer, std::optional<QString> owner, std::optional<qint32> pid, QRectF bounds) {
        WindowServerWindow w;
        w.layer = layer;
        w.ownerName = owner;
        w.ownerPid = pid;
        w.bounds = bounds;
        return w;
    };
    // A window with this rectangle would move the main display's left edge to 61 if it counted, so
    // one unchanged frame at the end covers all the windows that use it.
    const QRectF leftOfMain(0, 25, 60, 1055);
    server.addWindow(bar(3, QStringLiteral("Dock"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("Control Center"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("Control Centre"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("Window Server"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("SystemUIServer"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("Notification Center"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("NotificationCenter"), 7, leftOfMain));
    server.addWindow(bar(3, QStringLiteral("Zenspan"), 42, QRectF(0, 0, 1920, 1080))); // this application
    server.addWindow(bar(0, QStringLiteral("Editor"), 8, leftOfMain));                  // an ordinary window
    // A window with no layer or no owner name is left out. A missing process id does not exclude a
    // window, as the side bar on the second display shows.
    server.addWindow(bar(std::nullopt, QStringLiteral("Editor"), 8, leftOfMain));
    server.addWindow(bar(3, std::nullopt, 9, leftOfMain));
    WindowServerWindow noBounds = bar(3, QStringLiteral("Panel"), 9, {});
    noBounds.bounds.reset();
    server.addWindow(noBounds);
    server.addWindow(bar(3, QStringLiteral("Wallpaper"), 9, leftOfMain), /*desktopElement=*/true);
    // A side bar of another tool on the second display, without an owner process id.
    server.addWindow(bar(2, QStringLiteral("Sidebar"), std::nullopt, QRectF(1920, 80, 200, 800)));

    const QList<DisplayInfo> displays = service.currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_TRUE(same(displays[0].visibleFrame, QRectF(0, 25, 1920, 1055))) << text(displays[0].visibleFrame);
    // The bar covers x from 1920 to 2120, so the frame starts at 2121 and is 3200 - 2121 = 1079
    // wide. The bar on this display leaves the main one alone.
    EXPECT_TRUE(same(displays[1].visibleFrame, QRectF(2121, 80, 1079, 800))) << text(displays[1].visibleFrame);

    // Without a window list there is nothing to cut.
    server.setListReadable(false);
    EXPECT_TRUE(same(service.currentDisplays().at(1).visibleFrame, QRectF(1920, 80, 1280, 800)));
}

TEST_F(DisplayServiceTest, NoScreensGiveNoDisplays) {
    // The list of displays comes from the screens, so a display known to the window server alone
    // is not reported.
    server.addDisplay(1, QRectF(0, 0, 1920, 1080));
    EXPECT_TRUE(service.currentDisplays().isEmpty());
}

} // namespace

namespace {

// Fills the reference only, which is the part the record of displays works with; the frames stay
// empty.
DisplayInfo connected(const QString& uuid, const QString& name) {
    DisplayInfo d;
    d.ref = DisplayRef{uuid, name, 1920, 1200};
    return d;
}

// Displays connected together are kept as known apart, across a restart (the record file), and
// a display alone learns nothing new; damaged or oversized records are read as far as they go.
TEST(DisplaysSeenTogetherTest, DisplaysConnectedTogetherStayKnownApartAcrossARestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("displays-seen.json"));
    {
        // The inner block destroys this object before the second one is made, so what the second
        // knows can come from the file alone.
        DisplaysSeenTogether seen(path);
        QList<DisplayInfo> alone{connected(QStringLiteral("L"), QStringLiteral("LEFT"))};
        seen.note(alone);
        EXPECT_TRUE(alone.first().seenWith.isEmpty());
        QList<DisplayInfo> both{connected(QStringLiteral("L"), QStringLiteral("LEFT")),
                                connected(QStringLiteral("R"), QStringLiteral("RIGHT"))};
        // note() records the set and fills seenWith in the list it is given. Each display gets the
        // other one, not itself.
        seen.note(both);
        EXPECT_EQ(both[0].seenWith, QList<DisplayRef>{both[1].ref});
        EXPECT_EQ(both[1].seenWith, QList<DisplayRef>{both[0].ref});
    }
    DisplaysSeenTogether restarted(path);
    QList<DisplayInfo> leftAlone{connected(QStringLiteral("L"), QStringLiteral("LEFT"))};
    restarted.note(leftAlone);
    // The size is asserted first because first() on the next line needs an element.
    ASSERT_EQ(leftAlone.first().seenWith.size(), 1);
    EXPECT_EQ(leftAlone.first().seenWith.first().name, QStringLiteral("RIGHT"));
    QList<DisplayInfo> stranger{connected(QStringLiteral("N"), QStringLiteral("NEW"))};
    // The record knows L and R, but this display was never connected with either, so nothing is
    // filled in.
    restarted.note(stranger);
    EXPECT_TRUE(stranger.first().seenWith.isEmpty());

    EXPECT_TRUE(DisplaysSeenTogether::decode("{not json").isEmpty());
    // Of the three entries, the first has a single display and the second is not a list, so both
    // are dropped. The third loses B, whose width is text, and keeps A and C. That leaves one set
    // of two displays.
    const QByteArray oneGood = R"([[{"name":"A","width":1,"height":1}], 7,
        [{"name":"A","width":1,"height":1},{"name":"B","width":"x"},{"name":"C","width":2,"height":2}]])";
    const auto sets = DisplaysSeenTogether::decode(oneGood);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.first().size(), 2);
}

} // namespace
