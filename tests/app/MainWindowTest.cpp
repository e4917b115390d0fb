#include "../screens/ScreensWorld.h"

#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/OnboardingView.h"
#include "app/RootView.h"
#include "app/SidebarView.h"
#include "model/WorkspaceWatch.h"
#include "screens/CaptureSheet.h"
#include "screens/DetailHeader.h"
#include "screens/RestoreReportView.h"
#include "screens/WorkspaceDetailView.h"
#include "support/CoalescedCall.h"
#include "sync/SyncStore.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace zenspan::screenstest {
namespace {

using namespace std::chrono_literals;

class MainWindowTest : public ScreensWorld {
protected:
    void SetUp() override {
        ScreensWorld::SetUp();
        appState->completeOnboarding();
    }

    std::unique_ptr<MainWindow> makeWindow(MainWindow::Actions actions = {}) {
        return std::make_unique<MainWindow>(*appState, *controller, context(), *dependencies, clock, std::move(actions));
    }
    std::unique_ptr<MainWindow> openWindow(MainWindow::Actions actions = {}) {
        auto w = makeWindow(std::move(actions));
        w->show();
        settle();
        return w;
    }
    static MainView& main(MainWindow& w) { return *w.mainView(); }

    QString storedSelection() { return defaults->stringValue(QStringLiteral("selectedWorkspace")).value_or(QString()); }
    void storeSelection(const QString& text) { defaults->set(QStringLiteral("selectedWorkspace"), text); }

    QList<Workspace*> five() {
        QList<Workspace*> list;
        for (int i = 0; i < 5; ++i)
            list.append(addWorkspace(QStringLiteral("W%1").arg(i), i));
        return list;
    }
};

TEST_F(MainWindowTest, ShowsOnboardingUntilItIsCompleted) {
    appState->setNeedsOnboarding(true);
    addWorkspace(QStringLiteral("Work"), 0);
    auto w = makeWindow();
    EXPECT_EQ(w->size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    w->show();
    settle();
    EXPECT_NE(w->rootView()->onboarding(), nullptr);
    EXPECT_EQ(w->mainView(), nullptr);
    appState->completeOnboarding();
    settle();
    ASSERT_NE(w->mainView(), nullptr);
    EXPECT_TRUE(w->mainView()->isVisible());
    EXPECT_NE(main(*w).detailView(), nullptr);
}

TEST_F(MainWindowTest, ComesBackWithTheSizeAndPlaceItHadWhenItClosed) {
    const QString key = QString::fromLatin1(MainWindow::geometryKey);
    // Nothing stored, or something that does not read: the default size.
    defaults->set(key, QStringLiteral("not a geometry"));
    EXPECT_EQ(makeWindow()->size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));

    QRect moved;
    {
        auto w = openWindow();
        const QSize least = w->minimumSizeHint();
        moved = QRect(20, 30, least.width() + 30, least.height() + 40);
        w->setGeometry(moved);
        settle();
        w->close(); // closing writes it
    }
    ASSERT_TRUE(defaults->stringValue(key));
    EXPECT_EQ(openWindow()->geometry(), moved);

    // Quitting deletes the window without closing it; that writes it as well.
    const QRect again = moved.adjusted(10, 5, -10, -5);
    {
        auto w = openWindow();
        w->setGeometry(again);
        settle();
    }
    // Read back from the settings file, as the next start would.
    UserDefaults onDisk(defaults->filePath());
    EXPECT_EQ(onDisk.stringValue(key), defaults->stringValue(key));
    EXPECT_EQ(openWindow()->geometry(), again);
}

TEST_F(MainWindowTest, OpeningSelectsTheFirstWorkspaceWhenNothingValidIsStored) {
    addWorkspace(QStringLiteral("Second"), 1);
    Workspace* first = addWorkspace(QStringLiteral("First"), 0);
    for (const QString& stored : {QString(), QStringLiteral("not a uuid"), QUuid::createUuid().toString()}) {
        storeSelection(stored);
        // Made before it shows, the window holds the detail of the workspace it will choose, and
        // keeps it as it shows; the choice is stored only then.
        auto w = makeWindow();
        WorkspaceDetailView* made = main(*w).detailView();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->workspace(), first);
        EXPECT_EQ(main(*w).emptyDetailView(), nullptr);
        EXPECT_EQ(storedSelection(), stored);
        w->show();
        settle();
        EXPECT_EQ(main(*w).selection(), first->id()) << stored.toStdString();
        EXPECT_EQ(main(*w).detailView(), made);
        // Stored as the canonical upper-case text.
        EXPECT_EQ(storedSelection(), first->id().toString(QUuid::WithoutBraces).toUpper());
    }
}

TEST_F(MainWindowTest, TheWindowCannotBeMadeSmallerThanItsContent) {
    addWorkspace(QStringLiteral("Work"), 0, {"Safari", "Mail"});
    auto w = openWindow();
    ASSERT_NE(main(*w).detailView(), nullptr);
    // Content wider than the floor (a larger font, a longer translation) raises the minimum.
    QWidget* detail = w->findChild<QWidget*>(QStringLiteral("detailColumn"));
    ASSERT_TRUE(detail);
    detail->setMinimumWidth(MainView::minimumContentWidth + 200);
    settle();
    w->resize(300, 200);
    settle();
    EXPECT_GE(detail->width(), detail->minimumSizeHint().expandedTo(detail->minimumSize()).width());
    EXPECT_GE(w->width(), MainView::minimumContentWidth + 200);
    EXPECT_GE(w->height(), MainView::minimumContentHeight);
}

// At a larger font the window opens wide enough for all it shows: no part is narrower than it
// needs (no sideways scroll bar, no label over its icon), as far as the screen allows.
TEST_F(MainWindowTest, AtALargeFontTheWindowOpensWideEnoughForItsContent) {
    struct FontBack {
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    QFont large = back.font;
    large.setPointSizeF(14);
    QApplication::setFont(large);
    addWorkspace(QStringLiteral("Quarterly Planning Workspace"), 0, {"Safari", "Mail", "Notes"});
    auto w = openWindow();
    ASSERT_NE(main(*w).detailView(), nullptr);
    // The offscreen screen is small: the window is widened as a large screen would let it.
    w->fitContent(QRect(0, 0, 3840, 2160));
    settle();

    auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    QStringList cut;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored
            || qobject_cast<QScrollBar*>(child) || child->isWindow())
            continue;
        // (The diagram scales its display figures to the width it has, rounding to whole pixels.)
        if (child->width() + 1 < child->minimumSizeHint().width())
            cut.append(QStringLiteral("%1 %2 (%3 < %4)")
                           .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                           .arg(child->width())
                           .arg(child->minimumSizeHint().width()));
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
    // Never wider than the screen.
    w->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    settle();
    w->fitContent(QRect(0, 0, MainWindow::defaultWidth + 40, 900));
    EXPECT_LE(w->frameGeometry().width(), MainWindow::defaultWidth + 40);
}

TEST_F(MainWindowTest, TheChosenWorkspaceIsKeptForTheNextWindow) {
    addWorkspace(QStringLiteral("A"), 0);
    Workspace* b = addWorkspace(QStringLiteral("B"), 1);
    {
        auto w = openWindow();
        main(*w).sidebar()->list()->item(1)->setSelected(true);
        EXPECT_EQ(main(*w).selection(), b->id());
        EXPECT_EQ(main(*w).detailView()->workspace(), b);
    }
    settle();
    auto again = openWindow();
    EXPECT_EQ(main(*again).selection(), b->id());
    EXPECT_EQ(main(*again).detailView()->workspace(), b);
}

TEST_F(MainWindowTest, SelectionParsingAndTextAreCanonical) {
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(MainSelection::parse(id.toString(QUuid::WithoutBraces).toLower()), id);
    EXPECT_EQ(MainSelection::parse(QString()), std::nullopt);
    EXPECT_EQ(MainSelection::parse(QStringLiteral("workspace")), std::nullopt);
    EXPECT_EQ(MainSelection::text(id), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(MainSelection::text(std::nullopt), QString());
}

TEST_F(MainWindowTest, WithoutWorkspacesOffersTheFirstCapture) {
    auto w = openWindow();
    EmptyDetailView* empty = main(*w).emptyDetailView();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(text(empty, "emptyDetailTitle"), QStringLiteral("No Workspaces Yet"));
    EXPECT_EQ(text(empty, "emptyDetailDescription"),
              QStringLiteral("Capture your current windows to create your first workspace."));
    EXPECT_EQ(storedSelection(), QString());
    child<QPushButton>(empty, "emptyDetailCaptureButton")->click();
    EXPECT_TRUE(main(*w).isCapturing());
    EXPECT_NE(topLevel(QStringLiteral("captureSheet")), nullptr);
}

TEST_F(MainWindowTest, ACaptureRequestOpensTheSheetOnce) {
    addWorkspace(QStringLiteral("Work"), 0);
    // Requested while the window was closed: picked up when it opens.
    appState->setCaptureRequested(true);
    auto w = openWindow();
    EXPECT_FALSE(appState->isCaptureRequested());
    CaptureSheet* sheet = main(*w).captureSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());

    // Requested again while the sheet is open: the open sheet stays, the request is taken.
    appState->setCaptureRequested(true);
    settle();
    EXPECT_FALSE(appState->isCaptureRequested());
    EXPECT_EQ(main(*w).captureSheet(), sheet);

    sheet->reject();
    settle();
    EXPECT_FALSE(main(*w).isCapturing());
}

TEST_F(MainWindowTest, ACapturedWorkspaceIsSelectedAndShown) {
    // The first capture, from the button of the empty window, which had the focus (clicked).
    const qint32 pid = runApp(QStringLiteral("org.example.Safari"));
    addWindow(pid, QStringLiteral("Docs"), QRectF(100, 100, 800, 600));
    auto w = openWindow();
    ASSERT_NE(main(*w).emptyDetailView(), nullptr);
    auto* button = child<QPushButton>(main(*w).emptyDetailView(), "emptyDetailCaptureButton");
    button->setFocus(Qt::MouseFocusReason);
    button->click();
    settle();
    CaptureSheet* sheet = main(*w).captureSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->draft().has_value());
    child<QPushButton>(sheet, "captureSaveButton")->click();
    settle();
    EXPECT_FALSE(main(*w).isCapturing());
    Workspace* created = main(*w).selectedWorkspace();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name(), QStringLiteral("Workspace 1"));
    ASSERT_NE(main(*w).detailView(), nullptr);
    EXPECT_EQ(main(*w).detailView()->workspace(), created);
    EXPECT_NE(main(*w).sidebar()->row(created->id()), nullptr);
    // The button went with the empty view: the focus is on the list, on the new workspace (not
    // in the search field, whose cursor would blink as long as the window stays open).
    EXPECT_EQ(w->focusWidget(), main(*w).sidebar()->list());
}

TEST_F(MainWindowTest, DeletingSelectsTheNeighbourInSidebarOrder) {
    const QList<Workspace*> all = five();
    auto w = openWindow();
    MainView& view = main(*w);

    // Through the header's confirmed deletion: the third of five gives way to the fourth.
    const QUuid third = all[2]->id();
    view.setSelection(third);
    DetailHeader* header = view.detailView()->header();
    header->confirmDelete();
    auto* box = header->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(box, nullptr);
    child<QPushButton>(box, "deleteConfirmButton")->click();
    EXPECT_EQ(view.selection(), all[3]->id());
    settle();
    EXPECT_EQ(context().workspace(third), nullptr);
    EXPECT_EQ(view.detailView()->workspace(), all[3]);
    EXPECT_EQ(view.sidebar()->rows().size(), 4);

    // The last one gives way to the new last one.
    view.workspaceWillBeDeleted(*all[4]);
    EXPECT_EQ(view.selection(), all[3]->id());
}

TEST_F(MainWindowTest, DeletingTheOnlyWorkspaceLeavesNoSelection) {
    const QUuid only = addWorkspace(QStringLiteral("Only"), 0)->id();
    auto w = openWindow();
    DetailHeader* header = main(*w).detailView()->header();
    header->confirmDelete();
    child<QPushButton>(header->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation")), "deleteConfirmButton")
        ->click();
    settle();
    EXPECT_EQ(main(*w).selection(), std::nullopt);
    EXPECT_EQ(storedSelection(), QString());
    EXPECT_EQ(context().workspace(only), nullptr);
    ASSERT_NE(main(*w).emptyDetailView(), nullptr);
    EXPECT_EQ(text(main(*w).emptyDetailView(), "emptyDetailTitle"), QStringLiteral("No Workspaces Yet"));
}

TEST_F(MainWindowTest, SearchingNeverChangesTheSelection) {
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0);
    addWorkspace(QStringLiteral("Home"), 1);
    auto w = openWindow();
    ASSERT_EQ(main(*w).selection(), work->id());
    main(*w).searchField()->setText(QStringLiteral("home"));
    EXPECT_EQ(main(*w).sidebar()->rows().size(), 1);
    EXPECT_EQ(main(*w).selection(), work->id());
    EXPECT_EQ(main(*w).detailView()->workspace(), work);
    main(*w).searchField()->clear();
    EXPECT_EQ(main(*w).sidebar()->rows().size(), 2);
    EXPECT_EQ(main(*w).sidebar()->list()->selectedItems().size(), 1);
}

TEST_F(MainWindowTest, OpensWithTheWorkspaceListFocusedAndTheSearchOneBacktabAway) {
    // A focused text field keeps a blinking cursor that wakes the application while it idles:
    // the list takes the focus, whether the window opens on it or onboarding ends into it.
    addWorkspace(QStringLiteral("Work"), 0);
    for (const bool afterOnboarding : {false, true}) {
        SCOPED_TRACE(afterOnboarding ? "after onboarding" : "at once");
        appState->setNeedsOnboarding(afterOnboarding);
        auto w = makeWindow();
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        if (afterOnboarding) {
            appState->completeOnboarding();
            settle();
        }
        ASSERT_NE(w->mainView(), nullptr);
        QWidget* list = main(*w).sidebar()->list();
        EXPECT_EQ(QApplication::focusWidget(), list);
        // Shift+Tab reaches the search field, typing there filters, Tab comes back to the list.
        QTest::keyClick(list, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), main(*w).searchField());
        QTest::keyClicks(main(*w).searchField(), QStringLiteral("nothing like it"));
        EXPECT_TRUE(main(*w).sidebar()->rows().isEmpty());
        main(*w).searchField()->clear();
        QTest::keyClick(main(*w).searchField(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), list);
    }
}

TEST_F(MainWindowTest, SavesElsewhereKeepTheSidebarRowsAndNewWorkspacesAppear) {
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0);
    auto w = openWindow();
    WorkspaceRow* row = main(*w).sidebar()->row(work->id());
    ASSERT_NE(row, nullptr);
    // An Auto Save pass or a rename saves the store: the row updates in place.
    work->setName(QStringLiteral("Work, renamed"));
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(main(*w).sidebar()->row(work->id()), row);
    EXPECT_EQ(text(row, "workspaceRowName"), QStringLiteral("Work, renamed"));
    // A workspace stored by someone else (sync) is listed after the save.
    Workspace* synced = addWorkspace(QStringLiteral("Synced"), 1);
    settle();
    EXPECT_NE(main(*w).sidebar()->row(synced->id()), nullptr);
    EXPECT_EQ(main(*w).selection(), work->id());
}

TEST_F(MainWindowTest, AStaleSelectionShowsNoWorkspaceSelected) {
    Workspace* a = addWorkspace(QStringLiteral("A"), 0);
    Workspace* b = addWorkspace(QStringLiteral("B"), 1);
    auto w = openWindow();
    main(*w).setSelection(b->id());
    // Removed by someone else (sync) while selected.
    SqliteSnapshotStore store(context());
    store.deleteWorkspace(b);
    ASSERT_TRUE(store.save().ok());
    settle();
    ASSERT_NE(main(*w).emptyDetailView(), nullptr);
    EXPECT_EQ(text(main(*w).emptyDetailView(), "emptyDetailTitle"), QStringLiteral("No Workspace Selected"));
    // Until the window comes on screen again.
    w->hide();
    w->show();
    settle();
    EXPECT_EQ(main(*w).selection(), a->id());
}

TEST_F(MainWindowTest, TheAlertShowsTheMessageOnceAndClearsIt) {
    addWorkspace(QStringLiteral("Work"), 0);
    auto w = openWindow();
    int changes = 0;
    QObject::connect(controller.get(), &WorkspaceController::alertMessageChanged, [&] { ++changes; });
    controller->setAlertMessage(QStringLiteral("The disk is full."));
    settle();
    QMessageBox* alert = main(*w).alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The disk is full."));
    child<QPushButton>(alert, "operationAlertOKButton")->click();
    settle();
    EXPECT_FALSE(controller->alertMessage().has_value());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(main(*w).alert(), nullptr);
}

TEST_F(MainWindowTest, ReportSheetsFollowThePresentation) {
    addWorkspace(QStringLiteral("Work"), 0);
    auto w = openWindow();
    RestoreReport report;
    report.windows = {{QStringLiteral("Mail"), QString(), WindowRestoreOutcome::skipped(WindowRestoreReason::windowNotFound), false}};
    controller->setPresentedReport(ReportPresentation::make(QStringLiteral("Work"), report));
    settle();
    RestoreReportView* first = main(*w).reportSheet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->workspaceName(), QStringLiteral("Work"));

    // A new presentation replaces the sheet; the old one closing does not clear the new one.
    const ReportPresentation second = ReportPresentation::make(QStringLiteral("Home"), report);
    controller->setPresentedReport(second);
    settle();
    RestoreReportView* current = main(*w).reportSheet();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->workspaceName(), QStringLiteral("Home"));
    EXPECT_EQ(controller->presentedReport(), second);

    child<QPushButton>(current, "reportDoneButton")->click();
    settle();
    EXPECT_FALSE(controller->presentedReport().has_value());
    EXPECT_EQ(main(*w).reportSheet(), nullptr);
}

TEST_F(MainWindowTest, ReportsAndAlertsWaitForTheWindow) {
    addWorkspace(QStringLiteral("Work"), 0);
    auto w = openWindow();
    w->hide();
    controller->setPresentedReport(ReportPresentation::make(QStringLiteral("Work"), RestoreReport{}));
    controller->setAlertMessage(QStringLiteral("Later"));
    settle();
    EXPECT_EQ(main(*w).reportSheet(), nullptr);
    EXPECT_EQ(main(*w).alert(), nullptr);
    w->show();
    settle();
    EXPECT_NE(main(*w).reportSheet(), nullptr);
    EXPECT_NE(main(*w).alert(), nullptr);
}

TEST_F(MainWindowTest, TheEmptyDetailShowsTheBannerWhileAccessibilityIsOff) {
    ax.setTrusted(false);
    appState->refreshAccessibilityTrust();
    auto w = openWindow();
    EmptyDetailView* empty = main(*w).emptyDetailView();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(shown(empty, "limitedModeBanner"));
    ax.setTrusted(true);
    clock.advance(1s);
    settle();
    EXPECT_FALSE(shown(empty, "limitedModeBanner"));
    EXPECT_EQ(main(*w).emptyDetailView(), empty);
}

TEST_F(MainWindowTest, SettingsOpenTheWorkspaceSettingsSheet) {
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0);
    QList<QUuid> made;
    MainWindow::Actions actions;
    actions.makeWorkspaceSettings = [&](Workspace& ws, QWidget* parent) {
        made.append(ws.id());
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("workspaceSettings"));
        return dialog;
    };
    auto w = openWindow(actions);
    child<QAbstractButton>(main(*w).detailView(), "headerSettingsButton")->click();
    EXPECT_EQ(made, QList<QUuid>{work->id()});
    EXPECT_EQ(main(*w).settingsWorkspace(), work);
    ASSERT_NE(main(*w).settingsSheet(), nullptr);
    main(*w).settingsSheet()->accept();
    settle();
    EXPECT_EQ(main(*w).settingsWorkspace(), nullptr);
}


// Lets the views' deferred reads run: after a long read a view waits a while before the next one,
// longer on a busy machine.
void settleViews(QObject& window) {
    QElapsedTimer waited;
    waited.start();
    const auto pending = [&window] {
        const QList<CoalescedCall*> calls = window.findChildren<CoalescedCall*>();
        return std::any_of(calls.begin(), calls.end(), [](const CoalescedCall* c) { return c->isPending(); });
    };
    do {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (!pending())
            return;
        QTest::qWait(5);
    } while (waited.elapsed() < 20000);
}

// A sync applies a large batch of windows to the workspace the window shows (each window made,
// added and written, property by property, in one go). Every view that follows the workspace
// (its sidebar row, the header, the missing-displays note, the layout editor) reads it again a
// few times, not once for every window and property, and follows each window once.
TEST_F(MainWindowTest, ALargeBatchOfWindowsIsReadAgainOnceNotForEveryWindow) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0, {"Safari"});
    auto window = openWindow();
    ASSERT_EQ(main(*window).selectedWorkspace(), w);
    const QList<WorkspaceWatch*> watches = window->findChildren<WorkspaceWatch*>();
    ASSERT_GE(watches.size(), 4);
    int told = 0;
    for (WorkspaceWatch* watch : watches)
        QObject::connect(watch, &WorkspaceWatch::changed, [&told] { ++told; });

    constexpr int kWindows = 400;
    QList<SyncRecord> records;
    for (int i = 0; i < kWindows; ++i) {
        SyncRecords::WindowPayload p;
        p.workspaceID = w->id();
        p.id = QUuid::createUuid();
        p.bundleID = QStringLiteral("org.example.Safari");
        p.appName = QStringLiteral("Safari");
        p.title = QStringLiteral("Page %1").arg(i);
        records.append({SyncRecord::Kind::window, SyncRecords::windowName(p.id), *SyncRecords::encode(p)});
    }
    SyncRecords::apply(records, {}, context(), QStringLiteral("THIS-COMPUTER"));
    ASSERT_TRUE(context().save().ok());
    settleViews(*window);
    ASSERT_EQ(w->windows().size(), kWindows);
    EXPECT_LE(told, 2 * watches.size());
    for (WorkspaceWatch* watch : watches)
        EXPECT_GE(watch->watchedChildren(), kWindows);
    EXPECT_TRUE(text(window.get(), "headerSubtitle").contains(QStringLiteral("400 windows")))
        << text(window.get(), "headerSubtitle").toStdString();

    // Windows that go are let go; a change of one that stays is still followed.
    told = 0;
    for (int i = 0; i < kWindows / 2; ++i)
        context().remove(w->windows().first());
    ASSERT_TRUE(context().save().ok());
    settleViews(*window);
    for (WorkspaceWatch* watch : watches)
        EXPECT_LT(watch->watchedChildren(), kWindows);
    w->windows().first()->setTitle(QStringLiteral("Changed"));
    told = 0;
    settleViews(*window);
    EXPECT_EQ(told, watches.size());
}

} // namespace
} // namespace zenspan::screenstest
