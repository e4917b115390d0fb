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
    testkit::Xterm* xterm = startUserXterm("w");
    ASSERT_TRUE(xterm);
    const QRect frame = geometryOf(xterm->window);
    startApp();
    app->appState().setAskBeforeSwitching(false);
    Workspace* w = workspaceWithRule(*xterm, QRect(frame.x(), frame.y(), frame.width(), frame.height()));
    const QUuid id = w->id();

    runTool("xdotool", {"windowmove", QString::number(xterm->window), "700", "500"});
    ASSERT_TRUE(testkit::waitUntil([&] { return geometryOf(xterm->window).topLeft() != frame.topLeft(); }, 5000));
    launchTrigger("zs-trigger-1");
    ASSERT_TRUE(testkit::waitUntil([&] { return app->appState().activeWorkspaceID() == std::optional<QUuid>(id); }, 30000))
        << "launching the trigger did not switch";
    EXPECT_TRUE(testkit::waitUntil([&] {
        const QRect now = geometryOf(xterm->window);
        return std::abs(now.x() - frame.x()) <= 24 && std::abs(now.y() - frame.y()) <= 40;
    }, 10000)) << "the window is not back";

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

TEST_F(AutomationEndToEndTest, EscCancelsAndReturnSwitchesNowWhileTheUsersWindowKeepsTheFocus) {
    testkit::Xterm* xterm = startUserXterm("keys");
    ASSERT_TRUE(xterm);
    startApp();
    app->appState().setAskBeforeSwitching(true);
    Workspace* w = workspaceWithRule(*xterm, geometryOf(xterm->window));
    const QUuid id = w->id();
    auto activeWindow = [] { return runTool("xdotool", {"getactivewindow"}).trimmed(); };
    const auto countdownFor = [&](const QString& title) -> QString {
        stopTriggers();
        launchTrigger(title);
        const bool counting = testkit::waitUntil([&] { return app->automation().countdown().isCounting(); }, 10000);
        EXPECT_TRUE(counting) << "no countdown";
        // Whatever window the user is in keeps the focus.
        QTest::qWait(300);
        return activeWindow();
    };

    const QString focused = countdownFor(testkit::uniqueTitle("zs-trigger", "esc"));
    ASSERT_TRUE(app->automation().countdown().isCounting());
    // The keys go where the window manager says the focus is, and that is not the panel.
    EXPECT_EQ(runTool("xdotool", {"getwindowfocus"}).trimmed(), focused);
    EXPECT_NE(runTool("xdotool", {"getwindowname", focused}).trimmed(),
              app->automation().countdown().panel()->windowTitle());
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(testkit::waitUntil([&] { return !app->automation().countdown().isCounting(); }, 3000))
        << "Esc did not cancel";
    EXPECT_EQ(activeWindow(), focused);
    QTest::qWait(500);
    EXPECT_FALSE(app->appState().activeWorkspaceID());

    countdownFor(testkit::uniqueTitle("zs-trigger", "return"));
    ASSERT_TRUE(app->automation().countdown().isCounting());
    runTool("xdotool", {"key", "Return"});
    // Long before the ten seconds are up.
    EXPECT_TRUE(testkit::waitUntil([&] { return !app->automation().countdown().isCounting(); }, 3000))
        << "Return did not switch now";
    EXPECT_TRUE(testkit::waitUntil([&] { return app->appState().activeWorkspaceID() == std::optional<QUuid>(id); }, 30000))
        << "no switch after Return";
}
