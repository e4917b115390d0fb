#pragma once

// The world of the screen tests: the restore tests' world (in-memory platform under the real
// services, a real store in a temporary folder, the application state, the manual clock and
// the workspace controller) plus the screens' environment and a few helpers to make stored
// workspaces and find widgets by object name.

#include "../restore/RestoreWorld.h"

#include "model/LaunchProfile.h"
#include "screens/ScreenEnvironment.h"
#include "support/Localization.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace zenspan::screenstest {

class ScreensWorld : public restoretest::RestoreWorld {
protected:
    void SetUp() override {
        RestoreWorld::SetUp();
        installTranslations();
        appState->setConnectedDisplays(dependencies->displays().currentDisplays());
    }

    void TearDown() override {
        settle();
        RestoreWorld::TearDown();
    }

    ScreenEnvironment environment() {
        ScreenEnvironment env;
        env.appState = appState.get();
        env.controller = controller.get();
        env.context = &context();
        env.dependencies = dependencies.get();
        env.clock = &clock;
        env.openWorkspaceSettings = [this](Workspace& w) { settingsOpened.append(w.id()); };
        return env;
    }

    // A stored workspace at `sortIndex` with one launch profile per application name (in
    // order) and the given saved windows.
    Workspace* addWorkspace(const QString& name, qint64 sortIndex, const QStringList& apps = {},
                            const QList<WindowLayout>& saved = {}) {
        auto* w = new Workspace(name, WorkspaceColor::blue, QStringLiteral("rectangle.3.group"), sortIndex, clock.now());
        for (qsizetype i = 0; i < apps.size(); ++i)
            w->addLaunchProfile(new LaunchProfile(QStringLiteral("org.example.") + apps[i], apps[i], i));
        for (qsizetype i = 0; i < saved.size(); ++i)
            w->addWindow(new WindowEntry(saved[i], i));
        context().insert(w);
        EXPECT_TRUE(context().save().ok());
        return w;
    }

    // Lets queued work run (reloads, started tasks, deferred deletes).
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T = QWidget>
    static T* child(const QObject* root, const QString& name) {
        return root->findChild<T*>(name);
    }
    static QString text(const QObject* root, const QString& name) {
        auto* label = root->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // Shown when its window is: not hidden by itself or by a parent below `root`.
    static bool shown(const QWidget* root, const QString& name) {
        auto* w = root->findChild<QWidget*>(name);
        return w && w->isVisibleTo(const_cast<QWidget*>(root));
    }
    // The top-level widget (sheet, alert) with this object name, when open.
    template <typename T = QWidget>
    static T* topLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name && w->isVisible())
                return qobject_cast<T*>(w);
        }
        return nullptr;
    }

    QList<QUuid> settingsOpened;
};

} // namespace zenspan::screenstest
