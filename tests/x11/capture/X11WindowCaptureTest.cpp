// Window pictures on a real X server (scripts/test starts one with openbox): pictures of
// uncovered, covered and minimized xterms, and the pictures Auto Save's refresh takes through
// the window server on a pool thread.
#include "XtermWindows.h"
#include "capture/QtPrinters.h"

#include "workspace/ThumbnailMatching.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11WindowCapture.h"
#include "platform/x11/X11WindowServer.h"
#include "support/Clock.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;
using zenspan::x11test::XtermWindows;

namespace {

// Share of the pixels in the middle half of `image` whose colour is mostly `channel`
// (0 red, 2 blue).
double shareOf(const QImage& image, int channel) {
    int hits = 0, total = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            const QRgb p = image.pixel(x, y);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            const int others = channel == 0 ? std::max(c[1], c[2]) : std::max(c[0], c[1]);
            hits += c[channel] > 150 && others < 100;
            ++total;
        }
    }
    return total ? double(hits) / total : 0;
}

// A picture that is not one flat colour.
bool isNotBlank(const QImage& image) {
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Whether a compositing manager owns the screen's _NET_WM_CM_S0 selection.
bool compositingManagerRuns() {
    X11Connection* c = X11Connection::shared();
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c->xcb(), xcb_intern_atom(c->xcb(), 0, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c->xcb(), xcb_get_selection_owner(c->xcb(), atom->atom), nullptr);
    const bool runs = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return runs;
}

struct Collected {
    QList<ThumbnailMatching::Picture> pictures;
    bool done = false;
};

// Shared with the test, so that a capture still running when the test gives up writes into
// memory that is still there.
QCoro::Task<void> collectPictures(QSet<QString> bundleIDs, ThumbnailMatching::Platform platform,
                                  std::shared_ptr<Collected> into) {
    into->pictures = co_await ThumbnailMatching::captureThumbnails(std::move(bundleIDs), platform);
    into->done = true;
}

class X11WindowCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XtermWindows::available())
            GTEST_SKIP() << "needs an X server with a window manager, xterm and xdotool (scripts/test)";
    }

    X11WindowCapture capture{SystemClock::shared()};
    XtermWindows xterms;
};

} // namespace

TEST_F(X11WindowCaptureTest, AnUncoveredWindowIsReadFromTheScreen) {
    const auto red = xterms.start(QStringLiteral("uncovered"), QStringLiteral("70x16+3300+880"), QStringLiteral("red"));
    ASSERT_TRUE(red);
    QImage picture;
    ASSERT_TRUE(XtermWindows::waitUntil([&] {
        picture = capture.capture(red->window, QSize(320, 200));
        return !picture.isNull();
    }));
    // (Under a compositing manager, as Mutter, the window's own pixmap.)
    EXPECT_EQ(capture.lastPath(),
              compositingManagerRuns() ? X11WindowCapture::Path::composite : X11WindowCapture::Path::screen);
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_TRUE(isNotBlank(picture));
    EXPECT_GT(shareOf(picture, 0), 0.5);
}

TEST_F(X11WindowCaptureTest, ACoveredWindowIsReadOffScreenAndShowsItselfNotWhatCoversIt) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it puts each window in a tile of its own, where none covers another");
    const auto red = xterms.start(QStringLiteral("below"), QStringLiteral("70x16+300+300"), QStringLiteral("red"));
    ASSERT_TRUE(red);
    const auto blue = xterms.start(QStringLiteral("above"), QStringLiteral("70x16+300+300"), QStringLiteral("blue"));
    ASSERT_TRUE(blue);
    // The blue one is on top: what the screen shows there is blue.
    QImage top;
    ASSERT_TRUE(XtermWindows::waitUntil([&] {
        top = capture.grab(blue->window);
        return !top.isNull() && shareOf(top, 2) > 0.5;
    }));

    const QImage picture = capture.capture(red->window, QSize(320, 200));
    EXPECT_EQ(capture.lastPath(), X11WindowCapture::Path::composite);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(isNotBlank(picture));
    EXPECT_GT(shareOf(picture, 0), 0.5);
    EXPECT_LT(shareOf(picture, 2), 0.05);

    // The covering window is still shown on top afterwards, and the covered one still maps.
    EXPECT_GT(shareOf(capture.grab(blue->window), 2), 0.5);
}

TEST_F(X11WindowCaptureTest, AMinimizedOrVanishedWindowHasNoPicture) {
    const auto red = xterms.start(QStringLiteral("minimized"), QStringLiteral("40x8+500+500"), QStringLiteral("red"));
    ASSERT_TRUE(red);
    ASSERT_TRUE(XtermWindows::waitUntil([&] { return !capture.grab(red->window).isNull(); }));
    // (A tiling window manager minimizes no window.)
    X11Connection* connection = X11Connection::shared();
    if (!testkit::windowManagerTiles(*connection)) {
        XtermWindows::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(red->window)});
        EXPECT_TRUE(XtermWindows::waitUntil([&] { return capture.grab(red->window).isNull(); }));
    }
    EXPECT_TRUE(capture.grab(0x7ffffff0).isNull());
    EXPECT_TRUE(capture.capture(red->window, QSize()).isNull());

    // A compositing window manager (Mutter) keeps a minimized window mapped and does not draw
    // it: its state says minimized all the same.
    const auto kept = xterms.start(QStringLiteral("kept"), QStringLiteral("40x8+600+500"), QStringLiteral("red"));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(XtermWindows::waitUntil([&] { return !capture.grab(kept->window).isNull(); }));
    X11Connection* c = X11Connection::shared();
    const xcb_atom_t wmState = c->atoms().WM_STATE;
    const auto setState = [&](quint32 state) {
        const quint32 value[2] = {state, XCB_WINDOW_NONE};
        xcb_change_property(c->xcb(), XCB_PROP_MODE_REPLACE, xcb_window_t(kept->window), wmState, wmState, 32, 2, value);
        xcb_flush(c->xcb());
    };
    setState(3); // IconicState
    EXPECT_TRUE(XtermWindows::waitUntil([&] { return capture.grab(kept->window).isNull(); }));
    setState(1); // NormalState
    EXPECT_TRUE(XtermWindows::waitUntil([&] { return !capture.grab(kept->window).isNull(); }));
}

TEST_F(X11WindowCaptureTest, PicturesOfAnApplicationsWindowsAreTakenOffTheGuiThread) {
    X11Connection* connection = X11Connection::shared();
    ASSERT_TRUE(connection);
    const auto red = xterms.start(QStringLiteral("pool-red"), QStringLiteral("60x14+2900+120"), QStringLiteral("red"));
    const auto blue = xterms.start(QStringLiteral("pool-blue"), QStringLiteral("60x14+2960+160"), QStringLiteral("blue"));
    ASSERT_TRUE(red && blue);

    auto shared = std::make_shared<X11WindowCapture>(SystemClock::shared());
    X11WindowServer server(connection, X11WindowCapture::function(shared));
    LinuxPlatformWorkspace desktop(connection);
    QString xterm;
    ASSERT_TRUE(XtermWindows::waitUntil([&] {
        const auto app = desktop.runningApplication(red->pid);
        xterm = app ? app->bundleIdentifier : QString();
        return !xterm.isEmpty();
    }));

    ThumbnailMatching::Platform platform{&server, &desktop, true};
    QList<ThumbnailMatching::Picture> pictures;
    ASSERT_TRUE(XtermWindows::waitUntil([&] {
        auto collected = std::make_shared<Collected>();
        collectPictures({xterm}, platform, collected);
        XtermWindows::waitUntil([&] { return collected->done; }, 10000);
        pictures = collected->pictures;
        int ours = 0;
        for (const auto& p : pictures)
            ours += p.first.id == qint64(red->window) || p.first.id == qint64(blue->window);
        return ours == 2;
    }, 15000));

    for (const auto& [shot, jpeg] : pictures) {
        if (shot.id != qint64(red->window))
            continue;
        EXPECT_EQ(shot.bundleID, xterm);
        EXPECT_EQ(shot.title, red->title);
        const QImage image = QImage::fromData(jpeg, "JPEG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 320);
        EXPECT_EQ(image.height(), int(shot.frame.height() * 320 / shot.frame.width()));
        // Partly covered by the blue one, yet its own picture.
        EXPECT_GT(shareOf(image, 0), 0.4);
    }
}
