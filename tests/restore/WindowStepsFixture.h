#pragma once

// A scripted desktop for the window steps of a restore: the real window service over the
// in-memory Accessibility, native tab groups that select, close and move tabs out through the
// "Window" menu as a tabbing application does, two displays, and a restore coordinator whose
// pauses run on a manual clock and show up in the call log ("sleep 250ms", "block 80ms").

#include "fakes/FakeAccessibility.h"
#include "fakes/FakeCallLog.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakeWindowServer.h"
#include "fakes/LoggedClock.h"
#include "model/WindowLayout.h"
#include "restore/RestoreCoordinator.h"
#include "services/AXWindowService.h"
#include "services/DisplayService.h"
#include "services/SystemLaunchService.h"
#include "support/Coroutines.h"
#include "support/ManualClock.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace zenspan {

inline void PrintTo(const WindowRestoreOutcome& o, std::ostream* os) {
    switch (o.kind()) {
    case WindowRestoreOutcome::Kind::placed:
        *os << "placed(" << o.displayName().toStdString() << (o.isFallbackDisplay() ? ", fallback)" : ")");
        return;
    case WindowRestoreOutcome::Kind::skipped:
        *os << "skipped(" << int(o.reason()) << ")";
        return;
    case WindowRestoreOutcome::Kind::failed:
        *os << "failed(" << int(o.reason()) << ")";
        return;
    }
}

} // namespace zenspan

namespace zenspan::restoretest {

using namespace std::chrono_literals;

class FakeDisplays final : public DisplayService {
public:
    QList<DisplayInfo> list;
    QList<DisplayInfo> currentDisplays() override { return list; }
};

inline DisplayInfo display(const QString& name, const QString& uuid, const QRectF& frame, const QRectF& visible,
                           bool isMain) {
    DisplayInfo d;
    d.ref = DisplayRef{uuid, name, frame.width(), frame.height()};
    d.frame = frame;
    d.visibleFrame = visible;
    d.isMain = isMain;
    return d;
}

// LEFT (main) with a 30-point panel at the top, RIGHT beside it.
inline DisplayInfo leftDisplay() {
    return display(QStringLiteral("LEFT"), QStringLiteral("0000000A-0000-0000-0000-000000000000"),
                   QRectF(0, 0, 1920, 1200), QRectF(0, 30, 1920, 1170), true);
}
inline DisplayInfo rightDisplay() {
    return display(QStringLiteral("RIGHT"), QStringLiteral("0000000B-0000-0000-0000-000000000000"),
                   QRectF(1920, 0, 1920, 1200), QRectF(1920, 0, 1920, 1200), false);
}

// A saved window on `on` at the unit frame (x, y, w, h).
inline WindowLayout saved(const QString& bundleID, const QString& title, const DisplayInfo& on, UnitRect frame,
                          std::optional<SavedTab> tab = std::nullopt) {
    WindowLayout w;
    w.bundleID = bundleID;
    w.appName = bundleID.section(QLatin1Char('.'), -1);
    w.title = title;
    w.display = on.ref;
    w.frame = frame;
    w.tab = tab;
    return w;
}

// The live state of one scripted native tab group.
struct TabGroupModel {
    qint32 pid = 0;
    AXElement group;              // the "AXTabGroup" child of each tab's window
    QList<AXElement> windows;     // one per tab, in tab-bar order
    QList<AXElement> buttons;
    int selected = 0;
    QPointF shiftOnSplit;         // how far the group's window moves when a tab leaves it
};

class WindowStepsTest : public ::testing::Test {
protected:
    FakeCallLog log;
    FakeAccessibility ax{&log};
    FakeWindowServer server{&log};
    FakePlatformWorkspace workspace;
    ManualClock manual;
    LoggedClock clock{manual, log};
    std::shared_ptr<AXWindowService> windowService = std::make_shared<AXWindowService>(ax, workspace, server, clock);
    std::shared_ptr<SystemLaunchService> launchService = std::make_shared<SystemLaunchService>(workspace);
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    QList<RestoreStep> steps;
    QList<std::shared_ptr<TabGroupModel>> groups;
    // The group whose tab was pressed last, per process (where the menu command acts).
    QHash<qint32, std::shared_ptr<TabGroupModel>> lastPressed;

    void SetUp() override { displays->list = {leftDisplay(), rightDisplay()}; }

    RestoreCoordinator::Settings settings() {
        RestoreCoordinator::Settings s;
        s.launch = launchService;
        s.windows = windowService;
        s.displays = displays;
        s.isAccessibilityTrusted = true;
        s.clock = &clock;
        s.sleep = [this](Duration d) -> QCoro::Task<void> {
            log.add(QStringLiteral("sleep %1ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
            co_await manual.sleep(d);
        };
        s.progress = [this](const RestoreStep& step) { steps.append(step); };
        return s;
    }

    std::optional<AXElement> applicationElement(qint32 pid) { return ax.applicationElement(pid); }

    template <typename T>
    auto run(QCoro::Task<T> task) {
        return runToCompletion(std::move(task), manual, std::chrono::hours(1));
    }

    // --- the desktop ---

    RunningApp app(qint32 pid, const QString& bundleID) {
        const RunningApplication a = workspace.addRunning(pid, bundleID, bundleID.section(QLatin1Char('.'), -1));
        return RunningApp{a.processIdentifier, a.bundleIdentifier, a.localizedName, false};
    }

    AXElement window(qint32 pid, const QString& label, const QString& title, const QRectF& frame) {
        return ax.addWindow(pid, FakeWindow::make(label, title, frame));
    }

    // The application's windows as the restore lists them (tabs pressed one by one).
    QList<LiveWindow> listed(const RunningApp& a) {
        RunningApplication application;
        application.processIdentifier = a.pid;
        application.bundleIdentifier = a.bundleID;
        application.localizedName = a.name;
        return windowService->windows(application, true);
    }
    LiveWindow listedWindow(const RunningApp& a, const QString& title) {
        for (const LiveWindow& w : listed(a)) {
            if (w.title == title)
                return w;
        }
        ADD_FAILURE() << "no window " << title.toStdString();
        return {};
    }

    // A native tab group with one window per title, all on `frame`, showing tab `selected`.
    // Its application gets a "Window" menu with "Move Tab to New Window" unless `withMenu` is
    // false.
    std::shared_ptr<TabGroupModel> tabGroup(qint32 pid, const QStringList& titles, const QRectF& frame,
                                            int selected = 0, bool withMenu = true) {
        QList<FakeWindow> tabs;
        for (const QString& title : titles)
            tabs.append(FakeWindow::make(title, title, frame));
        const FakeTabGroup built = ax.addTabGroup(pid, tabs, selected);
        auto model = std::make_shared<TabGroupModel>();
        model->pid = pid;
        model->group = built.group;
        model->windows = built.windows;
        model->buttons = built.buttons;
        model->selected = selected;
        groups.append(model);
        for (int j = 0; j < model->buttons.size(); ++j)
            installTab(model, model->buttons[j], model->windows[j]);
        if (withMenu && !ax.menuItemElement(pid, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window"))) {
            ax.addMenuBar(pid, {FakeMenu{QStringLiteral("Window"), {QStringLiteral("Move Tab to New Window")}}});
            const AXElement item =
                ax.menuItemElement(pid, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window"));
            ax.onAction(item, ax::Press, [this, pid] {
                moveSelectedTabOut(pid);
                return AXError::Success;
            });
        }
        return model;
    }

    AXElement shown(const TabGroupModel& g) const { return g.windows[g.selected]; }

    void setFrame(const AXElement& w, const QRectF& frame) {
        ax.set(w, ax::Position, frame.topLeft());
        ax.set(w, ax::Size, frame.size());
    }
    QRectF frameOf(const AXElement& w) const { return ax.frameOf(w).value_or(QRectF()); }

private:
    void installTab(const std::shared_ptr<TabGroupModel>& model, const AXElement& button, const AXElement& win) {
        ax.onAction(button, ax::Press, [this, model, button] {
            select(model, int(model->buttons.indexOf(button)));
            lastPressed.insert(model->pid, model);
            return AXError::Success;
        });
        const AXElement close = ax.closeButton(win);
        ax.onAction(close, ax::Press, [this, model, win, close] {
            const int j = int(model->windows.indexOf(win));
            if (j >= 0) {
                removeTab(model, j);
            } else {
                // Moved out of the group: an ordinary window.
                QList<AXElement> list = ax.windowsOf(model->pid);
                list.removeAll(win);
                ax.set(ax.applicationElement(model->pid), ax::Windows, list);
            }
            ax.vanish(win);
            ax.vanish(close);
            return AXError::Success;
        });
    }

    void replaceShown(qint32 pid, const AXElement& from, const std::optional<AXElement>& to) {
        QList<AXElement> list = ax.windowsOf(pid);
        const qsizetype at = list.indexOf(from);
        if (at < 0)
            return;
        if (to)
            list[at] = *to;
        else
            list.removeAt(at);
        ax.set(ax.applicationElement(pid), ax::Windows, list);
    }

    // Tabs share their window's frame and state: the tab shown next takes them over.
    void takeOver(const AXElement& from, const AXElement& to) {
        for (const QString& attribute : {QString(ax::Position), QString(ax::Size), QString(ax::Minimized),
                                         QString(ax::FullScreen)}) {
            if (auto v = ax.peek(from, attribute))
                ax.set(to, attribute, *v);
        }
    }

    void select(const std::shared_ptr<TabGroupModel>& g, int j) {
        if (j < 0 || j == g->selected)
            return;
        takeOver(shown(*g), g->windows[j]);
        replaceShown(g->pid, shown(*g), g->windows[j]);
        g->selected = j;
        for (int k = 0; k < g->buttons.size(); ++k)
            ax.set(g->buttons[k], ax::Value, k == j);
    }

    // Takes tab j out of the group; the group shows its neighbour when j was shown, and a group
    // left with one tab is a plain window.
    void removeTab(const std::shared_ptr<TabGroupModel>& g, int j) {
        const AXElement leaving = g->windows[j];
        if (j == g->selected && g->windows.size() > 1) {
            const int next = j + 1 < g->windows.size() ? j + 1 : j - 1;
            takeOver(leaving, g->windows[next]);
            replaceShown(g->pid, leaving, g->windows[next]);
        } else if (j == g->selected) {
            replaceShown(g->pid, leaving, std::nullopt);
        }
        g->windows.removeAt(j);
        g->buttons.removeAt(j);
        if (j < g->selected || (j == g->selected && g->selected >= g->windows.size()))
            g->selected = std::max(0, g->selected - 1);
        for (int k = 0; k < g->buttons.size(); ++k)
            ax.set(g->buttons[k], ax::Value, k == g->selected);
        ax.set(g->group, ax::Children, g->buttons);
        ax.set(leaving, ax::Children, QList<AXElement>{});
    }

    void moveSelectedTabOut(qint32 pid) {
        const auto g = lastPressed.value(pid);
        if (!g || g->windows.size() < 2)
            return;
        const int j = g->selected;
        const AXElement leaving = g->windows[j];
        const QRectF frame = frameOf(leaving);
        removeTab(g, j);
        // The tab becomes a window of its own, behind the others, a little offset.
        setFrame(leaving, frame.translated(30, 30));
        QList<AXElement> list = ax.windowsOf(pid);
        list.append(leaving);
        ax.set(ax.applicationElement(pid), ax::Windows, list);
        if (!g->shiftOnSplit.isNull()) {
            const AXElement stays = shown(*g);
            setFrame(stays, frameOf(stays).translated(g->shiftOnSplit));
        }
    }
};

} // namespace zenspan::restoretest
