// The activity recorder on the real desktop of the headless session: two xterms of two
// applications (desktop entries of this test) take the focus in turn through the window
// manager, and each one's seconds are stored under its application id. Time is the manual
// clock's, so the seconds are exact; the focus changes are real.
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/AppUsage.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "statistics/ActivityRecorder.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zenspan;

namespace {

void writeEntry(const QString& id, const QString& name, const QString& wmClass) {
    const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(dir);
    QFile f(dir + "/" + id + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=xterm -class %2\nStartupWMClass=%2\n")
                .arg(name, wmClass)
                .toUtf8());
}

TEST(RecorderOnX11, EachXtermInFrontCountsForItsApplication) {
    X11Connection* connection = testkit::x11Session();
    if (!connection)
        GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
    QTemporaryDir empty;
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", empty.path().toUtf8());   // only this test's entries take part
    const QString tag = QString::number(::getpid());
    const QString first = "zenspan-stats-first-" + tag, second = "zenspan-stats-second-" + tag;
    writeEntry(first, "First Terminal", "ZenspanStatsFirst" + tag);
    writeEntry(second, "Second Terminal", "ZenspanStatsSecond" + tag);

    QTemporaryDir dir;
    auto container = ModelContainer::open(dir.filePath("store/default.store"));
    ASSERT_TRUE(container.ok());
    UserDefaults defaults(dir.filePath("defaults.json"));
    AppState state([] { return true; }, defaults);
    ManualClock clock;
    LinuxPlatformWorkspace desktop(connection);

    testkit::Xterms xterms;
    testkit::XtermOptions a;
    a.title = testkit::uniqueTitle("stats", "first");
    a.windowClass = "ZenspanStatsFirst" + tag;
    a.geometry = "50x8+100+100";
    testkit::XtermOptions b = a;
    b.title = testkit::uniqueTitle("stats", "second");
    b.windowClass = "ZenspanStatsSecond" + tag;
    b.geometry = "50x8+600+100";
    testkit::Xterm* xa = xterms.start(a);
    testkit::Xterm* xb = xterms.start(b);
    ASSERT_TRUE(xa && xb);

    auto frontIs = [&](const QString& id) {
        desktop.refresh();
        const auto front = desktop.frontmostApplication();
        return front && front->bundleIdentifier == id;
    };
    auto pidOf = [&](const QString& id) {
        for (const RunningApplication& app : desktop.runningApplications())
            if (app.bundleIdentifier == id)
                return app.processIdentifier;
        return 0;
    };
    ASSERT_TRUE(testkit::waitUntil([&] { return pidOf(first) && pidOf(second); }, 20000));
    ASSERT_TRUE(desktop.activate(pidOf(first)));
    // The front must hold before the recording starts: a window manager may focus the newer
    // xterm a moment after it maps, after our request even (Fluxbox, on a busy machine).
    int held = 0;
    ASSERT_TRUE(testkit::waitUntil([&] {
        if (!frontIs(first)) {
            held = 0;
            desktop.activate(pidOf(first));
            return false;
        }
        return ++held >= 5;
    }, 20000, 100));

    state.setActiveWorkspaceID(QUuid::createUuid());
    ActivityRecorder::Sources sources;
    sources.workspace = &desktop;
    sources.ownBundleID = QStringLiteral("zenspan");
    ActivityRecorder recorder(state, **container, sources, clock);
    ASSERT_EQ(recorder.focusedBundleID(), first);

    auto focus = [&](const QString& id) {
        EXPECT_TRUE(desktop.activate(pidOf(id)));
        return testkit::waitUntil([&] { return recorder.focusedBundleID() == id; }, 20000, 10);
    };
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(focus(second));
    clock.advance(std::chrono::seconds(20));
    ASSERT_TRUE(focus(first));
    clock.advance(std::chrono::seconds(15));
    recorder.applicationWillTerminate();

    QHash<QString, double> seconds;
    QHash<QString, QString> names;
    auto rows = (*container)->mainContext()->fetch<AppUsage>();
    ASSERT_TRUE(rows.ok());
    for (AppUsage* row : rows.value()) {
        seconds[row->bundleID()] += row->seconds();
        names[row->bundleID()] = row->appName();
    }
    EXPECT_EQ(seconds.value(first), 45);
    EXPECT_EQ(seconds.value(second), 20);
    EXPECT_EQ(names.value(first), "First Terminal");
    EXPECT_EQ(seconds.size(), 2) << "only the two xterms were in front";

    xterms.stopAll();
    qputenv("XDG_DATA_DIRS", oldDirs);
}

} // namespace
