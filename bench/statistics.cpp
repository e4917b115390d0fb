// Opening the statistics window and a workspace's Statistics tab on a store with a year of
// activity: 50 workspaces, 50,000 sessions (1,000 each, about three a day over the past year,
// some of another computer) and 50,000 application-time rows (1,000 each: three applications
// a day). "--size=N" sets the rows per workspace and table (1,000 by default); each case runs with
// that size and twice it (its last argument, the factor), and the output ends with the 2×/1×
// ratios. The store is loaded once, as in a running application; each iteration builds the view,
// shows it and paints it once.
//
//   BM_OpenStatisticsWindow/0   the window on "Today" (its starting period)
//   BM_OpenStatisticsWindow/1   the window on "This Week" (with the chart)
//   BM_OpenStatisticsTab        one workspace's tab (cards, chart, apps, recent sessions)
//   BM_OpenColdStatisticsTab    the tab as the first reader of a freshly opened store (the rows of
//                               both tables read from the file first)
//
// Widgets draw offscreen unless QT_QPA_PLATFORM says otherwise. Goal: under 100 ms each. Run
// with --benchmark_repetitions=9 and read the medians.
#include "common/BenchMain.h"
#include "common/BenchScale.h"
#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/StatisticsView.h"
#include "screens/WorkspaceStatisticsView.h"
#include "support/Clock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace zenspan;

namespace {

int g_rows = 1000;

// One store of `rows` rows per workspace and table, loaded.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    Workspace* workspace = nullptr;
    QUuid workspaceID;

    QString path() const { return dir.filePath("store/default.store"); }

    explicit Store(int rows) {
        auto opened = ModelContainer::open(path());
        if (!opened.ok()) {
            std::fprintf(stderr, "store: %s\n", qPrintable(opened.error().description));
            std::abort();
        }
        container = std::move(opened.value());
        ModelContext& context = *container->mainContext();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime yearAgo = now.addDays(-365);
        const QStringList apps = {"org.mozilla.firefox", "org.gnome.Terminal", "code"};
        for (int i = 0; i < 50; ++i) {
            auto* ws = new Workspace(QStringLiteral("Workspace %1").arg(i + 1), WorkspaceColor::Value(i % 11),
                                     QStringLiteral("rectangle.3.group"), i, now);
            context.insert(ws);
            if (i == 0) {
                workspace = ws;
                workspaceID = ws->id();
            }
            for (int s = 0; s < rows; ++s) {
                // Spread over the year, ending now; each session 20 to 80 minutes.
                const QDateTime start = yearAgo.addSecs(qint64(s) * 365 * 86400 / rows + i * 600);
                auto* record = new ActivityRecord(ws->id(), start, start.addSecs(1200 + (s * 37 + i) % 3600));
                if (s % 7 == 0)
                    record->setDeviceID(QStringLiteral("other"));
                context.insert(record);
            }
            for (int u = 0; u < rows; ++u) {
                const QDateTime day = QDateTime(now.date().addDays(-(u / 3)), QTime(0, 0), Qt::UTC);
                context.insert(new AppUsage(ws->id(), apps[u % 3], apps[u % 3], day, 300 + (u * 53) % 5000));
            }
        }
        if (!context.save().ok())
            std::abort();
        // Loaded, as the recorder and earlier views leave them in a running application.
        (void)context.fetch<ActivityRecord>();
        (void)context.fetch<AppUsage>();
    }
};

// The stores by factor, made when first asked for.
struct World {
    std::map<int, std::unique_ptr<Store>> stores;
    Store& at(int factor) {
        auto& store = stores[factor];
        if (!store)
            store = std::make_unique<Store>(g_rows * factor);
        return *store;
    }
};

World* g_world = nullptr;

void paintOnce(QWidget* widget) {
    widget->show();
    QCoreApplication::processEvents();
    widget->grab();
}

void BM_OpenStatisticsWindow(benchmark::State& state) {
    Store& world = g_world->at(int(state.range(1)));
    for (auto _ : state) {
        auto* view = new StatisticsView(*world.container->mainContext(), SystemClock::shared());
        view->resize(520, 520);
        if (state.range(0) == 1)
            view->setPeriod(StatisticsView::Period::week);
        paintOnce(view);
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStatisticsWindow)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenStatisticsTab(benchmark::State& state) {
    Store& world = g_world->at(int(state.range(0)));
    for (auto _ : state) {
        auto* view = new WorkspaceStatisticsView(world.workspace, *world.container->mainContext(), SystemClock::shared());
        view->resize(820, 900);
        paintOnce(view);
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStatisticsTab)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenColdStatisticsTab(benchmark::State& state) {
    Store& world = g_world->at(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = ModelContainer::open(world.path());
        if (!opened.ok()) {
            state.SkipWithError("store");
            return;
        }
        std::unique_ptr<ModelContainer> container = std::move(opened.value());
        state.ResumeTiming();
        ModelContext& context = *container->mainContext();
        auto* view = new WorkspaceStatisticsView(context.workspace(world.workspaceID), context, SystemClock::shared());
        view->resize(820, 900);
        paintOnce(view);
        state.PauseTiming();
        delete view;
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenColdStatisticsTab)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_rows = testkit::takeSize(argc, argv, g_rows);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testkit::ScaleRatioReporter reporter;
    return testkit::runBenchmarks(argc, argv, g_world, &reporter);
}
