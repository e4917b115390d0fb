// The real zenspan program started in the headless session; its main window has the
// application's icon. Two processes on one data folder:
// the second start brings the first one's main window forward and ends with success; a lock
// left by a killed instance does not block the next start. A damaged store: a dialog, the
// message printed, exit code 1, the file unchanged. Started twice on a store whose active
// workspace adds launched applications, the program never adds its own window to it. The
// capture hot key with the main window closed opens the capture sheet over the main window.
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

using namespace zenspan;
using testkit::runTool;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    return testkit::waitUntil(done, timeoutMs, 50);
}

// The window titled `title` of process `pid` as the window manager lists it, or empty.
QString windowOf(qint64 pid, const QString& title) {
    const QString out = runTool(QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // id desktop pid host title
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 5 && fields[2] == QString::number(pid) && fields.mid(4).join(QLatin1Char(' ')) == title)
            return fields[0];
    }
    return {};
}

// The main window ("Zenspan") of process `pid` as the window manager lists it, or empty.
QString mainWindowOf(qint64 pid) { return windowOf(pid, QStringLiteral("Zenspan")); }

class Zenspan {
public:
    explicit Zenspan(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ZENSPAN_APP_BINARY), {});
    }
    ~Zenspan() {
        if (process.state() != QProcess::NotRunning) {
            testkit::endProcess(qint32(process.processId()), 5000);
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

} // namespace

TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndEndsWithSuccess) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    auto first = std::make_unique<Zenspan>(env);
    ASSERT_TRUE(first->process.waitForStarted(10000));
    const qint64 firstPid = first->pid();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowOf(firstPid)).isEmpty(); }))
        << "the first instance showed no main window";
    // The window carries the application's icon, for the title bar and the task bar.
    EXPECT_TRUE(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")})
                    .startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL) =")));

    // Closed: the first instance lives on in the tray.
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    ASSERT_TRUE(waitUntil([&] { return mainWindowOf(firstPid).isEmpty(); }));
    ASSERT_EQ(first->process.state(), QProcess::Running);

    {
        Zenspan second(env);
        ASSERT_TRUE(second.process.waitForFinished(30000)) << "the second start did not end";
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(mainWindowOf(second.pid()).isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return !mainWindowOf(firstPid).isEmpty(); }))
        << "the first instance's main window did not come back";
    EXPECT_EQ(first->process.state(), QProcess::Running);

    // Killed: its lock file and socket stay behind, and must not block the next start.
    ::kill(pid_t(firstPid), SIGKILL);
    first->process.waitForFinished(5000);
    first.reset();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/Zenspan/zenspan.lock"))));
    Zenspan third(env);
    ASSERT_TRUE(third.process.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return !mainWindowOf(third.pid()).isEmpty(); }))
        << "a stale lock blocked the start";
    EXPECT_EQ(third.process.state(), QProcess::Running);
}

TEST(StartupFailure, ADamagedStoreIsShownInADialogPrintedAndEndsWithOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString store = home.filePath(QStringLiteral("data/Zenspan/default.store"));
    QDir().mkpath(home.filePath(QStringLiteral("data/Zenspan")));
    const QByteArray junk(8192, 'x');
    {
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }

    QProcess zenspan;
    zenspan.setProcessEnvironment(env);
    zenspan.start(QStringLiteral(ZENSPAN_APP_BINARY), {});
    ASSERT_TRUE(zenspan.waitForStarted(10000));
    QString dialog;
    const auto findDialog = [&] {
        const QString out = runTool(QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")});
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            if (fields.size() >= 5 && fields[2] == QString::number(zenspan.processId())
                && fields.mid(4).join(QLatin1Char(' ')) == QLatin1String("Zenspan Can't Start"))
                dialog = fields[0];
        }
        return !dialog.isEmpty();
    };
    ASSERT_TRUE(waitUntil(findDialog)) << "no dialog";
    EXPECT_EQ(zenspan.state(), QProcess::Running); // it waits for the user
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), dialog});
    ASSERT_TRUE(zenspan.waitForFinished(20000));
    EXPECT_EQ(zenspan.exitCode(), 1);
    const QString printed = QString::fromUtf8(zenspan.readAllStandardError());
    EXPECT_TRUE(printed.contains(QStringLiteral("Can't open the Zenspan store: the file"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("is damaged"))) << printed.toStdString();
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

// Started from the build folder, the program has no desktop entry of its own, so its windows
// carry an identifier other than its own. With an active workspace whose Auto Save adds
// launched applications, its own main window appearing at each of two starts never makes it
// part of the workspace.
TEST(OwnWindows, ZenspanNeverAddsItselfToTheActiveWorkspaceAcrossARestart) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const QString configHome = home.filePath(QStringLiteral("config"));
    QUuid id;
    {
        auto opened = ModelContainer::open(dataHome + QStringLiteral("/Zenspan/default.store"));
        ASSERT_TRUE(opened.ok());
        auto container = std::move(opened.value());
        auto* w = new Workspace(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                                QDateTime::currentDateTimeUtc());
        w->setAutoSaveEnabled(true);
        w->setAddsLaunchedApps(true);
        w->addLaunchProfile(new LaunchProfile(QStringLiteral("org.example.Absent"), QStringLiteral("Absent"), 0));
        container->mainContext()->insert(w);
        ASSERT_TRUE(container->mainContext()->save().ok());
        id = w->id();
        UserDefaults defaults(configHome + QStringLiteral("/Zenspan/defaults.json"));
        defaults.set(AppState::hasCompletedOnboardingKey, true);
        defaults.set(AppState::activeWorkspaceIDKey, json::uuidText(id));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    for (int start = 0; start < 2; ++start) {
        Zenspan zenspan(env);
        ASSERT_TRUE(zenspan.process.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return !mainWindowOf(zenspan.pid()).isEmpty(); }))
            << "start " << start << " showed no main window";
        // Time for the new window to reach Auto Save, and for an addition to be saved.
        QThread::msleep(3000);
    }

    auto opened = ModelContainer::open(dataHome + QStringLiteral("/Zenspan/default.store"));
    ASSERT_TRUE(opened.ok());
    Workspace* w = opened.value()->mainContext()->workspace(id);
    ASSERT_TRUE(w);
    QStringList ids;
    for (const LaunchProfile* p : w->launchProfiles())
        ids << p->bundleID();
    for (const WindowEntry* e : w->windows())
        ids << e->bundleID();
    EXPECT_EQ(ids, QStringList{QStringLiteral("org.example.Absent")});
}

// The capture hot key brings the capture sheet over the main window, centred on it, where a
// window's sheet belongs, not in a corner of the screen: with the main window closed (Zenspan in
// the tray: the main window comes back with it), then with the main window open. On a busy
// machine the sheet, grown by its draft while openbox was still taking it on, came up in the
// screen's top-left corner in about a third of the runs; under KWin the same, over the open main
// window, when it grew while KWin was framing it.
TEST(CaptureFromTheTray, TheSheetOpensOverTheMainWindow) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString configHome = home.filePath(QStringLiteral("config"));
    {
        UserDefaults defaults(configHome + QStringLiteral("/Zenspan/defaults.json"));
        defaults.set(AppState::hasCompletedOnboardingKey, true);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    Zenspan zenspan(env);
    ASSERT_TRUE(zenspan.process.waitForStarted(10000));
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowOf(zenspan.pid())).isEmpty(); }))
        << "no main window showed";
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    ASSERT_TRUE(waitUntil([&] { return mainWindowOf(zenspan.pid()).isEmpty(); }));

    const QString title = QStringLiteral("Capture current workspace");
    for (const char* round : {"from the tray", "over the open main window"}) {
        SCOPED_TRACE(round);
        // The hot key, again now and then until the sheet shows (its grab may not be made yet).
        QString sheet;
        ASSERT_TRUE(waitUntil([&, pressed = QDeadlineTimer(0)]() mutable {
            if (!(sheet = windowOf(zenspan.pid(), title)).isEmpty())
                return true;
            if (pressed.hasExpired()) {
                runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
                pressed.setRemainingTime(2000);
            }
            return false;
        })) << "the capture hot key brought no sheet";
        ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowOf(zenspan.pid())).isEmpty(); }))
            << "the main window did not come back with the sheet";

        // Where the window system has both once they stay put.
        QRect main, onScreen;
        int still = 0;
        waitUntil([&] {
            const QRect m = testkit::xdotoolGeometry(window.toULongLong(nullptr, 0));
            const QRect s = testkit::xdotoolGeometry(sheet.toULongLong(nullptr, 0));
            still = (m == main && s == onScreen && m.width() > 0 && s.width() > 0) ? still + 1 : 0;
            main = m;
            onScreen = s;
            return still >= 5;
        });
        const auto where = [&] {
            return QStringLiteral("sheet at %1,%2 %3x%4, main window at %5,%6 %7x%8")
                .arg(onScreen.x()).arg(onScreen.y()).arg(onScreen.width()).arg(onScreen.height())
                .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height()).toStdString();
        };
        ASSERT_GT(main.width(), 0) << where();
        ASSERT_GT(onScreen.width(), 0) << where();
        EXPECT_LE(std::abs(onScreen.center().x() - main.center().x()), 48) << where();
        EXPECT_TRUE(main.contains(onScreen.center())) << where();

        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), sheet});
        ASSERT_TRUE(waitUntil([&] { return windowOf(zenspan.pid(), title).isEmpty(); }))
            << "the sheet did not close";
    }
}
