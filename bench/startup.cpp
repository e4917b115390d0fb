// Start-up to a shown main window with a store of 50 workspaces (6 saved windows and 3
// applications each, three snapshots each): the application object's whole start-up (services,
// state, controller, the store, the display watcher, Auto Save), the menu-bar window, and the
// main window built and shown with its first layout done.
//
//   BM_StartupToShownMainWindow  ZenspanApp::start() with the main window, until it is shown
//   BM_MinimalQtWindow           the yardstick: a minimal Qt main window (menu bar, a list of the
//                                50 names, a line of text) in the same process state, shown
//
// Run each case in a process of its own (--benchmark_filter): the first text laid out in a
// process reads the font database (about 34 M instructions), and both cases pay it.
//
// With an X display (DISPLAY set and reachable) the live X11 backings are used, as the real
// application does; without one the in-memory platform stands in. Widgets draw offscreen unless
// QT_QPA_PLATFORM says otherwise. Goal: under 300 ms, and within 1.5× the minimal window.
//
// Instructions (callgrind --toggle-collect='*startAndShowMainWindow*' or '*showMinimalWindow*',
// QT_QPA_PLATFORM=xcb in scripts/x-session, live backings): the minimal window 65.0 M. Before,
// ZenspanApp::start() was 201.5 M while the application's icon and the search field's clear
// button were looked up in the desktop icon theme, and 172.0 M with the icon read from its
// installed file and the clear button drawn from our own symbols. Measured with this case's
// shown-and-painted end: 207.4 M (3.19× the minimal window; start() 166.4 M) while the tray
// popup built its rows at start and again when opened; 191.6 M with the rows built when it opens;
// 189.4 M with each symbol pixmap drawn once per size and colour; 181.0 M with the sidebar rows'
// spinner and hot-key parts made only when shown; 167.9 M (2.58×; start() 128.3 M) with the
// one-line labels measuring their text once. Time, 5 processes each at load 10: 105 ms against
// 37 ms (medians). Then (the minimal window 63.9 M, this case 166.6 M, 2.61×): 152.3 M with only
// a screenful of sidebar rows made before the list is first drawn (23 of the 50 here, the rest
// the turn after), 143.5 M with the symbol glyphs compiled in rather than built by set operations
// at start, 143.0 M (2.24×; start() 108.9 M) with a label's text that fits shown without being
// elided again. What is left: the font engines of the app's nine text styles (18.6 M against
// 2.2 M for the minimal window's one), the 23 sidebar rows (14.5 M: two labels and a tile each),
// the selected workspace's detail (12.4 M), the first paint (24.7 M against 12.3 M), the
// desktop entries read to know what runs (7.8 M), the rest of the X11 backings (2.6 M) and the
// store (9.7 M). Then (runs of this build: the minimal window 64.9 M when its first paint comes
// in its processEvents, 52.6 M when it does not; this case 149.7 M, 2.31×): about 146.5 M with a
// desktop entry's reading keeping only the keys it uses, 142.5 M with the layout tab's empty
// state made the first time it shows (the grab laid the hidden one out with a font of its own),
// 136.4 M with the sidebar rows in the list's sight made before it is drawn rather than a
// screenful (18 of the 50 here), 132.0 M with a text style's weight that the family has no face
// of asked for at the weight of the face that draws it (6 fonts made, not 8: the Medium texts
// share the regular ones' fonts and glyphs; drawn the same to the pixel; 2.03×). Reading desktop
// entries as bytes and making text only of the values kept came to 130.4 M (2.01×), not worth
// a second reader of the format beside the one for text; not kept. Time, 5 processes each at
// load 1.5: 83 ms against 31 ms (medians, with the bytes reader). What is left: the first
// paint (24.5 M against 12.2 M; mostly glyphs drawn the first time in each of the fonts), the
// six fonts (12.5 M against 2.2 M), the selected workspace's detail (10.1 M), the store (9.7 M:
// every workspace with its windows and snapshots), the 18 sidebar rows (9.0 M), the desktop
// entries (about 4.4 M) and the rest of the X11 backings (2.4 M). Then (runs of this build: this
// case 132.0 M and 132.1 M; the minimal window 64.9 M or 52.5 M, as above): 131.4 M with the
// detail header's texts, the display captions and the sidebar's heading measuring their one
// line once (a label lays it out three times for its hints), 130.8 M with an empty list read
// from the store known without a parser, 128.3 M with the sidebar looking at which pending rows
// are in sight before making any (each row made had the list lay out all 50 items again at the
// next look: 17 item layouts, now 2), 125.7 M with the layout tab's wrapped hint working out its
// height once for each width (the layouts asked three widths three times each, 300 k a time),
// 124.1-124.4 M with the main view, before it first shows, holding the detail of the workspace
// it will choose as it shows (with no selection stored, as here, an empty detail was made, laid
// out in the window's first layout and thrown away): 1.92× the minimal window painted (64.9 M),
// 2.37× when it is not (52.5 M). Time, 10 processes each taking turns at load 3.6-3.9: 64 ms
// before, 60 ms after, against 25 ms (medians).
// What is left is mostly text: the font database (34.4 M, both cases alike), the six fonts
// (12.5 M: their sizes and weights differ in what is shown), the glyphs drawn the first time in
// each font (about 10 M), laying out the texts shown (the sidebar rows' two lines measured for
// the rows' height, cut to the width and drawn: 0.5 M a row), the store (9.0 M) and the desktop
// entries (4.5 M). Then (runs of this build: this case 124.1 M and 124.3 M, the minimal window
// 64.9 M): 123.7 M (1.91×) with a symbol's presence looked up without making its path and a
// text button measuring its label once for each text and font (the layouts asked six times).
// The six fonts are all drawn in the first frame (the search field's; the caption size in two
// weights: heading, second lines; the title; the tabs in two weights); fontconfig matches each
// new font's size once for its rendering options (about 2 M), as Qt does for every font it makes.
// The rest of the store is its checks (the integrity check and the schema read on each
// connection) and the rows' workspaces with their windows; the desktop entries are read to know
// what runs at start, which is taken then. After the first frame, until the layout diagram and
// the sidebar rows below sight have come (20 turns of the loop after this case's end, 50 ms
// apart; same runs): 127.9 M before, 114.3 M with the sidebar laid out as soon as the rows below
// sight are made (the list was drawn, laid out while being drawn and drawn once more: 36 labels
// and 18 tiles, 6-8 M), 112.5 M with a cut label keeping what it shows at its width. Left after
// the first frame: the window list's application icons (61 M, 55 M of it the icon themes read
// the first time: ours, then Qt's for a generic icon neither finds here), the rows below sight
// (15 M), the diagram's window tiles (14.7 M, with two more fonts) and the one drawing of the
// sidebar that the rows made below sight still bring (about 6 M).
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "app/ZenspanApp.h"
#include "common/BenchMain.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zenspan;

namespace {

struct World {
    QTemporaryDir dir;
    QString storePath;
    std::unique_ptr<UserDefaults> defaults;
    bool live = false;
    FakeAccessibility accessibility;
    FakeWindowServer windowServer;
    FakeScreens screens;
    FakePlatformWorkspace workspace;
    FakePowerAssertions power;
    FakeLoginItems loginItems;

    World() {
        storePath = dir.filePath("store/default.store");
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(AppState::hasCompletedOnboardingKey, true);
        live = !qEnvironmentVariableIsEmpty("DISPLAY") && LiveBackings::canReachDisplay();
        screens.addScreen(FakeScreens::fromTopLeft(1, "LEFT", QRectF(0, 0, 1920, 1200), QRectF(0, 24, 1920, 1176), 1200));
        auto container = ModelContainer::open(storePath);
        if (!container.ok()) {
            std::fprintf(stderr, "store: %s\n", qPrintable(container.error().description));
            std::abort();
        }
        ModelContext& context = *container.value()->mainContext();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QStringList apps = {"org.mozilla.firefox", "org.gnome.Terminal", "code"};
        for (int i = 0; i < 50; ++i) {
            auto* ws = new Workspace(QStringLiteral("Workspace %1").arg(i + 1), WorkspaceColor::Value(i % 11),
                                     QStringLiteral("rectangle.3.group"), i, now);
            QList<WindowLayout> layouts;
            for (int w = 0; w < 6; ++w) {
                WindowLayout layout;
                layout.bundleID = apps[w % 3];
                layout.appName = layout.bundleID;
                layout.title = QStringLiteral("Window %1").arg(w);
                layout.display = DisplayRef{QStringLiteral("LEFT"), QStringLiteral("LEFT"), 1920, 1176};
                layout.frame = UnitRect{0.1 * w, 0.1, 0.4, 0.5};
                layouts << layout;
                ws->addWindow(new WindowEntry(layout, w));
            }
            for (int a = 0; a < 3; ++a)
                ws->addLaunchProfile(new LaunchProfile(apps[a], apps[a], a));
            for (int s = 0; s < 3; ++s)
                ws->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, layouts, now.addSecs(-600 * s), std::nullopt));
            context.insert(ws);
        }
        if (!context.save().ok())
            std::abort();
    }
};

World* g_world = nullptr;

// The application started and its main window shown: its first layout and paint have run. Null
// when the start failed. The part the benchmark times (and callgrind counts, with
// --toggle-collect='*startAndShowMainWindow*').
std::unique_ptr<ZenspanApp> startAndShowMainWindow(World& world) {
    ZenspanApp::Options options;
    options.storePath = world.storePath;
    options.defaults = world.defaults.get();
    options.showTrayIcon = false;
    options.showMainWindow = true;
    if (!world.live)
        options.platform = PlatformBackings{&world.accessibility, &world.windowServer, &world.screens,
                                            &world.workspace,     &world.power,        &world.loginItems,
                                            &SystemClock::shared()};
    auto started = ZenspanApp::start(options);
    auto* app = std::get_if<std::unique_ptr<ZenspanApp>>(&started);
    if (!app)
        return nullptr;
    QCoreApplication::processEvents();
    if (MainWindow* window = (*app)->mainWindow(); window && window->isVisible())
        window->grab(QRect(0, 0, 1, 1));
    return std::move(*app);
}

void BM_StartupToShownMainWindow(benchmark::State& state) {
    World& world = *g_world;
    for (auto _ : state) {
        std::unique_ptr<ZenspanApp> app = startAndShowMainWindow(world);
        if (!app || !app->mainWindow() || !app->mainWindow()->isVisible()) {
            state.SkipWithError(app ? "no main window" : "start-up failed");
            return;
        }
        state.PauseTiming();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(world.live ? "live X11 backings" : "in-memory platform");
}
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yardstick: a minimal Qt main window in the same process state (the application object
// made, no text laid out yet): a title, a menu bar of four menus, a list of the 50 workspace
// names and a line of text, in the application's default font and style, shown and painted.
std::unique_ptr<QMainWindow> showMinimalWindow() {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Zenspan"));
    for (const char* menu : {"&File", "&Edit", "&View", "&Help"})
        window->menuBar()->addMenu(QString::fromLatin1(menu));
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    auto* list = new QListWidget;
    for (int i = 0; i < 50; ++i)
        list->addItem(QStringLiteral("Workspace %1").arg(i + 1));
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("Select a workspace")), 1);
    window->setCentralWidget(central);
    window->resize(900, 600);
    window->show();
    QCoreApplication::processEvents();
    window->grab(QRect(0, 0, 1, 1));
    return window;
}

void BM_MinimalQtWindow(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<QMainWindow> window = showMinimalWindow();
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return testkit::runBenchmarks(argc, argv, g_world);
}
