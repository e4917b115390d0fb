#pragma once

// The end-to-end tests' fixture: the real application on the live backings of the headless
// session of scripts/test, over a store and settings of the test's own (onboarding done), with
// xterms the test starts. A window operation still running when the test ends is let finish
// before the application goes, so it never outlives the services it uses.

#include "app/LiveBackings.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "workspace/WorkspaceController.h"
#include "common/MenuBarRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <variant>

namespace zenspan::apptest {

// The application with neither tray icon nor main window at start, over the store in `dir` and
// the settings `defaults`: the application, or why it did not start.
inline std::variant<std::unique_ptr<ZenspanApp>, QString> startWithoutWindows(const QTemporaryDir& dir,
                                                                               UserDefaults* defaults) {
    ZenspanApp::Options options;
    options.storePath = dir.filePath("store/default.store");
    options.defaults = defaults;
    options.showTrayIcon = false;
    options.showMainWindow = false;
    return ZenspanApp::start(options);
}

// Whether the client window has the keyboard: the window manager names it the active window
// and the X input focus is on it or inside it.
inline bool hasKeyboard(X11Connection& conn, xcb_window_t client) {
    if (conn.activeWindow() != client)
        return false;
    xcb_connection_t* c = conn.xcb();
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(focus);
    for (int depth = 0; depth < 16 && w != XCB_WINDOW_NONE && w != conn.root(); ++depth) {
        if (w == client)
            return true;
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        w = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
    }
    return false;
}

struct AppSession : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ZenspanApp> app;
    testkit::Xterms xterms;

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !LiveBackings::canReachDisplay())
            GTEST_SKIP() << "needs the headless X session of scripts/test";
        if (testkit::runTool("which", {"xterm"}).isEmpty() || testkit::runTool("which", {"xdotool"}).isEmpty())
            GTEST_SKIP() << "needs xterm and xdotool";
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(AppState::hasCompletedOnboardingKey, true);
    }

    void TearDown() override {
        if (app)
            testkit::waitUntil([&] { return !app->controller().isBusy(); }, 30000);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        xterms.stopAll();
    }

    // An xterm titled `stem-<random>` running the user's shell, once the window manager shows it.
    testkit::Xterm* startXterm(const QString& stem, const QString& geometry) {
        testkit::XtermOptions options;
        options.title = stem + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        options.geometry = geometry;
        options.command.clear();
        return xterms.start(options);
    }

    // The application with neither tray icon nor main window at start.
    void startApp() {
        auto started = startWithoutWindows(dir, defaults.get());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ZenspanApp>>(started))
            << std::get<QString>(started).toStdString();
        app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
    }

    ModelContext& context() { return *app->container().mainContext(); }
};

// The first visible widget named `name` (of type T) in any window, or null.
template <typename T>
T* findVisible(const QString& name, const std::function<bool(T*)>& accept = {}) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && qobject_cast<T*>(top) && top->isVisible()
            && (!accept || accept(qobject_cast<T*>(top))))
            return qobject_cast<T*>(top);
        for (T* child : top->findChildren<T*>(name))
            if (child->isVisible() && (!accept || accept(child)))
                return child;
    }
    return nullptr;
}

// Captures through the menu-bar window's capture row and the sheet's Save: the first saved
// workspace, or null (with the failure added) when the sheet or the save did not come.
inline Workspace* captureFromMenuBar(AppSession& session) {
    testkit::menuBarRow(*session.app, "captureRow")->click();
    QPushButton* save = nullptr;
    if (!testkit::waitUntil([&] {
            save = findVisible<QPushButton>("captureSaveButton", [](QPushButton* b) { return b->isEnabled(); });
            return save != nullptr;
        })) {
        ADD_FAILURE() << "the capture sheet did not offer Save";
        return nullptr;
    }
    save->click();
    Workspace* workspace = nullptr;
    if (!testkit::waitUntil([&] {
            auto all = session.context().fetchWorkspaces();
            if (!all.ok() || all.value().isEmpty())
                return false;
            workspace = all.value().first();
            return true;
        }))
        ADD_FAILURE() << "no workspace was saved";
    return workspace;
}

} // namespace zenspan::apptest
