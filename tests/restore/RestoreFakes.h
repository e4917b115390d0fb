#pragma once

// The restore pipeline's test world: the in-memory platform (Accessibility, desktop, window
// server, screens) under the real window, launch and display services, a scripted content
// provider, and a manual clock. Every launch-service call, every pause and every Accessibility
// call goes into one call log, so a test sees their order.

#include "fakes/FakeAccessibility.h"
#include "fakes/FakeCallLog.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "restore/RestoreCoordinator.h"
#include "services/AXWindowService.h"
#include "services/AppStateProvider.h"
#include "services/DisplayService.h"
#include "services/SystemDisplayService.h"
#include "services/SystemLaunchService.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "support/ManualClock.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace zenspan::pipelinetest {

using namespace std::chrono_literals;

// One line per entry, for failure messages.
inline std::string show(const QStringList& lines) {
    return ("\n  " + lines.join(QStringLiteral("\n  "))).toStdString();
}
inline QStringList texts(const QList<RestoreStep>& steps) {
    QStringList out;
    for (const RestoreStep& step : steps)
        out.append(step.text());
    return out;
}

inline QString millis(Duration d) {
    return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + QStringLiteral("ms");
}

// The manual clock, writing every pause into the call log ("sleep 250ms", "block 60ms").
class PipelineClock final : public Clock {
public:
    PipelineClock(ManualClock& inner, FakeCallLog& log) : m_inner(inner), m_log(log) {}

    QDateTime now() const override { return m_inner.now(); }
    Instant monotonicNow() const override { return m_inner.monotonicNow(); }
    QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) override {
        m_log.add(QStringLiteral("sleep ") + millis(d));
        return m_inner.sleep(d, token);
    }
    void blockFor(Duration d) override {
        m_log.add(QStringLiteral("block ") + millis(d));
        m_inner.blockFor(d);
    }

private:
    ManualClock& m_inner;
    FakeCallLog& m_log;
};

// The real launch service over the fake desktop, logging each call.
class LoggingLaunchService final : public LaunchService {
public:
    LoggingLaunchService(FakePlatformWorkspace& platform, FakeCallLog& log) : inner(platform), m_log(log) {}

    // Run when an application is asked to reopen, and when items are handed to one.
    std::function<void(const QString&)> onOpenApp;
    std::function<void(const QString&)> onOpenNewWindow;
    std::function<void(const QList<QUrl>&, const QString&)> onOpen;

    QList<RunningApp> runningApps() override {
        m_log.add(QStringLiteral("running apps"));
        return inner.runningApps();
    }
    bool isInstalled(const QString& bundleID) override { return inner.isInstalled(bundleID); }
    QCoro::Task<RunningApp> launch(QString bundleID) override {
        m_log.add(QStringLiteral("launch ") + bundleID);
        return inner.launch(bundleID);
    }
    void activate(qint32 pid) override {
        m_log.add(QStringLiteral("activate %1").arg(pid));
        inner.activate(pid);
    }
    QCoro::Task<> open(QList<QUrl> items, QString bundleID) override {
        QStringList texts;
        for (const QUrl& url : items)
            texts.append(url.toString());
        m_log.add(QStringLiteral("open ") + bundleID + QLatin1Char(' ') + texts.join(QLatin1Char(' ')));
        if (onOpen)
            onOpen(items, bundleID);
        return inner.open(items, bundleID);
    }
    void unhide(qint32 pid) override {
        m_log.add(QStringLiteral("unhide %1").arg(pid));
        inner.unhide(pid);
    }
    void hide(qint32 pid) override {
        m_log.add(QStringLiteral("hide %1").arg(pid));
        inner.hide(pid);
    }
    QCoro::Task<> openApp(QString bundleID) override {
        m_log.add(QStringLiteral("openApp ") + bundleID);
        if (onOpenApp)
            onOpenApp(bundleID);
        return inner.openApp(bundleID);
    }
    std::optional<int> exitStatus(qint32 pid) override { return inner.exitStatus(pid); }
    QCoro::Task<> openNewWindow(QString bundleID) override {
        m_log.add(QStringLiteral("openNewWindow ") + bundleID);
        if (onOpenNewWindow)
            onOpenNewWindow(bundleID);
        co_return;
    }

    SystemLaunchService inner;

private:
    FakeCallLog& m_log;
};

// Short text of a content, for the call log.
inline QString describe(const WindowState& state) {
    if (const auto* b = state.browser())
        return QStringLiteral("tabs ") + b->urls.join(QLatin1Char(','));
    if (const auto* t = state.terminal())
        return QStringLiteral("terminal ") + t->directories.join(QLatin1Char(',')) +
               (t->command ? QStringLiteral(" $ ") + *t->command : QString());
    return QStringLiteral("project ") + state.project()->path;
}

// A content provider for the applications in `handled`. A window shows the content recorded
// for its title in `shown`; `answer`, when set, replaces that reading entirely. Reopening runs
// `onReopen` (which may open the window) or fails for the contents in `failing`.
class FakeContentProvider final : public AppStateProvider {
public:
    explicit FakeContentProvider(FakeCallLog& log) : m_log(log) {}

    QSet<QString> handled;
    // Handled applications whose reopened content starts them.
    QSet<QString> starting;
    bool everyWindow = true;
    QHash<QString, WindowState> shown;
    std::function<QHash<int, WindowState>(const QList<LiveWindow>&)> answer;
    std::function<void(const WindowState&, const QString&)> onReopen;
    QList<WindowState> failing;

    bool handles(const QString& bundleID) const override { return handled.contains(bundleID); }
    bool everyWindowHasState() const override { return everyWindow; }
    bool startsWithContent(const QString& bundleID) const override { return starting.contains(bundleID); }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override {
        m_log.add(QStringLiteral("capture %1 %2").arg(bundleID).arg(windows.size()));
        if (answer)
            co_return answer(windows);
        QHash<int, WindowState> out;
        for (int i = 0; i < windows.size(); ++i) {
            if (auto found = shown.constFind(windows[i].title); found != shown.cend())
                out.insert(i, *found);
        }
        co_return out;
    }
    QCoro::Task<> reopen(WindowState state, QString bundleID) override {
        m_log.add(QStringLiteral("reopen %1 %2").arg(bundleID, describe(state)));
        if (failing.contains(state))
            throw LaunchError::launchFailed(bundleID);
        if (onReopen)
            onReopen(state, bundleID);
        co_return;
    }

private:
    FakeCallLog& m_log;
};

// Adds `window` to the application `pid` after `delay` on `clock` (at once for no delay).
inline QCoro::Task<> showWindowLater(ManualClock* clock, FakeAccessibility* ax, qint32 pid, FakeWindow window,
                                     Duration delay) {
    if (delay > Duration::zero())
        co_await clock->sleep(delay);
    ax->addWindow(pid, window);
}

class PipelineTest : public ::testing::Test {
protected:
    static constexpr double kHeight = 1200;

    void SetUp() override {
        installTranslations();
        screens.setScreens({FakeScreens::fromTopLeft(1, QStringLiteral("LEFT"), QRectF(0, 0, 1920, 1200),
                                                     QRectF(0, 0, 1920, 1200), kHeight)});
        server.addDisplay(1, QRectF(0, 0, 1920, 1200),
                          QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000a}")));
        server.setMainDisplay(1);
        launch = std::make_shared<LoggingLaunchService>(platform, log);
        windows = std::make_shared<AXWindowService>(ax, platform, server, pclock, 0.5f);
        displays = std::make_shared<SystemDisplayService>(screens, server, platform.currentProcessIdentifier());
        provider = std::make_shared<FakeContentProvider>(log);
        QObject::connect(&platform, &PlatformWorkspace::didLaunchApplication, &platform,
                         [this](const RunningApplication& app) {
                             for (const auto& [window, delay] : onLaunch.value(app.bundleIdentifier))
                                 showWindowLater(&clock, &ax, app.processIdentifier, window, delay);
                         });
        start = clock.monotonicNow();
    }

    // The coordinator of a switch: every field as the controller sets it for one.
    RestoreCoordinator::Settings settings() {
        RestoreCoordinator::Settings s;
        s.launch = launch;
        s.windows = windows;
        s.displays = displays;
        s.isAccessibilityTrusted = true;
        s.stateProviders = {provider};
        s.clock = &pclock;
        s.progress = [this](const RestoreStep& step) { steps.append(step); };
        return s;
    }
    std::unique_ptr<RestoreCoordinator> coordinator(RestoreCoordinator::Settings s) {
        return std::make_unique<RestoreCoordinator>(std::move(s));
    }
    std::unique_ptr<RestoreCoordinator> coordinator() { return coordinator(settings()); }

    RestoreReport run(RestoreCoordinator& c, const QList<RestoreApp>& apps, const QList<WindowLayout>& saved) {
        auto report = runToCompletion(c.restore(apps, saved), clock);
        EXPECT_TRUE(report.has_value()) << "the restore did not end";
        return report.value_or(RestoreReport());
    }

    // A running regular application with an Accessibility element of its own.
    RunningApp running(qint32 pid, const QString& bundleID, const QString& name, bool hidden = false) {
        platform.install(bundleID, name);
        platform.addRunning(pid, bundleID, name, hidden);
        ax.addApplication(pid);
        return RunningApp{pid, bundleID, name, hidden};
    }
    AXElement window(qint32 pid, const QString& label, const QString& title, const QRectF& frame = {100, 100, 800, 600}) {
        return ax.addWindow(pid, FakeWindow::make(label, title, frame));
    }
    // The windows an application shows when it has been launched, each after its delay.
    void showsOnLaunch(const QString& bundleID, FakeWindow w, Duration delay) {
        onLaunch[bundleID].append({w, delay});
    }

    DisplayRef leftDisplay() { return displays->currentDisplays().value(0).ref; }
    WindowLayout saved(const QString& bundleID, const QString& appName, const QString& title,
                       UnitRect frame = {0, 0, 0.5, 0.5}) {
        WindowLayout w;
        w.bundleID = bundleID;
        w.appName = appName;
        w.title = title;
        w.display = leftDisplay();
        w.frame = frame;
        return w;
    }

    Duration elapsed() const { return clock.monotonicNow() - start; }
    // The log lines that start with one of `prefixes`.
    QStringList calls(const QStringList& prefixes) const { return log.filtered(prefixes); }
    int looksAt(qint32 pid) const { return int(log.filtered({QStringLiteral("app %1").arg(pid)}).size()); }

    FakeCallLog log;
    FakeAccessibility ax{&log};
    FakePlatformWorkspace platform;
    FakeWindowServer server;
    FakeScreens screens;
    ManualClock clock;
    PipelineClock pclock{clock, log};
    std::shared_ptr<LoggingLaunchService> launch;
    std::shared_ptr<AXWindowService> windows;
    std::shared_ptr<SystemDisplayService> displays;
    std::shared_ptr<FakeContentProvider> provider;
    QHash<QString, QList<std::pair<FakeWindow, Duration>>> onLaunch;
    QList<RestoreStep> steps;
    Clock::Instant start{};
};

} // namespace zenspan::pipelinetest
