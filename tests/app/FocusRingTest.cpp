// Every stop of the Tab chain shows that it has the keyboard focus: the place where a control is
// drawn looks different while it has the focus than while nothing has it.
#include "AppHarness.h"

#include "app/MainView.h"
#include "app/MainWindow.h"
#include "model/WindowEntry.h"
#include "model/LaunchProfile.h"
#include "restore/RestoreReport.h"
#include "screens/CaptureSheet.h"
#include "screens/LaunchProfileEditor.h"
#include "screens/RestoreReportView.h"
#include "screens/RuleEditor.h"
#include "screens/ScreenEnvironment.h"
#include "screens/WorkspaceDetailView.h"
#include "screens/WorkspaceSettingsView.h"

#include <QDialog>
#include <QTabWidget>
#include <QTest>

using namespace zenspan;
using namespace zenspan::testing;

namespace {

// Adds the focus check to the harness. The test body makes a window active with activate() and
// then hands it to stopsWithoutRing(), which works in two passes: it tabs through the window and
// keeps a picture of each stop while focused, then drops the focus and takes the same places
// again. The order matters, because Tab moves the application's focus widget, which has to belong
// to the window being checked.
struct FocusRingTest : AppHarness {
    // Goes round the Tab chain of the active `window` once; returns the stops whose place looks
    // the same with and without the focus, by class and object name.
    static QStringList stopsWithoutRing(QWidget* window, const QString& where) {
        // One stop of the lap. The widget is held by a QPointer because handling events between
        // the two passes may delete it; such a stop then reads as null and is passed over.
        struct Stop {
            QPointer<QWidget> widget;
            QRect place;
            QImage focused;
        };
        QList<Stop> stops;
        QWidget* first = nullptr;
        // The count is a ceiling for a chain that never returns to its first picture. Normally one
        // of the two breaks ends the lap.
        for (int i = 0; i < 150; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // With nothing focused yet, the key goes to the window itself, which gives the focus
            // to its first stop.
            QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
            settle();
            focus = QApplication::focusWidget();
            // Tab has led out of the window or to nothing, so there is nothing more to picture
            // here.
            if (!focus || focus->window() != window)
                break;
            // Window coordinates, widened by 4 pixels on each side so that a ring drawn just
            // outside the widget counts too. A 100 x 30 widget at (10, 20) gives a place of 108 x
            // 38 at (6, 16).
            const QRect place = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4);
            // A widget with several stops (the layout's tiles) shows each: one entry per place drawn.
            if (focus == first && !stops.isEmpty() && stops.first().focused == window->grab(place).toImage())
                break;
            if (!first)
                first = focus;
            stops.append({focus, place, window->grab(place).toImage()});
        }
        // Without this the last stop would still have the focus in the second pass and be reported
        // as looking the same.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        settle();
        QStringList missing;
        for (const Stop& stop : stops) {
            // An exact comparison of pixels: a single differing pixel within the place is enough
            // to count as showing the focus.
            if (stop.widget && window->grab(stop.place).toImage() == stop.focused)
                missing.append(where + ": " + QString::fromLatin1(stop.widget->metaObject()->className()) + " '" +
                               stop.widget->objectName() + "' " + stop.widget->accessibleName());
        }
        // A widget with several stops gives the same text for each of them, so it is listed once.
        missing.removeDuplicates();
        return missing;
    }

    // Returns void because ASSERT_TRUE needs that. The wait matters: until the window is active,
    // the focus widget may be null or belong to another window, and the lap would end at its first
    // step.
    static void activate(QWidget* window) {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
    }
};

} // namespace

TEST_F(FocusRingTest, EveryFocusStopOfTheMainSettingsAndStatisticsWindowsShowsTheFocus) {
    // Set before start(): while onboarding is still needed, the main window has no main view, and
    // the mainView() calls below would give null.
    defaults->set(AppState::hasCompletedOnboardingKey, true);
    start();
    Workspace* w = addWorkspace("Work", 0);
    // A workspace with one saved window, placed on a display that is connected, so that the tabs
    // have content to tab through and not just their empty state.
    WindowLayout saved;
    saved.bundleID = "org.example.Mail";
    saved.appName = "Mail";
    saved.title = "Inbox";
    saved.display = state().connectedDisplays().first().ref;
    saved.frame = UnitRect{0.1, 0.1, 0.4, 0.5};
    w->addWindow(new WindowEntry(saved, 0));
    ASSERT_TRUE(context().save().ok());

    // Collects the findings of all windows and is checked once at the end, so one run names each
    // stop without a ring, prefixed with where it was found.
    QStringList missing;
    MainWindow* main = app->openMainWindow();
    activate(main);
    WorkspaceDetailView* detail = main->mainView()->detailView();
    ASSERT_TRUE(detail);
    for (const DetailTab tab : {DetailTab::layout, DetailTab::apps, DetailTab::automation, DetailTab::timeline,
                                DetailTab::statistics}) {
        detail->setTab(tab);
        settle();
        // Posted deletions are delivered here explicitly, as handling ordinary events may leave
        // them waiting. Otherwise widgets of the previous tab that were given to deleteLater()
        // could still be around during the lap.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        missing += stopsWithoutRing(main, "main window, tab " + QString::number(int(tab)));
    }

    main->mainView()->openWorkspaceSettings(*w);
    settle();
    QDialog* sheet = main->mainView()->settingsSheet();
    ASSERT_TRUE(sheet);
    activate(sheet);
    missing += stopsWithoutRing(sheet, "workspace settings");
    // Closed before the capture sheet is asked for, so that one sheet at a time stands over the
    // main window.
    sheet->close();
    settle();
    main->mainView()->setCapturing(true);
    settle();
    ASSERT_TRUE(main->mainView()->captureSheet());
    activate(static_cast<QWidget*>(main->mainView()->captureSheet()));
    missing += stopsWithoutRing(static_cast<QWidget*>(main->mainView()->captureSheet()), "capture sheet");
    main->mainView()->setCapturing(false);
    settle();

    // The rule editor, the report and a launch profile's editor.
    ScreenEnvironment env;
    env.appState = &state();
    env.controller = &controller();
    env.context = &context();
    env.dependencies = &app->dependencies();
    env.clock = &clock;
    RuleEditor rules(w, env);
    activate(&rules);
    missing += stopsWithoutRing(&rules, "rule editor");
    rules.close();
    RestoreReport report;
    report.apps.append({"org.example.Mail", "Mail", AppLaunchOutcome::launchFailed, "No such file"});
    RestoreReportView reportView("Work", report);
    activate(&reportView);
    missing += stopsWithoutRing(&reportView, "restore report");
    reportView.close();
    // Declared before the editor, which gets a pointer to it, so it is destroyed after the editor.
    LaunchProfile profile("org.example.Mail", "Mail", 0);
    LaunchProfileEditor profileEditor(&profile, LaunchProfileUse::opened, [] {});
    activate(&profileEditor);
    missing += stopsWithoutRing(&profileEditor, "launch profile editor");
    profileEditor.close();
    settle();

    QWidget* settings = app->openSettings();
    activate(settings);
    auto* pages = settings->findChild<QTabWidget*>();
    for (int page = 0; pages && page < pages->count(); ++page) {
        // Turning to a page comes before the lap, since Tab skips widgets on hidden pages.
        pages->setCurrentIndex(page);
        settle();
        missing += stopsWithoutRing(settings, "settings page " + QString::number(page));
    }

    app->openWindow("statistics");
    activate(app->statisticsWindow());
    missing += stopsWithoutRing(app->statisticsWindow(), "statistics");
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}
