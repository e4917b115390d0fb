/*
 * Tests the application's shell: start-up, windows, menus, settings, quitting, help, the icon and
 * the placement of the menu-bar window. The AppHarness tests start the whole application over
 * fakes and drive it through real clicks and key presses, while the plain tests call one class or
 * static function directly. Closing a window takes effect in steps, so those tests first settle,
 * then flush deferred deletions, and only then check that the window is gone.
 */
#include "AppHarness.h"

#include "app/AppDelegate.h"
#include "app/ApplicationActivation.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"

#include <QAction>
#include "app/MenuBarWindow.h"
#include "app/RootView.h"
#include "app/SettingsView.h"
#include "fakes/FakeAudioStreams.h"
#include "services/StreamAppVolumeService.h"
#include "support/Coroutines.h"
#include "common/MenuBarRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QLayout>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zenspan;
using namespace zenspan::testing;
using namespace std::chrono_literals;

// Calls ZenspanApp::start directly, since the fixture's start() treats a failed launch as a test
// failure. The error comes back as the QString alternative of the result.
TEST_F(AppHarness, StoreThatCannotBeOpenedEndsTheLaunchWithItsMessage) {
    // QFile does not create missing directories, so the store's folder has to exist before the
    // junk file is written at the path options() will pass.
    QDir().mkpath(dir.filePath("store"));
    QFile junk(dir.filePath("store/default.store"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    auto started = ZenspanApp::start(options());
    ASSERT_TRUE(std::holds_alternative<QString>(started));
    EXPECT_TRUE(std::get<QString>(started).startsWith("Can't open the Zenspan store: "))
        << std::get<QString>(started).toStdString();
}

// Follows one application through a session: first the state right after launch, then the main
// window opened and closed, then the settings window. The steps build on each other, so moving one
// changes what the later checks see.
TEST_F(AppHarness, StartUpBuildsTheComponentsAndTheScenes) {
    start();
    EXPECT_NE(app->displayWatcher(), nullptr);
    EXPECT_NE(app->autoSave(), nullptr);
    // The display watcher read the displays into the state during start-up.
    EXPECT_EQ(state().connectedDisplays().size(), 1);
    ASSERT_NE(app->menuBarWindow(), nullptr);
    EXPECT_EQ(app->menuBarWindow()->view()->width(), MenuBarView::windowWidth);
    // With showMainWindow off nothing is open yet, so the policy starts as Accessory. It becomes
    // Regular with the main window and returns to Accessory once that window is gone.
    EXPECT_EQ(app->mainWindow(), nullptr);
    EXPECT_EQ(app->activation().activationPolicy(), ActivationPolicy::Accessory);

    // The main window is single-instance; it makes the application regular while shown.
    MainWindow* main = app->openMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app->openMainWindow(), main);
    // It carries the application's icon (the title bar's and the task bar's).
    const QImage icon = main->windowIcon().pixmap(32).toImage();
    ASSERT_FALSE(icon.isNull());
    // An opaque centre pixel shows that the image was really drawn, which a non-null but
    // transparent pixmap would not.
    EXPECT_EQ(icon.pixelColor(16, 16).alpha(), 255);
    EXPECT_EQ(app->activation().activationPolicy(), ActivationPolicy::Regular);
    EXPECT_EQ(main->size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    main->close();
    settle();
    // mainWindow() is expected to be null only after the closed window has been deleted, and
    // settle() alone does not run deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->mainWindow(), nullptr);
    EXPECT_EQ(app->activation().activationPolicy(), ActivationPolicy::Accessory);

    // The capture row opens the main window with the request set.
    testkit::menuBarRow(*app, "captureRow")->click();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_EQ(app->activation().activationPolicy(), ActivationPolicy::Regular);

    QWidget* settings = app->openSettings();
    EXPECT_EQ(app->openSettings(), settings);
    EXPECT_NE(settings->findChild<QWidget*>("generalSettingsView"), nullptr);
    // No update controller on Linux: "Check for Updates…" is shown nowhere.
    ASSERT_NE(testkit::menuBarRow(*app, "settingsRow"), nullptr);
    EXPECT_EQ(testkit::menuBarRow(*app, "updatesRow"), nullptr);
    app->menuBarWindow()->hide();
    EXPECT_EQ(app->mainWindow()->findChild<QAction*>("checkForUpdatesAction"), nullptr);
    // The settings window has to be shown and laid out before its heights can be compared further
    // down.
    settings->show();
    EXPECT_EQ(settings->findChild<QWidget*>("checkForUpdatesButton"), nullptr);
    EXPECT_EQ(settings->findChild<QWidget*>("automaticUpdatesToggle"), nullptr);

    // As tall as the page shown: the short Sync page makes a shorter window than General.
    auto* pages = settings->findChild<QTabWidget*>("settingsView");
    ASSERT_TRUE(pages);
    const int generalHeight = settings->height();
    // The last page is taken as the short one, so a new page added at the end would change what
    // this compares.
    pages->setCurrentIndex(pages->count() - 1);
    settle();
    EXPECT_LT(settings->height(), generalHeight);
    // The shrunken window must still hold its page in full. Going back to the first page must then
    // restore the exact earlier height, so switching pages leaves no lasting change.
    EXPECT_GE(settings->height(), pages->currentWidget()->sizeHint().height());
    pages->setCurrentIndex(0);
    settle();
    EXPECT_EQ(settings->height(), generalHeight);

    // Escape closes it, wherever the focus is inside it.
    QApplication::setActiveWindow(settings);
    // Focus goes to a control deep inside the page, so the key press has to travel up from a child
    // widget to reach the window. If the platform reports no focus widget, the key goes to the
    // window itself.
    settings->findChild<QWidget*>("openAtLoginToggle")->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : settings, Qt::Key_Escape);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->settingsWindow(), nullptr);
}

// Runs the same close sequence once per shortcut, opening a new main window each time, so the
// second pass also shows that the window can be reopened after a close.
TEST_F(AppHarness, TheMainWindowClosesToTheTrayOnCtrlWAndEscape) {
    start();
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        MainWindow* main = app->openMainWindow();
        QApplication::setActiveWindow(main);
        // The keys are meant for the focused widget of an active window, so the test waits for
        // activation before it looks the widget up.
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        // keyClick takes the key and its modifiers separately, so the first chord of the sequence
        // is split: Ctrl+W becomes Key_W with ControlModifier, and Escape has no modifier.
        QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app->mainWindow(), nullptr) << keys.toString().toStdString();
        // Still running, in the tray only.
        EXPECT_EQ(app->activation().activationPolicy(), ActivationPolicy::Accessory);
        EXPECT_NE(app->menuBarWindow(), nullptr);
    }
}

// Walks the menu bar once and collects three lists: menu titles with their ampersands, item texts
// without them, and whatever lacks a mnemonic. Collecting the last group in a list lets one
// failure name all the offenders.
TEST_F(AppHarness, TheMenusComeInTheDesktopsOrderWithAboutUnderHelpAndEveryItemHasAMnemonic) {
    start();
    MainWindow* main = app->openMainWindow();
    QStringList titles;
    QStringList withoutMnemonic;
    QStringList items;
    for (QAction* menuAction : main->menuBar()->actions()) {
        titles.append(menuAction->text());
        if (!menuAction->text().contains(QLatin1Char('&')))
            withoutMnemonic.append(menuAction->text());
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator())
                continue;
            // text() returns a copy, so removing the ampersand leaves the action unchanged. The
            // plain text is what the command names below are compared with.
            items.append(QKeySequence::mnemonic(item->text()).isEmpty() ? item->text()
                                                                        : item->text().remove(QLatin1Char('&')));
            if (QKeySequence::mnemonic(item->text()).isEmpty())
                withoutMnemonic.append(item->text());
        }
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Help"}));
    EXPECT_TRUE(withoutMnemonic.isEmpty()) << withoutMnemonic.join(", ").toStdString();
    // Every command is still there; About is the last item of Help.
    for (const QString& command : QStringList{"Close Window", "Quit Zenspan", "Settings…", "Statistics", "About Zenspan"})
        EXPECT_TRUE(items.contains(command)) << command.toStdString();
    // About is found by object name and position, so this check does not depend on its label.
    EXPECT_EQ(main->menuBar()->actions().last()->menu()->actions().last()->objectName(), QStringLiteral("aboutAction"));
}

// Measures the settings window at the normal font, then builds a new one under a font 1.6 times as
// large, so that 10 points would become 16. Every visible check box must then be at least as wide
// as its size hint, or its label would be cut.
TEST_F(AppHarness, SettingsGrowsForALargerFontInsteadOfCuttingItsLabels) {
    start();
    auto open = [this] {
        QWidget* settings = app->openSettings();
        settings->show();
        settle();
        return settings;
    };
    auto close = [this](QWidget* settings) {
        settings->close();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QWidget* settings = open();
    EXPECT_EQ(settings->findChild<QTabWidget*>("settingsView")->width(), SettingsView::windowWidth);
    close(settings);

    // The font belongs to the whole process, so it is saved here and put back at the end;
    // otherwise later tests would lay out their windows with the larger one.
    const QFont original = QApplication::font();
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 1.6);
    QApplication::setFont(larger);
    settings = open();
    auto* pages = settings->findChild<QTabWidget*>("settingsView");
    for (int page = 0; page < pages->count(); ++page) {
        // A page gets its real geometry once it is current and the layout has run, so each one is
        // selected and settled before it is measured.
        pages->setCurrentIndex(page);
        settle();
        // Check boxes hidden on the page are skipped, as their width need not come from the
        // layout.
        for (QAbstractButton* label : pages->currentWidget()->findChildren<QCheckBox*>())
            if (label->isVisible())
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    close(settings);
    QApplication::setFont(original);
}

// Checks both answers to a quit request. Without a sync service the reply is `now`; with one, the
// quit waits for a final send, which the manual clock holds open for as long as the test needs.
TEST_F(AppHarness, EveryQuitGoesThroughTheDeferredPath) {
    start();
    AppDelegate& delegate = app->delegate();
    int terminations = 0;
    // Replaces the real exit with a counter, so the test process survives and the number of
    // terminations can be checked.
    delegate.terminate = [&] { ++terminations; };

    // No sync service: quits at once.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::now);

    // A usable sync service: the reply is "later", and the application ends once the final
    // send has returned; a second request meanwhile starts nothing more.
    QObject syncOwner;
    int syncs = 0;
    bool canSync = true;
    delegate.setSyncService(&syncOwner,
                            {[&] { return canSync; },
                             [&]() -> QCoro::Task<void> {
                                 ++syncs;
                                 // Suspends the send until the clock is advanced by two seconds,
                                 // which keeps the quit in its waiting state while the second
                                 // request arrives.
                                 co_await clock.sleep(2s);
                             }});
    // The quit row of the menu-bar window reaches the same path.
    testkit::menuBarRow(*app, "quitRow")->click();
    delegate.requestQuit();
    settle();
    // Two requests have been made by now, the row's click and requestQuit(), yet one send has
    // started and nothing has ended. After the advance the count is 1, not 2, so the requests
    // share one termination.
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(terminations, 0);
    clock.advance(2s);
    settle();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(delegate.isTerminating());
}

// Uses a bare delegate without an application. A deferred reply needs both a service that can sync
// and a living owner, so each half is taken away in turn: first canSync is false, then it is true
// but the owner is gone.
TEST(AppDelegateReply, SyncOffOrGoneMeansNow) {
    AppDelegate delegate;
    int terminations = 0;
    delegate.terminate = [&] { ++terminations; };
    auto owner = std::make_unique<QObject>();
    bool canSync = false;
    delegate.setSyncService(owner.get(), {[&] { return canSync; }, []() -> QCoro::Task<void> { co_return; }});
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::now);
    canSync = true;
    owner.reset(); // the weak reference no longer holds it
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::now);
    delegate.requestQuit();
    // No settle() is needed: with nothing to wait for, requestQuit() terminates before it returns.
    EXPECT_EQ(terminations, 1);
}

// Covers the order of choice: an existing local file wins even when a browser is available, the
// website is used when no file exists and there is a browser, and with neither there is no URL.
TEST(ZenspanHelp, TheLocalReadmeElseTheSiteWithABrowserElseNothing) {
    QTemporaryDir dir;
    const QString readme = dir.filePath("README.md");
    const QString missing = dir.filePath("none/README.md");
    EXPECT_EQ(ZenspanApp::helpURL({missing}, false), std::nullopt);   // no item at all
    EXPECT_EQ(ZenspanApp::helpURL({missing}, true), ZenspanApp::websiteURL());
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty, as its existence is enough. In the call below the missing candidate is
    // passed over for the next one.
    file.close();
    EXPECT_EQ(ZenspanApp::helpURL({missing, readme}, false), QUrl::fromLocalFile(readme));
    EXPECT_EQ(ZenspanApp::helpURL({readme}, true), QUrl::fromLocalFile(readme));
}

// Points the XDG data directories into a temporary folder, so an icon installed on the machine
// cannot influence the result, then asks for the icon before and after a file is placed there.
TEST(ZenspanAppIcon, TheInstalledFileElseTheBuiltInImage) {
    QTemporaryDir dir;
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore below uses this to unset the former and put back the latter.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("home").toUtf8());
    qputenv("XDG_DATA_DIRS", dir.filePath("share").toUtf8());
    // Nothing installed: the built-in image.
    const QImage builtIn = ZenspanApp::applicationIcon().pixmap(32).toImage();
    ASSERT_FALSE(builtIn.isNull());
    EXPECT_EQ(builtIn.pixelColor(16, 16).alpha(), 255);
    // Installed: that file, drawn at the size asked.
    const QString svg = dir.filePath("share/icons/hicolor/scalable/apps/zenspan.svg");
    // The path follows the icon theme layout under a data directory, and its folders have to exist
    // before the file can be opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(svg).absolutePath()));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
               "<rect width='10' height='10' fill='#00ff00'/></svg>");
    file.close();
    const QImage installed = ZenspanApp::applicationIcon().pixmap(32).toImage();
    // The variables are restored before the assertions that follow, because a fatal one returns at
    // once and would leave later tests with the temporary paths.
    for (const auto& [name, value] : {std::pair{"XDG_DATA_DIRS", dataDirs}, std::pair{"XDG_DATA_HOME", dataHome}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    ASSERT_FALSE(installed.isNull());
    // The file declares 10 by 10, so a 32 by 32 result shows it was scaled to the request, and the
    // green centre tells it from the built-in image.
    EXPECT_EQ(installed.size(), QSize(32, 32));
    EXPECT_EQ(installed.pixelColor(16, 16), QColor(0, 255, 0));
}

// Works through the placement arithmetic with a window of 302 by 400 on a screen of 1920 by 1200.
TEST(MenuBarWindowPlacement, BelowTheItemAndOnTheScreen) {
    const QRect screen(0, 0, 1920, 1200);
    // Under a tray item at the top right: below it, pulled back onto the screen.
    EXPECT_EQ(MenuBarWindow::placement(QRect(1896, 0, 24, 24), QSize(302, 400), screen), QPoint(1618, 28));
    // A panel at the bottom: above the item.
    EXPECT_EQ(MenuBarWindow::placement(QRect(900, 1176, 24, 24), QSize(302, 400), screen), QPoint(761, 772));
    // No item known: the top right corner.
    EXPECT_EQ(MenuBarWindow::placement(QRect(), QSize(302, 400), screen), QPoint(1610, 4));
}

// The file holds valid JSON of the wrong kind, an array where an object is expected. That start()
// returns while the notice is still visible shows that the notice does not block the launch.
TEST_F(AppHarness, ADamagedSettingsFileIsToldOnceInAWindowThatDoesNotBlock) {
    const QString path = dir.filePath("damaged/defaults.json");
    QDir().mkpath(dir.filePath("damaged"));
    {
        // The inner scope closes the file, so its content is on disk before UserDefaults reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[\"not\", \"an object\"]");
    }
    // Has to come before start(), because options() passes on whichever object `defaults` holds at
    // that moment.
    defaults = std::make_unique<UserDefaults>(path);
    start();
    QWidget* notice = nullptr;
    // The test has no accessor for the notice, so it looks through the top-level widgets for a
    // visible one with the expected object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("settingsNotice") && w->isVisible())
            notice = w;
    ASSERT_NE(notice, nullptr);
    auto* box = qobject_cast<QMessageBox*>(notice);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(defaults->problem()->path)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("default settings"));
    EXPECT_TRUE(state().needsOnboarding()); // the defaults, not the lost file
    delete notice;
}

// A workspace still active when the program ended plays its apps at its volumes from the next
// start on, not only from its next Switch.
TEST_F(AppHarness, TheActiveWorkspacesVolumesApplyAtStart) {
    // The first run only prepares data: a workspace with a volume of 0.4 for one app, saved and
    // then marked active. The second run uses the same store path and the same UserDefaults
    // object, which carry that state over.
    start();
    Workspace* active = addWorkspace("Music", 0);
    active->setAppVolumes({{"org.example.Player", 0.4}});
    ASSERT_TRUE(context().save().ok());
    state().setActiveWorkspaceID(active->id());
    // The first application is destroyed before the second starts, so the two never have the same
    // store open together.
    app.reset();

    ZenspanApp::Options o = options();
    // The audio backing is added to the options by hand, so this start bypasses the fixture's
    // start(), which builds its own options.
    o.platform->audioStreams = std::make_shared<FakeAudioStreams>();
    auto started = ZenspanApp::start(o);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ZenspanApp>>(started));
    app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
    // The cast gives null when the application chose a different volume service, and the next
    // assertion then stops the test before the pointer is used.
    auto* volume = qobject_cast<StreamAppVolumeService*>(app->dependencies().volume());
    ASSERT_NE(volume, nullptr);
    // No workspace switch happens in the second run, so the wanted volume can only come from
    // start-up.
    EXPECT_EQ(volume->wanted(), (QMap<QString, double>{{"org.example.Player", 0.4}}));
}
