/*
 * Gives each test an application that runs on fakes owned by the fixture, with its store and
 * settings in a temporary directory. A test calls start(), works through the accessors, and calls
 * settle() to let queued work run; time moves only when the test advances the clock. The
 * application holds plain pointers to the fakes, the clock and the defaults, so it has to be
 * destroyed before them.
 */
#pragma once

#include "app/ZenspanApp.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeHotKeys.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "support/Localization.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zenspan::testing {

// The whole application object over the in-memory platform: a temporary store and settings,
// the manual clock, no tray item and no main window until a test opens one.
class AppHarness : public ::testing::Test {
protected:
    FakeAccessibility accessibility;
    FakeWindowServer windowServer;
    FakeScreens screens;
    FakePlatformWorkspace workspace;
    FakePowerAssertions power;
    FakeLoginItems loginItems;
    FakeHotKeys hotKeys;
    ManualClock clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ZenspanApp> app;

    void SetUp() override {
        // A fatal failure here makes the framework skip the test body.
        ASSERT_TRUE(dir.isValid());
        installTranslations();
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        screens.addScreen(FakeScreens::fromTopLeft(1, "LEFT", QRectF(0, 0, 1920, 1200), QRectF(0, 24, 1920, 1176), 1200));
    }

    void TearDown() override {
        app.reset();
        // Objects released with deleteLater() are not deleted by processEvents() outside an event
        // loop, so they are flushed here while the fakes still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each call names the same store file and the current `defaults`, so a test can replace
    // `defaults` before starting, or start a second time on the data of the first run.
    ZenspanApp::Options options() {
        ZenspanApp::Options o;
        o.storePath = dir.filePath("store/default.store");
        o.defaults = defaults.get();
        o.clock = &clock;
        o.platform = PlatformBackings{&accessibility, &windowServer, &screens, &workspace, &power, &loginItems, &clock};
        o.platform->hotKeys = &hotKeys;
        o.showMainWindow = false;
        o.showTrayIcon = false;
        return o;
    }

    // Starts the application; fails the test when it does not start.
    void start() {
        auto started = ZenspanApp::start(options());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ZenspanApp>>(started))
            << std::get<QString>(started).toStdString();
        app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
    }

    // These accessors dereference `app`, so they are valid only between a successful start and
    // app.reset().
    ModelContext& context() { return *app->container().mainContext(); }
    AppState& state() { return app->appState(); }
    WorkspaceController& controller() { return app->controller(); }

    Workspace* addWorkspace(const QString& name, qint64 sortIndex, WorkspaceColor color = WorkspaceColor::blue) {
        auto* ws = new Workspace(name, color, QStringLiteral("rectangle.3.group"), sortIndex, clock.now());
        context().insert(ws);
        // EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns
        // a value.
        EXPECT_TRUE(context().save().ok());
        return ws;
    }

    void addSnapshot(Workspace* ws, Snapshot::Reason reason, const QDateTime& date) {
        auto* snapshot = new Snapshot(reason, {}, date, std::nullopt);
        // The snapshot is attached through its workspace and saved with it, with no insert of its
        // own.
        ws->addSnapshot(snapshot);
        EXPECT_TRUE(context().save().ok());
    }

    // Lets queued work (rebuilds, started tasks) run.
    static void settle() {
        // Handling one event can queue another, so several passes are made. Work sleeping on the
        // manual clock stays pending.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace zenspan::testing
