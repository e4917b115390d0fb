// The real application object on the real X11 backings, in the headless session of scripts/test:
// capture three xterms from the menu-bar window's capture row, switch back to the saved layout
// after moving them, and turn the workspace off.
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {

using testkit::runTool;
using testkit::Xterm;

// Polls, letting the application work, until `done` holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

QString xid(const Xterm* xterm) { return QString::number(xterm->window); }

QRect geometryOf(const QString& window) {
    return testkit::xdotoolGeometry(window.toULongLong());
}

struct AppEndToEndTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ZenspanApp> app;
    testkit::Xterms xterms;

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !LiveBackings::canReachDisplay())
            GTEST_SKIP() << "needs the headless X session of scripts/test";
        if (runTool("which", {"xterm"}).isEmpty() || runTool("which", {"xdotool"}).isEmpty())
            GTEST_SKIP() << "needs xterm and xdotool";
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(AppState::hasCompletedOnboardingKey, true);
    }

    void TearDown() override {
        // A window operation still running would outlive the services it uses.
        if (app)
            testkit::waitUntil([&] { return !app->controller().isBusy(); }, 30000);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        xterms.stopAll();
    }

    Xterm* startXterm(const QString& stem, const QString& geometry) {
        testkit::XtermOptions options;
        options.title = stem + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        options.geometry = geometry;
        options.command.clear(); // the user's shell
        return xterms.start(options);
    }

    ModelContext& context() { return *app->container().mainContext(); }

    template <typename T>
    static T* findInTopLevels(const QString& name, const std::function<bool(T*)>& accept = {}) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && qobject_cast<T*>(top) && (!accept || accept(qobject_cast<T*>(top))))
                return qobject_cast<T*>(top);
            for (T* child : top->findChildren<T*>(name))
                if (child->isVisible() && (!accept || accept(child)))
                    return child;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(AppEndToEndTest, CaptureSwitchBackAndTurnOff) {
    Xterm* a = startXterm("zs-a", "70x12+120+140");
    Xterm* b = startXterm("zs-b", "70x12+760+160");
    Xterm* c = startXterm("zs-c", "70x12+2100+200");
    ASSERT_TRUE(a && b && c) << "xterms did not show";
    const QRect savedA = geometryOf(xid(a)), savedB = geometryOf(xid(b)), savedC = geometryOf(xid(c));

    ZenspanApp::Options options;
    options.storePath = dir.filePath("store/default.store");
    options.defaults = defaults.get();
    options.showTrayIcon = false;
    options.showMainWindow = false;
    auto started = ZenspanApp::start(options);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ZenspanApp>>(started)) << std::get<QString>(started).toStdString();
    app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
    ASSERT_TRUE(app->appState().isAccessibilityTrusted()) << "openbox should answer as an EWMH window manager";

    // The capture row of the menu-bar window: the main window opens with the capture sheet.
    app->menuBarWindow()->view()->findChild<QAbstractButton*>("captureRow")->click();
    ASSERT_NE(app->mainWindow(), nullptr);
    QPushButton* save = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        save = findInTopLevels<QPushButton>("captureSaveButton", [](QPushButton* b) { return b->isEnabled(); });
        return save != nullptr;
    })) << "the capture sheet did not offer Save";
    EXPECT_FALSE(app->appState().isCaptureRequested());
    save->click();

    Workspace* workspace = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto all = context().fetchWorkspaces();
        if (!all.ok() || all.value().isEmpty())
            return false;
        workspace = all.value().first();
        return true;
    })) << "no workspace was saved";
    const QUuid id = workspace->id();
    QStringList titles;
    for (WindowEntry* entry : workspace->windows())
        titles << entry->title();
    for (const Xterm* x : {a, b, c})
        EXPECT_TRUE(titles.contains(x->title)) << x->title.toStdString() << " not among " << titles.join(", ").toStdString();
    // The sidebar lists it by name.
    EXPECT_TRUE(waitUntil([&] {
        if (!app->mainWindow())
            return false;
        const auto labels = app->mainWindow()->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel* l) { return l->isVisible() && l->text() == workspace->name(); });
    })) << "the sidebar does not show " << workspace->name().toStdString();

    // Move them away, then Switch from the detail header puts them back.
    runTool("xdotool", {"windowmove", xid(a), "900", "600"});
    runTool("xdotool", {"windowmove", xid(b), "300", "700"});
    runTool("xdotool", {"windowmove", xid(c), "2600", "650"});
    ASSERT_TRUE(waitUntil([&] { return geometryOf(xid(a)).topLeft() != savedA.topLeft(); }));

    QPushButton* action = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        action = findInTopLevels<QPushButton>("headerActionButton", [](QPushButton* b) { return b->isEnabled(); });
        return action != nullptr;
    })) << "the detail header shows no action";
    action->click();
    ASSERT_TRUE(waitUntil([&] {
        return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional<QUuid>(id);
    }, 30000)) << "the switch did not end with the workspace active";
    auto near = [](const QRect& now, const QRect& saved) {
        return std::abs(now.x() - saved.x()) <= 24 && std::abs(now.y() - saved.y()) <= 40;
    };
    EXPECT_TRUE(waitUntil([&] {
        return near(geometryOf(xid(a)), savedA) && near(geometryOf(xid(b)), savedB) &&
               near(geometryOf(xid(c)), savedC);
    })) << "windows not back: " << geometryOf(xid(a)).x() << "," << geometryOf(xid(a)).y() << " vs "
        << savedA.x() << "," << savedA.y();

    // Turn Off clears the active workspace.
    ASSERT_TRUE(waitUntil([&] {
        action = findInTopLevels<QPushButton>("headerActionButton",
                                              [](QPushButton* b) { return b->isEnabled() && b->text() == "Turn Off"; });
        return action != nullptr;
    })) << "the detail header offers no Turn Off";
    action->click();
    EXPECT_TRUE(waitUntil([&] { return !app->appState().activeWorkspaceID().has_value(); }));
}
