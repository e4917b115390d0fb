#pragma once

// The restore tests' world: the in-memory platform (Accessibility, desktop, window server,
// screens) under the real services, a real store in a temporary folder, the application state,
// a manual clock and the workspace controller. Applications show windows when they are
// launched or asked to reopen, as scripted per test.

#include "common/LaunchServices.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeAppVolumeService.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "services/AXWindowService.h"
#include "services/AppDependencies.h"
#include "services/AppStateProvider.h"
#include "services/BrowserStateProvider.h"
#include "services/ScriptRunner.h"
#include "services/SystemDisplayService.h"
#include "services/SystemKeepAwakeService.h"
#include "services/SystemLaunchService.h"
#include "services/SystemLoginItemService.h"
#include "services/SystemPermissionService.h"
#include "support/Coroutines.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zenspan::restoretest {

using namespace std::chrono_literals;

// A script runner that succeeds (printing nothing) or fails, and keeps every script.
class RecordingScriptRunner final : public ScriptRunner {
public:
    QStringList scripts;
    bool fails = false;

    QCoro::Task<QString> run(QString script) override {
        scripts.append(script);
        if (fails)
            throw ScriptError::failed(QStringLiteral("window not found"));
        co_return QString();
    }
};

// A content provider for the applications in `handled` that reads nothing and, asked to
// reopen a content, runs `onReopen` (which may open the window).
class ScriptedContentProvider final : public AppStateProvider {
public:
    QSet<QString> handled;
    // Handled applications whose reopened content starts them.
    QSet<QString> starting;
    std::function<void(const WindowState&, const QString&)> onReopen;
    QList<WindowState> reopened;

    bool handles(const QString& bundleID) const override { return handled.contains(bundleID); }
    bool everyWindowHasState() const override { return false; }
    bool startsWithContent(const QString& bundleID) const override { return starting.contains(bundleID); }
    QCoro::Task<QHash<int, WindowState>> capture(QString, QList<LiveWindow>) override { co_return {}; }
    QCoro::Task<> reopen(WindowState state, QString bundleID) override {
        reopened.append(state);
        if (onReopen)
            onReopen(state, bundleID);
        co_return;
    }
};

// The real launch service with two hooks: one run when an application is asked to reopen, one
// run right after the running applications were listed (to let one quit at that moment).
class HookedLaunchService final : public testkit::ForwardingLaunchService {
public:
    using ForwardingLaunchService::ForwardingLaunchService;
    std::function<void(const QString&)> onOpenApp;
    std::function<void(const QString&)> onNewWindow;
    std::function<void()> afterListing;

    QList<RunningApp> runningApps() override {
        QList<RunningApp> apps = inner.runningApps();
        if (afterListing)
            afterListing();
        return apps;
    }
    QCoro::Task<> openApp(QString bundleID) override {
        if (onOpenApp)
            onOpenApp(bundleID);
        return inner.openApp(bundleID);
    }
    QCoro::Task<> openNewWindow(QString bundleID) override {
        if (onNewWindow)
            onNewWindow(bundleID);
        return inner.openNewWindow(bundleID);
    }
};

// Adds `window` to the application with `pid` after `delay` on `clock`.
inline QCoro::Task<> showLater(ManualClock* clock, FakeAccessibility* ax, qint32 pid, FakeWindow window,
                               Duration delay) {
    co_await clock->sleep(delay);
    ax->addWindow(pid, window);
}

class RestoreWorld : public ::testing::Test {
protected:
    static constexpr double kHeight = 1200;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        container = std::move(opened.value());

        // Two displays side by side; LEFT is the main one.
        screens.setScreens({
            FakeScreens::fromTopLeft(1, QStringLiteral("LEFT"), QRectF(0, 0, 1920, 1200), QRectF(0, 0, 1920, 1200), kHeight),
            FakeScreens::fromTopLeft(2, QStringLiteral("RIGHT"), QRectF(1920, 0, 1920, 1200),
                                     QRectF(1920, 0, 1920, 1200), kHeight),
        });
        server.addDisplay(1, QRectF(0, 0, 1920, 1200), QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000a}")));
        server.addDisplay(2, QRectF(1920, 0, 1920, 1200), QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000b}")));
        server.setMainDisplay(1);

        launch = std::make_shared<HookedLaunchService>(platform);
        content->handled = {QStringLiteral("org.example.Terminal")};
        AppDependencies::Services services;
        services.launch = launch;
        services.displays = std::make_shared<SystemDisplayService>(screens, server, platform.currentProcessIdentifier());
        services.windows = std::make_shared<AXWindowService>(ax, platform, server, clock, 0.5f);
        services.permissions = std::make_shared<SystemPermissionService>(ax, platform);
        services.loginItems = std::make_shared<SystemLoginItemService>(logins);
        services.keepAwake = std::make_shared<SystemKeepAwakeService>(power);
        services.volume = volume;
        services.stateProviders = {std::make_shared<BrowserStateProvider>(runner), content};
        dependencies = std::make_unique<AppDependencies>(services);

        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([this] { return ax.isProcessTrusted(false); }, *defaults);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);
        controller->setAppActivation([this] { return zenspanActive; }, [this] { ++broughtToFront; });

        // A launched application shows the windows scripted for it.
        QObject::connect(&platform, &PlatformWorkspace::didLaunchApplication, &platform,
                         [this](const RunningApplication& app) {
                             ax.addApplication(app.processIdentifier);
                             for (const auto& [window, delay] : onLaunch.value(app.bundleIdentifier))
                                 detach(showLater(&clock, &ax, app.processIdentifier, window, delay));
                         });
        launch->onOpenApp = [this](const QString& bundleID) {
            for (const RunningApplication& app : platform.runningApplications()) {
                if (app.bundleIdentifier == bundleID)
                    for (const auto& [window, delay] : onReopen.value(bundleID))
                        detach(showLater(&clock, &ax, app.processIdentifier, window, delay));
            }
        };
    }

    void TearDown() override {
        controller.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DisplayInfo display(int i) { return dependencies->displays().currentDisplays().at(i); }

    // A running, installed application with no window yet; returns its process id.
    qint32 runApp(const QString& bundleID, bool hidden = false) {
        const qint32 pid = nextPid++;
        platform.install(bundleID, bundleID.section(QLatin1Char('.'), -1));
        platform.addRunning(pid, bundleID, bundleID.section(QLatin1Char('.'), -1), hidden);
        ax.addApplication(pid);
        return pid;
    }

    AXElement addWindow(qint32 pid, const QString& title, const QRectF& frame) {
        return ax.addWindow(pid, FakeWindow::make(title, title, frame));
    }

    // A saved window of `bundleID` on display `displayIndex` at `unit`.
    WindowLayout layout(const QString& bundleID, const QString& title, int displayIndex = 0,
                        UnitRect unit = {0.25, 0.25, 0.5, 0.5}) {
        WindowLayout l;
        l.bundleID = bundleID;
        l.appName = bundleID.section(QLatin1Char('.'), -1);
        l.title = title;
        l.display = display(displayIndex).ref;
        l.frame = unit;
        return l;
    }

    // A workspace in the store with these saved windows (orders 0, 1, …).
    Workspace* storedWorkspace(const QString& name, const QList<WindowLayout>& saved = {}) {
        auto* w = new Workspace(name, WorkspaceColor::blue, QStringLiteral("star"), 0, clock.now());
        for (qsizetype i = 0; i < saved.size(); ++i)
            w->addWindow(new WindowEntry(saved[i], i));
        SqliteSnapshotStore store(context());
        store.insertWorkspace(w);
        EXPECT_TRUE(store.save().ok());
        return w;
    }

    void deleteWorkspace(Workspace* w) {
        SqliteSnapshotStore store(context());
        store.deleteWorkspace(w);
        EXPECT_TRUE(store.save().ok());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ModelContext& context() { return *container->mainContext(); }

    // Runs the operation to its end on the manual clock; false when it did not end.
    bool finish(QCoro::Task<> task, Duration limit = 10min) { return runToCompletion(std::move(task), clock, limit); }

    // Starts an operation that is awaited later (or never).
    struct Started {
        std::shared_ptr<bool> done = std::make_shared<bool>(false);
    };
    Started start(QCoro::Task<> task) {
        Started s;
        detach([](QCoro::Task<> t, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await t;
            *done = true;
        }(std::move(task), s.done));
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    ManualClock clock;
    FakeAccessibility ax;
    FakePlatformWorkspace platform;
    FakeWindowServer server;
    FakeScreens screens;
    FakePowerAssertions power;
    FakeLoginItems logins;
    std::shared_ptr<RecordingScriptRunner> runner = std::make_shared<RecordingScriptRunner>();
    std::shared_ptr<ScriptedContentProvider> content = std::make_shared<ScriptedContentProvider>();
    std::shared_ptr<HookedLaunchService> launch;
    std::shared_ptr<FakeAppVolumeService> volume = std::make_shared<FakeAppVolumeService>();
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<WorkspaceController> controller;

    // Windows an application shows after being launched / asked to reopen, each after a delay.
    QHash<QString, QList<std::pair<FakeWindow, Duration>>> onLaunch;
    QHash<QString, QList<std::pair<FakeWindow, Duration>>> onReopen;
    bool zenspanActive = false;
    int broughtToFront = 0;
    qint32 nextPid = 100;
};

} // namespace zenspan::restoretest
