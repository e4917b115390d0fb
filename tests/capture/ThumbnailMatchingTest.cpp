/*
 * Checks how saved windows are paired with windows on screen and how the resulting pictures are
 * stored. The first tests call match and pictureSize directly with literal rectangles. The rest
 * run a whole refresh: the fixture stores a workspace with three windows, puts fake windows with
 * plain-coloured images on a fake window server, drives the coroutine to its end, and then reads
 * the entries, the snapshots, the server's call log and the unsaved state of the context. Windows,
 * setting and permission have to be arranged before refresh is called; a change that must land in
 * the middle of a run goes through the hook on the capture call.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include "workspace/ThumbnailMatching.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakeWindowServer.h"
#include "support/Coroutines.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace zenspan;
using namespace zenspan::capturetest;
using Saved = ThumbnailMatching::Saved;
using Shot = ThumbnailMatching::Shot;

namespace {

const QString kEditor = QStringLiteral("org.example.editor");
const QString kViewer = QStringLiteral("org.example.viewer");
const QString kMail = QStringLiteral("org.example.mail");

Shot shot(qint64 id, const QString& bundleID, const QString& title, const QRectF& frame) {
    return Shot{id, bundleID, title, frame};
}

} // namespace

TEST(ThumbnailMatching, SameTitlesTakeTheNearestShotFirstWhateverTheDistance) {
    const QList<Saved> saved{{kEditor, "Doc", QRectF(0, 0, 800, 600)}, {kEditor, "Doc", QRectF(1000, 0, 800, 600)}};
    // The far shot is listed first; the first saved window still takes the near one, and the
    // second gets the other even though it is 2000 points away (no limit in the first pass).
    const QList<Shot> shots{shot(7, kEditor, "Doc", QRectF(3000, 0, 800, 600)), shot(8, kEditor, "Doc", QRectF(10, 0, 800, 600))};
    // The result maps a saved position to a shot id. Shot 8 is 10 points from the first window and
    // 990 from the second, shot 7 is 3000 and 2000 points away, so position 0 gets 8 and position
    // 1 gets 7.
    EXPECT_EQ(ThumbnailMatching::match(saved, shots), (QMap<int, qint64>{{0, 8}, {1, 7}}));
}

TEST(ThumbnailMatching, ARetitledWindowTakesTheNearestShotOfItsAppWithin120Points) {
    const QRectF at(100, 100, 800, 600);
    struct Case {
        const char* name;
        QRectF shotFrame;
        bool matched;
    };
    // Differences in x, y, width and height add up to the distance named in these rows. The second
    // row leaves the origin alone and grows each side by 60, which still counts as 120 and is just
    // inside the limit. With NaN in x there is no usable distance, so the window stays unmatched
    // although its other three values are equal.
    const Case cases[] = {
        {"60 + 60 points away", QRectF(160, 160, 800, 600), true},
        {"exactly 120 points", QRectF(100, 100, 860, 660), true},
        {"121 points", QRectF(221, 100, 800, 600), false},
        {"frame not finite", QRectF(std::nan(""), 100, 800, 600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The titles differ on purpose: an equal title would pair the two in the first pass, where
        // the limit of 120 points doesn't apply.
        const QMap<int, qint64> m = ThumbnailMatching::match({{kEditor, "Old title", at}}, {shot(1, kEditor, "New title", c.shotFrame)});
        EXPECT_EQ(m.contains(0), c.matched);
    }
    // Another application's window is never taken, however near.
    EXPECT_TRUE(ThumbnailMatching::match({{kEditor, "Doc", at}}, {shot(1, kViewer, "Doc", at)}).isEmpty());
}

TEST(ThumbnailMatching, AWindowWhoseTitleMatchesIsNeverRobbedByARetitledOne) {
    // The retitled window comes first and lies right on the shot; the shot still goes to the
    // window whose title matches, and the retitled one takes the other shot nearby.
    const QList<Saved> saved{{kEditor, "Renamed", QRectF(0, 0, 800, 600)}, {kEditor, "Notes", QRectF(50, 0, 800, 600)}};
    const QList<Shot> shots{shot(1, kEditor, "Notes", QRectF(0, 0, 800, 600)), shot(2, kEditor, "Other", QRectF(40, 0, 800, 600))};
    // Shot 1 is 0 points from the retitled window and 50 from "Notes", so a single nearest-first
    // pass would give it to the wrong one. With titles settled first, position 1 gets shot 1, and
    // position 0 gets shot 2, which is 40 points away and so within the limit.
    EXPECT_EQ(ThumbnailMatching::match(saved, shots), (QMap<int, qint64>{{0, 2}, {1, 1}}));
}

TEST(ThumbnailMatching, EqualDistancesGoToTheEarlierShotAndZeroFramesStillMatchByTitle) {
    const QList<Saved> saved{{kEditor, "Doc", QRectF(100, 0, 100, 100)}};
    // Both shots are 10 points from the saved window, one to each side, so only their order in the
    // list decides.
    EXPECT_EQ(ThumbnailMatching::match(saved, {shot(5, kEditor, "Doc", QRectF(90, 0, 100, 100)),
                                               shot(6, kEditor, "Doc", QRectF(110, 0, 100, 100))}),
              (QMap<int, qint64>{{0, 5}}));
    // No display connected: every saved frame is the zero rectangle.
    const QList<Saved> noDisplay{{kEditor, "A", QRectF()}, {kEditor, "B", QRectF()}};
    // Against a zero rectangle these shots are 1000 and 1900 points away, far over the limit of
    // the second pass, so the pairs can come from the titles alone.
    EXPECT_EQ(ThumbnailMatching::match(noDisplay, {shot(1, kEditor, "B", QRectF(0, 0, 500, 500)),
                                                   shot(2, kEditor, "A", QRectF(900, 0, 500, 500))}),
              (QMap<int, qint64>{{0, 2}, {1, 1}}));
}

TEST(ThumbnailMatching, PictureSizes) {
    struct Case {
        QRectF frame;
        // No value means that the window gets no picture at all.
        std::optional<QSize> size;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Both sides of the frame must be finite and greater than 100. The picture is then 320 wide,
    // and its height is 320 · height / width with the fraction cut off: 320 · 333 / 1000 = 106.56
    // gives 106. A frame of 101×30000 would need a height of about 95049, so the maximum applies.
    const Case cases[] = {
        {QRectF(0, 0, 1000, 500), QSize(320, 160)},
        {QRectF(0, 0, 1000, 333), QSize(320, 106)},   // integer part
        {QRectF(0, 0, 101, 101), QSize(320, 320)},
        {QRectF(0, 0, 100, 400), std::nullopt},        // exactly 100 is too small
        {QRectF(0, 0, 400, 100), std::nullopt},
        {QRectF(0, 0, 101, 30000), QSize(320, ThumbnailMatching::maximumPictureHeight)},
        {QRectF(0, 0, inf, 500), std::nullopt},
        {QRectF(std::nan(""), 0, 500, 500), std::nullopt},
        {QRectF(0, 0, 1e300, 101), std::nullopt},      // height rounds down to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailMatching::pictureSize(c.frame), c.size) << c.frame.width() << "x" << c.frame.height();
}

namespace {

// A window server whose capture can run something first (as if the user or an Auto Save pass
// acted while the pictures were taken).
class HookedWindowServer final : public FakeWindowServer {
public:
    // Runs once for each assignment, before the next capture. A test that wants it in a second
    // refresh has to assign it again.
    std::function<void()> beforeCapture;
    QImage captureWindow(WindowNumber window, QSize pixelSize) override {
        if (beforeCapture) {
            // The hook is moved out and the member cleared before the call, so a capture started
            // from inside the hook can't run it again. The explicit nullptr is needed because a
            // moved-from std::function may still hold something.
            auto hook = std::move(beforeCapture);
            beforeCapture = nullptr;
            hook();
        }
        return FakeWindowServer::captureWindow(window, pixelSize);
    }
};

// A flat colour lets one pixel tell which window a picture came from, even after scaling. JPEG is
// lossy, so the tests ask for a channel above 200 and not for the exact colour.
QImage solid(QColor color, QSize size = QSize(1000, 500)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class ThumbnailRefreshTest : public CaptureWorld {
protected:
    void SetUp() override {
        CaptureWorld::SetUp();
        appState->setWindowThumbnails(true);
        // A window on the server carries only the pid of its owner. These entries tie the pid to a
        // bundle identifier, so addShot must be given one of these three pids to stand for an
        // application.
        desktop.addRunning(100, kEditor);
        desktop.addRunning(200, kViewer);
        desktop.addRunning(300, kMail);
        // Saved on the left display (visible frame 0,0 1920×1200): the editor's two windows at
        // (0,0 960×600) and (960,0 960×600), the viewer's at (0,600 960×600).
        workspace = storedWorkspace(QStringLiteral("Work"),
                                    {layout(kEditor, QStringLiteral("Doc"), {0, 0, 0.5, 0.5}),
                                     layout(kEditor, QStringLiteral("Notes"), {0.5, 0, 0.5, 0.5}),
                                     layout(kViewer, QStringLiteral("Photo"), {0, 0.5, 0.5, 0.5})});
        // The entries follow the order of the layouts above: 0 is "Doc", 1 is "Notes" and 2 is
        // "Photo". The tests rely on these positions.
        entries = workspace->windowsInOrder();
        // These bytes are no JPEG and are only compared as they are, so an entry the refresh left
        // alone can be told from one it wrote.
        entries[2]->setThumbnailData(QByteArray("old picture"));
        // With everything stored here, a later hasChanges tells what the test and the refresh did
        // and not what the set-up left behind.
        ASSERT_TRUE(context().save().ok());
    }

    WindowNumber addShot(qint32 pid, const QString& title, const QRectF& bounds, QColor color) {
        WindowServerWindow w;
        // Ordinary windows are on layer 0. The panel in the first refresh test is on layer 20 and
        // must not be captured.
        w.layer = 0;
        w.ownerPid = pid;
        w.bounds = bounds;
        w.name = title;
        const WindowNumber n = server.addWindow(w);
        // The image is filed under the number the server hands out, so the window has to be added
        // first.
        server.setWindowImage(n, solid(color, bounds.size().toSize()));
        return n;
    }

    // The refresh has finished when this returns, so results can be checked on the next line. A
    // failed ASSERT leaves only this helper, not the test that called it. An empty display list
    // stands for no display connected.
    void refresh(QList<DisplayInfo> displayList = {leftDisplay(), rightDisplay()}) {
        ThumbnailMatching::Platform platform{&server, &desktop, false};
        ASSERT_TRUE(runToCompletion(ThumbnailMatching::refresh(workspace, *appState, displayList, context(), platform), clock));
    }

    // The image is null both for a missing picture and for bytes that can't be decoded, so check
    // isNull before reading pixels where either is possible.
    static QImage picture(const std::optional<QByteArray>& data) {
        return data ? QImage::fromData(*data, "JPEG") : QImage();
    }

    HookedWindowServer server;
    FakePlatformWorkspace desktop;
    Workspace* workspace = nullptr;
    // Read once in SetUp and not updated afterwards. Once a test replaces the saved windows, the
    // current ones have to come from windowsInOrder.
    QList<WindowEntry*> entries;
};

} // namespace

TEST_F(ThumbnailRefreshTest, MatchedWindowsGetPicturesAndTheRestKeepTheirs) {
    // This window differs from its saved frame by 40 in width and 100 in height, 140 in all. That
    // is over the limit, so the unchanged title is what pairs it.
    addShot(100, QStringLiteral("Notes"), QRectF(960, 0, 1000, 500), Qt::blue);
    addShot(100, QStringLiteral("Doc — edited"), QRectF(0, 20, 960, 600), Qt::red); // retitled, 20 points off
    addShot(100, QStringLiteral("Tiny"), QRectF(0, 0, 100, 400), Qt::green);        // too small: not captured
    addShot(300, QStringLiteral("Inbox"), QRectF(0, 0, 800, 600), Qt::yellow);      // not a workspace app
    // The panel belongs to the editor and at 1920×200 would be large enough for a picture. What
    // sets it apart is its layer and the missing title.
    WindowServerWindow panel;
    panel.layer = 20;
    panel.ownerPid = 100;
    panel.bounds = QRectF(0, 0, 1920, 200);
    server.addWindow(panel);
    // The viewer has no window on screen (hidden): its saved window keeps the old picture.
    refresh();

    const QImage doc = picture(entries[0]->thumbnailData());
    const QImage notes = picture(entries[1]->thumbnailData());
    ASSERT_FALSE(doc.isNull());
    ASSERT_FALSE(notes.isNull());
    // The size follows the window on screen: 320 · 600 / 960 = 200 here, and 320 · 500 / 1000 =
    // 160 for "Notes".
    EXPECT_EQ(doc.size(), QSize(320, 200));
    EXPECT_EQ(notes.size(), QSize(320, 160));
    EXPECT_GT(qRed(doc.pixel(160, 100)), 200);
    EXPECT_GT(qBlue(notes.pixel(160, 80)), 200);
    EXPECT_EQ(entries[2]->thumbnailData(), QByteArray("old picture"));
    EXPECT_FALSE(context().hasChanges()); // saved

    // Five windows are on the server but only two are captured, so the choice is made before a
    // picture is taken and the others cost no capture.
    QStringList captured = server.log().filtered({QStringLiteral("capture")});
    EXPECT_EQ(captured.size(), 2) << captured.join(", ").toStdString();
}

TEST_F(ThumbnailRefreshTest, TheNewestSnapshotGetsTheListOnlyWhenItHasAsManyWindows) {
    const QList<WindowLayout> three = CaptureCoordinator::layouts(*workspace);
    auto* older = new Snapshot(Snapshot::Reason::manual, three, clock.now().addSecs(-60), std::nullopt);
    auto* newest = new Snapshot(Snapshot::Reason::autoSave, three, clock.now(), std::nullopt);
    auto* tieLater = new Snapshot(Snapshot::Reason::manual, three, clock.now(), std::nullopt);
    workspace->addSnapshot(older);
    workspace->addSnapshot(newest);
    workspace->addSnapshot(tieLater); // same date, later in the list: not the newest
    ASSERT_TRUE(context().save().ok());
    addShot(100, QStringLiteral("Doc"), QRectF(0, 0, 960, 600), Qt::red);
    refresh();

    // The list mirrors the three saved windows by position as they stand after the refresh: a new
    // picture for "Doc", none for "Notes", which was not on screen, and the old one for "Photo".
    // The empty place has to stay, or later pictures would move to the wrong window.
    const QList<std::optional<QByteArray>> pictures = newest->thumbnails();
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(pictures[0], entries[0]->thumbnailData());
    EXPECT_FALSE(pictures[1]);
    EXPECT_EQ(pictures[2], QByteArray("old picture"));
    EXPECT_TRUE(older->thumbnails().isEmpty());
    EXPECT_TRUE(tieLater->thumbnails().isEmpty());

    // The saved windows were edited after the newest snapshot: it keeps its pictures.
    auto* two = new Snapshot(Snapshot::Reason::manual, three.mid(0, 2), clock.now().addSecs(1), std::nullopt);
    // This snapshot is one second newer than the rest but holds two windows while the workspace
    // has three, so a list of three pictures would not fit its positions.
    workspace->addSnapshot(two);
    ASSERT_TRUE(context().save().ok());
    server.setWindowImage(server.onScreenWindows(true)->first().number, solid(Qt::blue, QSize(960, 600)));
    refresh();
    EXPECT_TRUE(two->thumbnails().isEmpty());
    // The image was changed from red to blue, so this shows that the second refresh did write the
    // saved window although the snapshot got nothing.
    EXPECT_GT(qBlue(picture(entries[0]->thumbnailData()).pixel(10, 10)), 200);
}

TEST_F(ThumbnailRefreshTest, NothingIsTakenOrSavedWithoutTheSettingThePermissionOrAnyPicture) {
    addShot(100, QStringLiteral("Doc"), QRectF(0, 0, 960, 600), Qt::red);
    // A save would store this name as well and leave the context without changes. hasChanges
    // therefore reveals even a save that writes no picture.
    workspace->setName(QStringLiteral("Pending")); // an unsaved change that must stay unsaved
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList calls; // what reached the window server
    };
    // With the setting off or access denied, the run ends before it asks for the window list. In
    // the other two rows it asks for the list and stops without a capture. The loop doesn't bring
    // cleared windows back, so a row that needs the window belongs before the one that clears
    // them.
    const Case cases[] = {
        {"setting off", [&] { appState->setWindowThumbnails(false); }, {}},
        {"not allowed", [&] { server.setScreenCaptureAllowed(false); }, {}},
        {"no window on screen", [&] { server.clearWindows(); }, {"windows"}},
        {"list unreadable", [&] { server.setListReadable(false); }, {"windows"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appState->setWindowThumbnails(true);
        server.setScreenCaptureAllowed(true);
        server.setListReadable(true);
        c.arrange();
        // Cleared after the arrangement, so the log holds only what the refresh itself asked for.
        server.log().clear();
        refresh();
        EXPECT_EQ(server.log().lines(), c.calls);
        EXPECT_FALSE(entries[0]->thumbnailData());
        EXPECT_TRUE(context().hasChanges());
    }
}

TEST_F(ThumbnailRefreshTest, WithoutDisplaysUnchangedTitlesStillMatch) {
    // Far from any saved frame, so only the title pass, which has no limit, can pair it.
    addShot(100, QStringLiteral("Notes"), QRectF(3000, 900, 960, 600), Qt::blue);
    refresh({});
    EXPECT_TRUE(entries[1]->thumbnailData());
    EXPECT_FALSE(entries[0]->thumbnailData());
}

TEST_F(ThumbnailRefreshTest, WindowsRewrittenOrAWorkspaceDeletedMeanwhileAreNotWritten) {
    addShot(100, QStringLiteral("Doc"), QRectF(0, 0, 960, 600), Qt::red);
    auto* snapshot = new Snapshot(Snapshot::Reason::autoSave, CaptureCoordinator::layouts(*workspace), clock.now(), std::nullopt);
    workspace->addSnapshot(snapshot);
    ASSERT_TRUE(context().save().ok());

    // An Auto Save pass rewrites the saved windows while the pictures are taken.
    QStringList oldDocWrites;
    // The old entry is about to leave the workspace, so a write to it would not show among the
    // current windows. Its change signal still reports one.
    QObject::connect(entries[0], &PersistentModel::changed,
                     [&](const char* property) { oldDocWrites.append(QString::fromLatin1(property)); });
    // The hook runs inside the capture, after the refresh has chosen the old "Doc" entry as its
    // target and before it can store the picture.
    server.beforeCapture = [&] {
        SqliteSnapshotStore store(context());
        for (WindowEntry* e : workspace->windowsInOrder())
            store.deleteWindowEntry(e);
        // The new entry has the same application and title as the deleted one, yet it must stay
        // without a picture: a result belongs to the entry that was matched and is not matched
        // again by title.
        workspace->addWindow(new WindowEntry(layout(kEditor, QStringLiteral("Doc")), 0));
    };
    refresh();
    EXPECT_FALSE(oldDocWrites.contains(QStringLiteral("thumbnailData")));
    EXPECT_FALSE(workspace->windowsInOrder().first()->thumbnailData());
    EXPECT_TRUE(snapshot->thumbnails().isEmpty());

    // The workspace is deleted meanwhile: nothing is written, nothing saved.
    server.beforeCapture = [&] { SqliteSnapshotStore(context()).deleteWorkspace(workspace); };
    // Becomes null if the object is destroyed, so the checks below can tell a workspace that is
    // only marked as deleted from one that is gone.
    QPointer<Workspace> guard = workspace;
    refresh();
    // The deletion is still pending, so the refresh has not saved it on the caller's behalf.
    EXPECT_TRUE(context().hasChanges());
    ASSERT_TRUE(guard);
    EXPECT_TRUE(guard->isDeleted());
}

TEST_F(ThumbnailRefreshTest, AskingForAccessOpensTheSettingsOnlyWhereItIsNotGranted) {
    ThumbnailMatching::Platform platform{&server, &desktop, false};
    ThumbnailMatching::requestScreenCaptureAccess(platform);
    // Asking for access also reads the window list, after the request. With access granted that is
    // all, and no settings page is opened.
    EXPECT_EQ(server.log().lines(), (QStringList{"request capture access", "windows"}));
    EXPECT_TRUE(desktop.openedURLs().isEmpty());

    server.setScreenCaptureAllowed(false);
    ThumbnailMatching::requestScreenCaptureAccess(platform);
    // The list of opened addresses covers both calls, so one entry means that only the refused
    // call added to it.
    ASSERT_EQ(desktop.openedURLs().size(), 1);
    EXPECT_EQ(desktop.openedURLs().first().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
}
