// The model store under a heavy user's data: 50 workspaces, each with 40 saved windows (with
// pictures), 8 launch profiles, 110 snapshots of 40 layouts and 10 rules, plus 50,000
// activity records and 50,000 app-usage rows.
//
//   BM_OpenAndLoad  opening the container and loading what the app loads at start: every
//                   workspace with its windows, profiles and rules, and the snapshots' headers.
//   BM_QuickCheck   the quick integrity check that opening runs on an existing store.
//   BM_AutoSaveSave one save of an Auto Save pass: 40 window entries rewritten (deleted and
//                   inserted anew) and the newest snapshot updated in place.
//
// Run with --benchmark_repetitions=5 and read the medians.
#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace zenspan;

namespace {

// Together these give 2,000 windows, 5,500 snapshots and 220,000 snapshot layouts. At 16 KiB a
// picture, the windows carry 31.25 MiB, and the one snapshot per workspace that has pictures
// carries as much again.
constexpr int kWorkspaces = 50;
constexpr int kWindows = 40;
constexpr int kProfiles = 8;
constexpr int kSnapshots = 110;
constexpr int kRules = 10;
constexpr int kRecords = 50000;
constexpr int kUsages = 50000;

// A fixed start instead of the current time, so that each run builds the same dates.
const QDateTime kStart(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);

QTemporaryDir* g_dir = nullptr;
// Set in main before buildStore; each case opens its own container or connection on this path.
QString g_path;

// Builds a layout from its three numbers alone, so the same arguments give the same layout. A
// different variant changes at least the title, which lets a snapshot or a save pass hold contents
// unlike the one before.
WindowLayout layoutFor(int workspace, int window, int variant)
{
    WindowLayout l;
    l.bundleID = QStringLiteral("org.example.app%1").arg(window % 12);
    l.appName = QStringLiteral("App %1").arg(window % 12);
    l.title = QStringLiteral("Document %1 of workspace %2 — version %3").arg(window).arg(workspace).arg(variant);
    // The added 5550 makes the number four digits long, 5550 or 5551, which completes the twelve
    // digits of the last group.
    l.display = DisplayRef{QStringLiteral("0A1B2C3D-0000-1111-2222-33334444%1").arg(window % 2 + 5550),
                           window % 2 ? QStringLiteral("DELL U2720Q") : QStringLiteral("Built-in"),
                           1920, 1080};
    // Windows 0 to 3 get a first value of 0, 0.25, 0.5 and 0.75, then the steps repeat; the second
    // value goes 0, 0.1, 0.2 with the variant and starts over at 3.
    l.frame = UnitRect{(window % 4) * 0.25, (variant % 3) * 0.1, 0.5, 0.75};
    // The remainder picks the kind of content: of 40 windows, 14 hold browser state, 13 terminal
    // state and 13 a document.
    if (window % 3 == 0) {
        l.state = WindowState(BrowserWindowState{
            {QStringLiteral("https://example.org/a/%1").arg(window),
             QStringLiteral("https://example.org/b/%1").arg(variant),
             QStringLiteral("https://docs.example.com/page?id=%1").arg(workspace)},
            1, false});
    } else if (window % 3 == 1) {
        l.state = WindowState(TerminalWindowState{{QStringLiteral("/home/me/src/project%1").arg(window)},
                                                  std::nullopt});
    } else {
        l.document = QStringLiteral("file:///home/me/Documents/report%1.odt").arg(window);
    }
    return l;
}

// Fills 16 KiB with repeatable noise, which hardly compresses, unlike a buffer of zeros. The
// quint32 arithmetic is meant to wrap. The top byte is taken because the low bits of such a
// generator repeat after a short period. Seed 0 starts at x = 1, and its first byte is 60.
QByteArray picture(int seed)
{
    QByteArray bytes(16 * 1024, '\0');
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

// Saves the workspaces with their children first, then adds the activity and usage rows, which
// refer to workspaces by id. A failed open or save ends the process, since no case can run without
// the store. The container closes on return, so the cases open a finished file.
void buildStore()
{
    auto container = ModelContainer::open(g_path);
    if (!container.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(storeOpenFailureMessage(container.error())));
        std::exit(1);
    }
    ModelContext& context = *container.value()->mainContext();
    for (int w = 0; w < kWorkspaces; ++w) {
        // The index runs from 0 to 10, so allCases() must hold at least 11 colours.
        auto* workspace = new Workspace(QStringLiteral("Workspace %1").arg(w + 1),
                                        WorkspaceColor::allCases()[w % 11], "star", w, kStart);
        QList<WindowLayout> layouts;
        for (int i = 0; i < kWindows; ++i) {
            layouts.append(layoutFor(w, i, 0));
            auto* entry = new WindowEntry(layouts.last(), i);
            entry->ensureSyncID();
            // With fewer than 100 windows the seed differs for each window: workspace 3, window 7
            // gives 307. The newest snapshot below uses the same seeds and so holds the same
            // pictures.
            entry->setThumbnailData(picture(w * 100 + i));
            workspace->addWindow(entry);
        }
        for (int p = 0; p < kProfiles; ++p)
            workspace->addLaunchProfile(new LaunchProfile(QStringLiteral("org.example.app%1").arg(p),
                                                          QStringLiteral("App %1").arg(p), p));
        // Snapshots lie ten minutes apart, the last 18 h 10 min after kStart. Every fifth is
        // manual, 22 in all; the last, s = 109, is automatic, as BM_AutoSaveSave needs.
        for (int s = 0; s < kSnapshots; ++s) {
            QList<WindowLayout> variant;
            for (int i = 0; i < kWindows; ++i)
                variant.append(layoutFor(w, i, s));
            auto* snapshot = new Snapshot(s % 5 ? Snapshot::Reason::autoSave : Snapshot::Reason::manual,
                                          variant, kStart.addSecs(s * 600),
                                          QStringLiteral("Moved App %1").arg(s % 12));
            if (s == kSnapshots - 1) {
                QList<std::optional<QByteArray>> pictures;
                for (int i = 0; i < kWindows; ++i)
                    pictures.append(picture(w * 100 + i));
                snapshot->setThumbnails(pictures);
            }
            workspace->addSnapshot(snapshot);
        }
        for (int r = 0; r < kRules; ++r) {
            AutomationRule::Trigger::Schedule schedule{540 + r, {2, 3, 4, 5, 6}};
            workspace->addRule(new AutomationRule(AutomationRule::Trigger(schedule),
                                                  AutomationRule::Action::activateWorkspace, true));
        }
        context.insert(workspace);
        if (!context.save().ok())
            std::exit(1);
    }
    const auto workspaces = context.fetchWorkspaces().value();
    // Taking the workspaces in turn gives each one 1,000 records. A record lasts 600 seconds and
    // the next starts after 900, so none overlap.
    for (int i = 0; i < kRecords; ++i) {
        const QDateTime start = kStart.addSecs(qint64(i) * 900);
        context.insert(new ActivityRecord(workspaces[i % kWorkspaces]->id(), start, start.addSecs(600)));
    }
    // The day advances every 600 rows, so the rows cover 84 days, the last one only in part. A
    // full day gives each workspace 12 rows, two for each of six applications: i = 0 and i = 300
    // share workspace, application and day.
    for (int i = 0; i < kUsages; ++i) {
        context.insert(new AppUsage(workspaces[i % kWorkspaces]->id(),
                                    QStringLiteral("org.example.app%1").arg(i % 12),
                                    QStringLiteral("App %1").arg(i % 12),
                                    kStart.addDays(i / 600), 120.5));
    }
    if (!context.save().ok())
        std::exit(1);
}

// No event loop runs between iterations, so objects handed to deleteLater() would pile up; this
// delivers their pending deletions at once.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenAndLoad(benchmark::State& state)
{
    qint64 seen = 0;
    for (auto _ : state) {
        auto container = ModelContainer::open(g_path);
        ModelContext& context = *container.value()->mainContext();
        const auto workspaces = context.fetchWorkspaces();
        for (Workspace* w : workspaces.value()) {
            // Reading the counts and each snapshot's date makes the loaded data used: 40 + 8 + 10
            // + 110 gives 168 a workspace, or 8,400 an iteration.
            seen += w->windows().size() + w->launchProfiles().size() + w->rules().size();
            for (Snapshot* s : w->snapshots())
                seen += s->createdAt().isValid();
        }
        // Tearing down the loaded objects is kept out of the time.
        state.PauseTiming();
        container.value().reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

// The integrity check that opening runs on an existing store, alone, on a connection of its
// own (read-only, as at start-up; the file's pages may be in the system's cache).
void BM_QuickCheck(benchmark::State& state)
{
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(g_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        // quick_check answers with the single row "ok" or with rows naming problems, so the first
        // row decides. The text is copied before finalize, which ends the life of SQLite's
        // pointer.
        bool ok = sqlite3_step(st) == SQLITE_ROW
                  && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (!ok)
            state.SkipWithError("the benchmark store fails its check");
    }
    state.counters["fileMiB"] = double(QFileInfo(g_path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond);

// Times only save(); the changes are prepared while the clock is stopped. One container stays
// open, so each pass builds on the last. The saves alter the shared file, and as this case is
// registered last, the others by default measure the store as it was built.
void BM_AutoSaveSave(benchmark::State& state)
{
    auto container = ModelContainer::open(g_path);
    ModelContext& context = *container.value()->mainContext();
    Workspace* workspace = context.fetchWorkspaces().value().first();
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Raised before use, so the first pass writes variant 1 over the entries built with
        // variant 0.
        ++pass;
        // What applying a capture does: the entries are replaced, the newest automatic
        // snapshot takes the new layouts, updatedAt moves.
        const QList<WindowEntry*> previous = workspace->windows();
        QList<WindowLayout> layouts;
        for (int i = 0; i < kWindows; ++i)
            layouts.append(layoutFor(0, i, pass));
        // Iterates over a list of its own, so removing entries from the workspace cannot disturb
        // the loop.
        for (WindowEntry* e : previous)
            context.remove(e);
        for (int i = 0; i < kWindows; ++i) {
            auto* entry = new WindowEntry(layouts[i], i);
            entry->setSyncID(QUuid::createUuid());
            workspace->addWindow(entry);
        }
        // last() must be the newest snapshot, so this relies on the oldest coming first. The new
        // time, 30 days after kStart plus a second per pass, is later than any snapshot built.
        const QList<Snapshot*> snapshots = workspace->snapshotsByDate();
        const QDateTime now = kStart.addDays(30).addSecs(pass);
        snapshots.last()->update(layouts, QStringLiteral("Moved App 3"), now);
        workspace->setUpdatedAt(now);
        state.ResumeTiming();

        if (!context.save().ok())
            state.SkipWithError("save failed");

        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutoSaveSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Lives until main returns, after the benchmarks have run, and then removes the store with
    // itself.
    QTemporaryDir dir;
    g_dir = &dir;
    g_path = dir.filePath("Zenspan/default.store");
    buildStore();

    // Initialize takes the flags it knows out of argv; anything left over is reported and ends the
    // run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
