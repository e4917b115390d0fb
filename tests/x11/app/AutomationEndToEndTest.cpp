// The real application in the headless session: a rule "when this application launches, switch
// to W" acts when the application (an xterm of a temporary desktop entry) is started by hand.
#include "automation/AutomationService.h"
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "app/LiveBackings.h"
#include "app/ZenspanApp.h"
#include "x11/app/AppSession.h"
#include "model/AppState.h"
#include "model/AutomationRule.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "platform/PlatformWorkspace.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>
#include <QTest>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <csignal>

using namespace zenspan;

namespace {
using testkit::runTool;

QRect geometryOf(qulonglong window) {
    return testkit::xdotoolGeometry(window);
}

// The window's outer frame, as a capture saves it (xdotool's reading is offset by the
// decorations, which differ between window managers).
QRect outerFrameOf(qulonglong window) {
    return X11Connection::shared()->readWindow(xcb_window_t(window), X11Field::Geometry).frame;
}

struct AutomationEndToEndTest : apptest::AppSession {
    QString triggerID, triggerClass, entryPath;
    QList<qint64> triggers;

    void SetUp() override {
        AppSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
        triggerID = "zenspan-trigger-" + tag;
        triggerClass = "ZenspanTrigger" + tag;
        entryPath = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + triggerID + ".desktop";
        QDir().mkpath(QFileInfo(entryPath).absolutePath());
        QFile f(entryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Trigger\nExec=xterm -class " + triggerClass.toUtf8()
                + " -e sleep 3600\nStartupWMClass=" + triggerClass.toUtf8() + "\n");
    }

    void TearDown() override {
        for (qint64 pid : triggers)
            ::kill(pid_t(pid), SIGTERM);
        AppSession::TearDown();
        if (!entryPath.isEmpty())
            QFile::remove(entryPath);
    }

    // The user's own window: an xterm at 200,200.
    testkit::Xterm* startUserXterm(const QString& stem) {
        testkit::XtermOptions options;
        options.title = testkit::uniqueTitle("zs-auto", stem);
        options.geometry = "60x10+200+200";
        return xterms.start(options);
    }

    // Ends the trigger applications started so far, once Zenspan has seen them go.
    void stopTriggers() {
        for (qint64 pid : triggers)
            ::kill(pid_t(pid), SIGTERM);
        triggers.clear();
        EXPECT_TRUE(testkit::waitUntil([&] {
            for (const RunningApplication& running : app->platform().workspace->runningApplications())
                if (running.bundleIdentifier == triggerID)
                    return false;
            return true;
        }, 10000));
    }

    // Starts the trigger application by hand, as a user would (not through Zenspan).
    void launchTrigger(const QString& title) {
        qint64 pid = 0;
        ASSERT_TRUE(QProcess::startDetached("xterm", {"-class", triggerClass, "-T", title, "-geometry", "30x5+1500+900",
                                                      "-e", "sleep", "3600"},
                                            QString(), &pid));
        triggers << pid;
    }

    // A workspace W with the xterm's window saved at `frame` (top-left, outer), and the rule.
    Workspace* workspaceWithRule(const testkit::Xterm& xterm, const QRect& frame) {
        ModelContext& context = *app->container().mainContext();
        QString bundleID;
        for (const RunningApplication& running : app->platform().workspace->runningApplications())
            if (running.processIdentifier == xterm.pid)
                bundleID = running.bundleIdentifier;
        EXPECT_FALSE(bundleID.isEmpty());
        const DisplayInfo left = app->appState().connectedDisplays().first();
        WindowLayout saved;
        saved.bundleID = bundleID;
        saved.appName = QStringLiteral("XTerm");
        saved.title = xterm.title;
        saved.display = left.ref;
        saved.frame = UnitRect{(frame.x() - left.visibleFrame.x()) / left.visibleFrame.width(),
                               (frame.y() - left.visibleFrame.y()) / left.visibleFrame.height(),
                               frame.width() / left.visibleFrame.width(), frame.height() / left.visibleFrame.height()};
        auto* w = new Workspace(QStringLiteral("W"), WorkspaceColor::green, QStringLiteral("star"), 0, QDateTime::currentDateTimeUtc());
        w->addWindow(new WindowEntry(saved, 0));
        w->addRule(new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{triggerID}),
                                      AutomationRule::Action::activateWorkspace, true));
        context.insert(w);
        EXPECT_TRUE(context.save().ok());
        return w;
    }
};

} // namespace

TEST_F(AutomationEndToEndTest, LaunchingTheTriggerApplicationSwitchesAtOnceOrAfterTheCountdown) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it keeps every window in its tile, so the test cannot move one away from its saved frame");
    testkit::Xterm* xterm = startUserXterm("w");
    ASSERT_TRUE(xterm);
    const QRect frame = geometryOf(xterm->window);
    startApp();
    app->appState().setAskBeforeSwitching(false);
    Workspace* w = workspaceWithRule(*xterm, outerFrameOf(xterm->window));
    const QUuid id = w->id();

    runTool("xdotool", {"windowmove", QString::number(xterm->window), "700", "500"});
    ASSERT_TRUE(testkit::waitUntil([&] { return geometryOf(xterm->window).topLeft() != frame.topLeft(); }, 5000));
    launchTrigger("zs-trigger-1");
    ASSERT_TRUE(testkit::waitUntil([&] { return app->appState().activeWorkspaceID() == std::optional<QUuid>(id); }, 30000))
        << "launching the trigger did not switch";
    EXPECT_TRUE(testkit::waitUntil([&] {
        const QRect now = geometryOf(xterm->window);
        return std::abs(now.x() - frame.x()) <= 24 && std::abs(now.y() - frame.y()) <= 40;
    }, 10000)) << "the window is not back: at " << geometryOf(xterm->window).x() << "," << geometryOf(xterm->window).y()
                << ", expected about " << frame.x() << "," << frame.y();

    // Asking: the countdown shows without taking the focus, and switches by itself.
    ASSERT_TRUE(testkit::waitUntil([&] { return !app->controller().isBusy(); }, 10000));
    app->controller().turnOff();
    ASSERT_TRUE(testkit::waitUntil([&] { return !app->appState().activeWorkspaceID(); }, 10000));
    app->appState().setAskBeforeSwitching(true);
    stopTriggers();
    auto activeWindow = [] { return runTool("xdotool", {"getactivewindow"}).trimmed(); };
    launchTrigger("zs-trigger-2");
    ASSERT_TRUE(testkit::waitUntil([&] { return app->automation().countdown().isCounting(); }, 10000))
        << "no countdown";
    QWidget* panel = app->automation().countdown().panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // The window the user works in keeps the focus while the countdown runs.
    const QString focused = activeWindow();
    QTest::qWait(500);
    EXPECT_EQ(activeWindow(), focused);
    EXPECT_FALSE(app->appState().activeWorkspaceID());
    EXPECT_TRUE(testkit::waitUntil([&] { return app->appState().activeWorkspaceID() == std::optional<QUuid>(id); }, 25000))
        << "the countdown did not switch by itself";
    EXPECT_FALSE(app->automation().countdown().isCounting());
}

// The user types into a terminal beside the countdown: every key, Return and Esc included,
// reaches the terminal and none answers the countdown.
TEST_F(AutomationEndToEndTest, KeysTypedIntoAnotherProgramWhileTheCountdownShowsStayThere) {
    // The user's terminal writes every line it reads to a file.
    const QString typed = dir.filePath("typed.txt");
    testkit::XtermOptions options;
    options.title = testkit::uniqueTitle("zs-auto", "typing");
    options.geometry = "60x10+200+200";
    options.command = {"sh", "-c", "while read -r line; do echo \"$line\" >> \"$0\"; done", typed};
    testkit::Xterm* xterm = xterms.start(options);
    ASSERT_TRUE(xterm);
    startApp();
    app->appState().setAskBeforeSwitching(true);
    workspaceWithRule(*xterm, outerFrameOf(xterm->window));
    SwitchCountdownPanel& countdown = app->automation().countdown();
    const auto readTyped = [&] {
        QFile file(typed);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    launchTrigger(testkit::uniqueTitle("zs-trigger", "typing"));
    ASSERT_TRUE(testkit::waitUntil([&] { return countdown.isCounting(); }, 10000)) << "no countdown";
    // The user goes on typing in the terminal: Esc, a line, Return.
    runTool("xdotool", {"windowactivate", "--sync", QString::number(xterm->window)});
    ASSERT_TRUE(testkit::waitUntil([&] {
        return runTool("xdotool", {"getactivewindow"}).trimmed() == QString::number(xterm->window);
    }, 5000));
    runTool("xdotool", {"key", "Escape"});
    runTool("xdotool", {"type", "first"});
    runTool("xdotool", {"key", "Return"});
    EXPECT_TRUE(testkit::waitUntil([&] { return readTyped().contains("first\n"); }, 5000))
        << "the terminal did not get the line and its Return: " << readTyped().toStdString();
    // The countdown goes on; nothing switched, the terminal keeps the focus.
    EXPECT_TRUE(countdown.isCounting()) << "a key typed into the terminal answered the countdown";
    EXPECT_FALSE(app->appState().activeWorkspaceID());
    EXPECT_EQ(runTool("xdotool", {"getactivewindow"}).trimmed(), QString::number(xterm->window));
    if (QWidget* panel = countdown.panel())
        panel->findChild<QPushButton*>("countdownCancel")->click();
    EXPECT_FALSE(countdown.isCounting());
}

// Given the keyboard by a click, the panel's Esc cancels and its Return switches now. Needs the
// panel on the X server: run with QT_QPA_PLATFORM=xcb to include this test (offscreen, the
// panel's keys are tested in the countdown's own tests).
TEST_F(AutomationEndToEndTest, ClickedThePanelAnswersEscAndReturn) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb";
    testkit::Xterm* xterm = startUserXterm("click");
    ASSERT_TRUE(xterm);
    startApp();
    app->appState().setAskBeforeSwitching(true);
    Workspace* w = workspaceWithRule(*xterm, outerFrameOf(xterm->window));
    const QUuid id = w->id();
    SwitchCountdownPanel& countdown = app->automation().countdown();
    const auto countdownFor = [&](const QString& title) {
        stopTriggers();
        launchTrigger(title);
        EXPECT_TRUE(testkit::waitUntil([&] { return countdown.isCounting(); }, 10000)) << "no countdown";
    };
    // A click on the panel's title, as the user gives it the keyboard.
    const auto clickPanel = [&] {
        QWidget* panel = countdown.panel();
        ASSERT_TRUE(testkit::waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, 5000));
        QWidget* title = panel->findChild<QWidget*>("countdownTitle");
        const QPoint at = title->mapToGlobal(title->rect().center());
        runTool("xdotool", {"mousemove", "--sync", "5", "5"});
        runTool("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        EXPECT_TRUE(testkit::waitUntil([&] { return countdown.panel() && countdown.panel()->isActiveWindow(); }, 3000))
            << "the click did not give the panel the keyboard";
    };

    countdownFor(testkit::uniqueTitle("zs-trigger", "esc"));
    ASSERT_TRUE(countdown.isCounting());
    clickPanel();
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(testkit::waitUntil([&] { return !countdown.isCounting(); }, 3000)) << "Esc did not cancel";
    QTest::qWait(500);
    EXPECT_FALSE(app->appState().activeWorkspaceID());

    countdownFor(testkit::uniqueTitle("zs-trigger", "return"));
    ASSERT_TRUE(countdown.isCounting());
    clickPanel();
    runTool("xdotool", {"key", "Return"});
    // Long before the ten seconds are up.
    EXPECT_TRUE(testkit::waitUntil([&] { return !countdown.isCounting(); }, 3000)) << "Return did not switch now";
    EXPECT_TRUE(testkit::waitUntil([&] { return app->appState().activeWorkspaceID() == std::optional<QUuid>(id); }, 30000))
        << "no switch after Return";
}
