#pragma once

// In-memory stand-ins for the services capture reads, a store whose saves can be made to fail,
// and a small world that builds coordinators and a controller over them.

#include "capture/CaptureCoordinator.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/LaunchProfile.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "services/AppDependencies.h"
#include "services/AppStateProvider.h"
#include "services/DisplayService.h"
#include "services/KeepAwakeService.h"
#include "services/LaunchService.h"
#include "services/LoginItemService.h"
#include "services/PermissionService.h"
#include "services/WindowService.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace zenspan::capturetest {

class FakeWindowService final : public WindowService {
public:
    QList<LiveWindow> list;
    // What the next reads find, one read each, before `list` again.
    QList<QList<LiveWindow>> nextReads;
    QList<bool> includeTabsCalls;

    QList<LiveWindow> allWindows(bool includeTabs) override {
        includeTabsCalls.append(includeTabs);
        return nextReads.isEmpty() ? list : nextReads.takeFirst();
    }
    QList<LiveWindow> windows(const RunningApplication&, bool) override { return {}; }
    bool setFrame(const LiveWindow&, const QRectF&) override { return false; }
    void raise(const LiveWindow&) override {}
    void makeMain(const LiveWindow&) override {}
    bool setMinimized(const LiveWindow&, bool) override { return false; }
    void press(const AXElement&) override {}
    std::optional<AXElement> menuItem(const AXElement&, const QString&, const QString&) override { return {}; }
    bool close(const LiveWindow&) override { return false; }
};

class FakeDisplayService final : public DisplayService {
public:
    QList<DisplayInfo> list;
    // What the next reads find, one read each, before `list` again.
    QList<QList<DisplayInfo>> nextReads;
    QList<DisplayInfo> currentDisplays() override { return nextReads.isEmpty() ? list : nextReads.takeFirst(); }
};

class FakeLaunchService final : public LaunchService {
public:
    QList<RunningApp> apps;
    QList<RunningApp> runningApps() override { return apps; }
    bool isInstalled(const QString&) override { return true; }
    QCoro::Task<RunningApp> launch(QString bundleID) override { co_return RunningApp{1, bundleID, bundleID, false}; }
    void activate(qint32) override {}
    QCoro::Task<> open(QList<QUrl>, QString) override { co_return; }
    void unhide(qint32) override {}
    void hide(qint32) override {}
    QCoro::Task<> openApp(QString) override { co_return; }
};

// Answers with fixed states per position. With a clock and a delay it suspends on that clock
// before answering; `duringCapture` runs while it is asked (as if the user acted meanwhile).
class FakeStateProvider final : public AppStateProvider {
public:
    QSet<QString> handled;
    QHash<int, WindowState> answer;
    ManualClock* clock = nullptr;
    Duration delay{0};
    std::function<void()> duringCapture;
    QList<std::pair<QString, QList<LiveWindow>>> calls;

    bool handles(const QString& bundleID) const override { return handled.contains(bundleID); }
    bool everyWindowHasState() const override { return true; }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override {
        calls.append({bundleID, windows});
        if (duringCapture)
            duringCapture();
        if (clock)
            co_await clock->sleep(delay);
        // A copy: QCoro's co_return moves from any non-const lvalue, a member included.
        QHash<int, WindowState> copy = answer;
        co_return copy;
    }
    QCoro::Task<> reopen(WindowState, QString) override { co_return; }
};

class FakePermissionService final : public PermissionService {
public:
    bool trusted = true;
    bool isTrusted() const override { return trusted; }
    void promptForTrust() override {}
    void openAccessibilitySettings() override {}
};

class FakeLoginItemService final : public LoginItemService {
public:
    bool isEnabled() const override { return false; }
    bool requiresApproval() const override { return false; }
    void setEnabled(bool) override {}
};

class FakeKeepAwakeService final : public KeepAwakeService {
public:
    bool active = false;
    bool isActive() const override { return active; }
    void setActive(bool a) override { active = a; }
};

// The real store over a context, whose next `failures` saves fail (before touching the disk).
class FlakyStore final : public SnapshotStore {
public:
    explicit FlakyStore(ModelContext& context) : inner(context) {}
    int failures = 0;
    int saves = 0;

    StoreResult<QList<Workspace*>> workspacesBySortIndex() override { return inner.workspacesBySortIndex(); }
    void insertWorkspace(Workspace* w) override { inner.insertWorkspace(w); }
    void deleteWorkspace(Workspace* w) override { inner.deleteWorkspace(w); }
    void deleteSnapshot(Snapshot* s) override { inner.deleteSnapshot(s); }
    void deleteWindowEntry(WindowEntry* e) override { inner.deleteWindowEntry(e); }
    void deleteLaunchProfile(LaunchProfile* p) override { inner.deleteLaunchProfile(p); }
    StoreResult<void> save() override {
        ++saves;
        if (failures > 0) {
            --failures;
            return StoreError{QStringLiteral("disk full")};
        }
        return inner.save();
    }

    SqliteSnapshotStore inner;
};

inline DisplayInfo display(const QString& name, const QString& uuid, const QRectF& frame, bool isMain) {
    DisplayInfo d;
    d.ref = DisplayRef{uuid, name, frame.width(), frame.height()};
    d.frame = frame;
    d.visibleFrame = frame;
    d.isMain = isMain;
    return d;
}

inline const DisplayInfo& leftDisplay() {
    static const DisplayInfo d = display(QStringLiteral("LEFT"), QStringLiteral("00000000-0000-0000-0000-00000000000A"),
                                         QRectF(0, 0, 1920, 1200), true);
    return d;
}

inline const DisplayInfo& rightDisplay() {
    static const DisplayInfo d = display(QStringLiteral("RIGHT"), QStringLiteral("00000000-0000-0000-0000-00000000000B"),
                                         QRectF(1920, 0, 1920, 1200), false);
    return d;
}

// A live window; `element` 0 leaves it without an Accessibility element.
inline LiveWindow window(const QString& bundleID, const QString& title, const QRectF& frame, qint32 pid,
                         qint64 token, quint64 element = 0) {
    LiveWindow w;
    w.handle.pid = pid;
    w.handle.token = token;
    if (element)
        w.handle.element = AXElement(1, element);
    w.bundleID = bundleID;
    w.appName = bundleID.section(QLatin1Char('.'), -1);
    w.title = title;
    w.frame = frame;
    return w;
}

inline WindowState browserState(const QStringList& urls) {
    return WindowState(BrowserWindowState{urls, 0, false});
}

// The services, a real store in a temporary folder, the application state and a controller.
class CaptureWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        openStore();
        windows->list.clear();
        displays->list = {leftDisplay(), rightDisplay()};
        providers = {provider};
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([this] { return permissions->trusted; }, *defaults);
        AppDependencies::Services services;
        services.displays = displays;
        services.windows = windows;
        services.launch = launch;
        services.permissions = permissions;
        services.loginItems = std::make_shared<FakeLoginItemService>();
        services.keepAwake = std::make_shared<FakeKeepAwakeService>();
        services.stateProviders = providers;
        dependencies = std::make_unique<AppDependencies>(services);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);
    }

    void TearDown() override {
        controller.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void openStore() {
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        container = std::move(opened.value());
    }

    // Closes the store and opens the same file again: what follows reads only the disk.
    void reopenStore() {
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        openStore();
    }

    ModelContext& context() { return *container->mainContext(); }

    std::shared_ptr<CaptureCoordinator> coordinator(bool trusted = true, QSet<SystemShortcut> reserved = {}) {
        return std::make_shared<CaptureCoordinator>(windows, displays, launch, trusted, providers,
                                                    [reserved] { return reserved; });
    }

    QList<Workspace*> workspaces() {
        auto all = SqliteSnapshotStore(context()).workspacesBySortIndex();
        EXPECT_TRUE(all.ok());
        return all.ok() ? all.value() : QList<Workspace*>();
    }

    // A stored workspace with these saved windows (orders 0…) and launch profiles of their apps.
    Workspace* storedWorkspace(const QString& name, const QList<WindowLayout>& saved,
                               const QStringList& extraApps = {}) {
        auto* w = new Workspace(name, WorkspaceColor::blue, QStringLiteral("star"), 0,
                                clock.now().addDays(-1));
        for (qsizetype i = 0; i < saved.size(); ++i)
            w->addWindow(new WindowEntry(saved[i], i));
        SqliteSnapshotStore store(context());
        store.insertWorkspace(w);
        for (const QString& app : extraApps)
            w->addLaunchProfile(new LaunchProfile(app, app, 0));
        EXPECT_TRUE(store.save().ok());
        return w;
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    ManualClock clock;
    std::shared_ptr<FakeWindowService> windows = std::make_shared<FakeWindowService>();
    std::shared_ptr<FakeDisplayService> displays = std::make_shared<FakeDisplayService>();
    std::shared_ptr<FakeLaunchService> launch = std::make_shared<FakeLaunchService>();
    std::shared_ptr<FakePermissionService> permissions = std::make_shared<FakePermissionService>();
    std::shared_ptr<FakeStateProvider> provider = std::make_shared<FakeStateProvider>();
    QList<std::shared_ptr<AppStateProvider>> providers;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<WorkspaceController> controller;
};

// A saved layout on the left display.
inline WindowLayout layout(const QString& bundleID, const QString& title, UnitRect frame = {0, 0, 0.5, 0.5}) {
    WindowLayout l;
    l.bundleID = bundleID;
    l.appName = bundleID.section(QLatin1Char('.'), -1);
    l.title = title;
    l.display = leftDisplay().ref;
    l.frame = frame;
    return l;
}

} // namespace zenspan::capturetest
