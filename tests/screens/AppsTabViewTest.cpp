/*
 * Drives the real AppsTabView over a saved workspace and checks both ends of an action: what the
 * rows show, and what reaches the model, the store, the volume service and the window controller.
 * A test saves a workspace, shows the view over it, then clicks, types or calls the view, and
 * settles before checking results that arrive later. Saves are counted through didSave, with the
 * spy created after the setup's own save. Whether the workspace is active decides if a change also
 * goes to the live system or is just stored.
 */
#include "ScreensWorld.h"

#include "model/Snapshot.h"
#include "screens/AppRow.h"
#include "screens/AppsTabView.h"
#include "screens/LaunchProfileEditor.h"
#include "screens/PathRow.h"
#include "screens/TimelineRestore.h"
#include "screens/TimelineModel.h"
#include "screens/VolumeRow.h"
#include "screens/WindowContentEditor.h"
#include "widgets/AppIconView.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace zenspan::screenstest {
namespace {

// Holds the answers that the view's services give. They are read through the fixture pointer at
// call time, so a test can change them after the view exists, and the view has to be destroyed
// before the fixture, as the tests' local pointers ensure.
class AppsTabViewTest : public ScreensWorld {
protected:
    // The latest request to choose a path. Calling done plays the user's answer, at whatever
    // moment the test wants.
    struct Chosen {
        bool folders = false;
        QString start;
        std::function<void(std::optional<QString>)> done;
    };

    // The documents probe answers false for every application, so a profile section or documents
    // switch seen in these tests comes from the identifier or from saved content. The view is
    // shown because Qt reports a child as visible only when its parents are.
    std::unique_ptr<AppsTabView> tab(Workspace* w) {
        AppsTabView::Services services;
        services.probes.isAudioCapable = [this](const QString& id) { return audible.contains(id); };
        services.probes.opensDocuments = [](const QString&) -> std::optional<bool> { return false; };
        services.quitKeepsWindows = [this] { return quitKeepsWindows; };
        // No dialog opens; the request is recorded and replaces the previous one. A test must
        // answer through done before it triggers the next request, or the earlier callback is
        // lost.
        services.chooser = [this](QWidget*, bool folders, const QString& start, std::function<void(std::optional<QString>)> done) {
            chosen = Chosen{folders, start, std::move(done)};
        };
        auto v = std::make_unique<AppsTabView>(w, environment(), services);
        v->resize(800, 600);
        v->show();
        return v;
    }

    // List positions become the stored orders, so the first identifier is profile 0 and saved[1]
    // is the window at index 1. Saving before returning leaves the context without pending
    // changes, which the later hasChanges() checks rely on.
    Workspace* workspaceWithProfiles(const QStringList& bundleIDs, const QList<WindowLayout>& saved = {}) {
        auto* w = new Workspace("Work", WorkspaceColor::blue, "star", 0, clock.now());
        for (qsizetype i = 0; i < bundleIDs.size(); ++i)
            w->addLaunchProfile(new LaunchProfile(bundleIDs[i], bundleIDs[i].section('.', -1), i));
        for (qsizetype i = 0; i < saved.size(); ++i)
            w->addWindow(new WindowEntry(saved[i], i));
        context().insert(w);
        EXPECT_TRUE(context().save().ok());
        return w;
    }

    QSet<QString> audible;
    bool quitKeepsWindows = true;
    std::optional<Chosen> chosen;
};

TEST_F(AppsTabViewTest, RowsShowStatusSummaryAndTheHint) {
    // The three applications cover the three statuses: one running, one installed but not started,
    // and one known to the workspace alone.
    runApp("org.example.Running");
    platform.install("org.example.Installed", "Installed");
    audible.insert("org.example.Installed"); // a row with details: its volume
    Workspace* w = workspaceWithProfiles({"org.example.Running", "org.example.Installed", "org.example.Missing"},
                                         {layout("org.example.Running", "a")});
    auto v = tab(w);
    ASSERT_EQ(v->rows().size(), 3);
    EXPECT_EQ(text(v->row("org.example.Running"), "appRowStatus"), "Running");
    EXPECT_EQ(text(v->row("org.example.Running"), "appRowContent"), "1 window · layout only");
    EXPECT_EQ(text(v->row("org.example.Installed"), "appRowStatus"), "Not running");
    EXPECT_EQ(text(v->row("org.example.Installed"), "appRowContent"), "Launched only");
    EXPECT_EQ(text(v->row("org.example.Missing"), "appRowStatus"), "Not installed");
    EXPECT_FALSE(shown(v.get(), "appsEmpty"));
    EXPECT_FALSE(shown(v.get(), "layoutOnlyHint"));
    // A row without details does not expand on a click and shows no chevron.
    AppRow* running = v->row("org.example.Running");
    EXPECT_FALSE(shown(running, "appRowChevron"));
    // The click goes to the header, the same target that expands a row with details in the volume
    // test, so it is the lack of details that keeps this row closed.
    QTest::mouseClick(child(running, "appRowHeader"), Qt::LeftButton);
    EXPECT_FALSE(running->isExpanded());
    // It keeps the chevron's room: its icon lines up with that of a row that has one.
    AppRow* installed = v->row("org.example.Installed");
    EXPECT_TRUE(shown(installed, "appRowChevron"));
    // Maps the icon's corner into its own row, so that two rows at different places in the tab can
    // be compared by their x values.
    auto iconX = [](AppRow* row) { return row->findChild<AppIconView*>()->mapTo(row, QPoint()).x(); };
    EXPECT_EQ(iconX(running), iconX(installed));

    quitKeepsWindows = false;
    // The flag is a plain value that signals nothing when it changes, so the view has to be told
    // to read it again.
    v->refresh();
    EXPECT_TRUE(shown(v.get(), "layoutOnlyHint"));
    // "Running" is the application's name here, the last part of its identifier, and not its
    // status.
    EXPECT_TRUE(text(v.get(), "layoutOnlyHintText").startsWith("Running: only window positions are saved."));

    // A second workspace in the same context, without profiles, gets the empty message even though
    // the first one still has its applications.
    Workspace* empty = workspaceWithProfiles({});
    auto e = tab(empty);
    EXPECT_TRUE(shown(e.get(), "appsEmpty"));
    EXPECT_TRUE(e->rows().isEmpty());
}

TEST_F(AppsTabViewTest, RestoringASnapshotBringsTheAppsAndTheSummaryInLineWithItsWindows) {
    // Saved now: Mousepad and XTerm windows, and a launched-only Launcher. The snapshot holds
    // PCManFM and Mousepad windows, no XTerm.
    Workspace* w = workspaceWithProfiles({"org.example.Mousepad", "org.example.XTerm", "org.example.Launcher"},
                                         {layout("org.example.Mousepad", "notes"), layout("org.example.XTerm", "shell")});
    // The snapshot differs from the saved windows in both directions: it brings PCManFM, which has
    // no profile yet, and lacks XTerm, which has one.
    auto* snapshot = new Snapshot(Snapshot::Reason::autoSave,
                                  {layout("org.example.PCManFM", "home"), layout("org.example.Mousepad", "notes")},
                                  clock.now().addSecs(-600), QStringLiteral("earlier"));
    w->addSnapshot(snapshot);
    ASSERT_TRUE(context().save().ok());
    auto v = tab(w);
    ASSERT_EQ(v->rows().size(), 3);

    SqliteSnapshotStore store(context());
    ASSERT_EQ(TimelineRestore::replaceWindows(*snapshot, *w, *controller, store, clock.now()),
              TimelineRestore::Outcome::replaced);
    settle();

    QStringList profiles;
    for (const LaunchProfile* p : w->launchProfilesInOrder())
        profiles.append(p->bundleID());
    // Mousepad keeps its place, XTerm goes along with its windows, and PCManFM is appended at the
    // end. Launcher had no windows before the restore, so the absence of any in the snapshot does
    // not remove it.
    EXPECT_EQ(profiles, (QStringList{"org.example.Mousepad", "org.example.Launcher", "org.example.PCManFM"}));
    EXPECT_EQ(w->appSummary(3), "Mousepad · Launcher · PCManFM");
    // The restore has to save the changed profiles as well as the windows; a pending change here
    // would mean that the two could come apart in the store.
    EXPECT_FALSE(context().hasChanges());
    QStringList shownRows;
    for (const AppRow* row : v->rows())
        shownRows.append(row->property("bundleID").toString());
    // Compared as sets, because this check is about which rows exist. Their sequence was already
    // checked on the profiles.
    EXPECT_EQ(QSet<QString>(shownRows.begin(), shownRows.end()),
              (QSet<QString>{"org.example.Mousepad", "org.example.Launcher", "org.example.PCManFM"}));
    EXPECT_EQ(text(v->row("org.example.PCManFM"), "appRowContent"), "1 window · layout only");
}

TEST_F(AppsTabViewTest, VolumeSliderStoresSavesAndAppliesOnlyWhenActive) {
    audible = {"org.example.Player"};
    Workspace* w = workspaceWithProfiles({"org.example.Player"});
    auto v = tab(w);
    AppRow* row = v->row("org.example.Player");
    QTest::mouseClick(child(row, "appRowHeader"), Qt::LeftButton);   // anywhere on the header
    ASSERT_TRUE(row->isExpanded());
    auto* slider = child<QSlider>(row, "volumeSlider");
    ASSERT_NE(slider, nullptr);
    // No volume is stored yet, and a missing entry is shown as full volume.
    EXPECT_EQ(slider->value(), VolumeRow::steps);
    QSignalSpy saves(&context(), &ModelContext::didSave);

    slider->setValue(0);
    // The fallback of -1 tells a stored 0.0 from a missing entry, which would otherwise both read
    // as zero.
    EXPECT_EQ(w->appVolumes().value("org.example.Player", -1), 0.0);
    EXPECT_EQ(child(row, "volumeIcon")->property("symbol").toString(), "speaker.slash");
    EXPECT_EQ(saves.size(), 1);
    EXPECT_TRUE(volume->applied.isEmpty());   // inactive: nothing applied

    appState->setActiveWorkspaceID(w->id());
    // The stored value is the slider position divided by VolumeRow::steps, so 400 becomes 0.4 and
    // is shown as 40%.
    slider->setValue(400);
    EXPECT_DOUBLE_EQ(w->appVolumes().value("org.example.Player"), 0.4);
    // Exactly one application of volumes: the change made while the workspace was inactive was not
    // applied, and activating the workspace did not make up for it.
    ASSERT_EQ(volume->applied.size(), 1);
    EXPECT_DOUBLE_EQ(volume->applied.last().value("org.example.Player"), 0.4);
    EXPECT_EQ(text(row, "volumePercent"), "40%");

    // The far right removes the entry: full volume is the default.
    slider->setValue(VolumeRow::steps);
    EXPECT_FALSE(w->appVolumes().contains("org.example.Player"));
    // The service receives the map without the entry rather than a value of 1.0, so it is the
    // service that has to treat a missing application as full volume.
    EXPECT_EQ(volume->applied.last(), (QMap<QString, double>()));
    EXPECT_EQ(text(row, "volumePercent"), "100%");
    EXPECT_EQ(child(row, "volumeIcon")->property("symbol").toString(), "speaker.wave.2");
    EXPECT_FALSE(context().hasChanges());
}

// Which apps play sound comes from the volume service (never from the sound server on this
// thread), and the tab follows it; while no server answers, the slider says it has no effect.
TEST_F(AppsTabViewTest, TheVolumeFollowsWhatTheVolumeServiceKnows) {
    Workspace* w = workspaceWithProfiles({"org.example.Editor"});
    // The view is built by hand because tab() sets an audio probe. With that probe left unset, the
    // view takes its answer from the volume service.
    AppsTabView::Services services;
    services.probes.opensDocuments = [](const QString&) -> std::optional<bool> { return false; };
    auto v = std::make_unique<AppsTabView>(w, environment(), services);
    v->show();
    ASSERT_NE(v->row("org.example.Editor"), nullptr);
    EXPECT_FALSE(v->row("org.example.Editor")->row().showsVolume);
    volume->playing = {"org.example.Editor"};
    // Changing the fake's list is not enough; the view follows the signal, and the row is looked
    // up again after settling instead of relying on the earlier pointer.
    emit volume->soundChanged();
    settle();
    AppRow* row = v->row("org.example.Editor");
    ASSERT_TRUE(row->row().showsVolume);
    QTest::mouseClick(child(row, "appRowHeader"), Qt::LeftButton);
    ASSERT_TRUE(row->isExpanded());
    EXPECT_FALSE(shown(row, "volumeNoServer"));
    volume->serverState = AppVolumeService::Server::notFound;
    emit volume->soundChanged();
    settle();
    EXPECT_TRUE(shown(v->row("org.example.Editor"), "volumeNoServer"));
}

TEST_F(AppsTabViewTest, ProfileEditorWritesAndSavesOnEveryKeystroke) {
    Workspace* w = workspaceWithProfiles({"com.google.Chrome", QString(kTerminalBundleID)});
    LaunchProfile* browser = w->launchProfilesInOrder()[0];
    LaunchProfile* terminal = w->launchProfilesInOrder()[1];
    // Saved before the spy exists, so that the counts below contain the keystrokes alone.
    browser->setUrls({"a", "b"});
    ASSERT_TRUE(context().save().ok());
    auto v = tab(w);
    v->row("com.google.Chrome")->setExpanded(true);
    v->row(kTerminalBundleID)->setExpanded(true);
    auto* urls = child<QPlainTextEdit>(v->row("com.google.Chrome"), "profileUrls");
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->toPlainText(), "a\nb");
    QSignalSpy saves(&context(), &ModelContext::didSave);
    // The cursor has to be at the end, or Return would split the existing lines instead of
    // starting a third one.
    urls->moveCursor(QTextCursor::End);
    QTest::keyClick(urls, Qt::Key_Return);
    // The unfinished line is kept as an empty entry. Dropping it would make the stored list differ
    // from the text, and a refresh could then take the new line away while the user is typing.
    EXPECT_EQ(browser->urls(), (QStringList{"a", "b", ""}));
    EXPECT_EQ(saves.size(), 1);
    QTest::keyClicks(urls, "cd");
    EXPECT_EQ(browser->urls(), (QStringList{"a", "b", "cd"}));
    // One save per key: Return was the first, "c" the second and "d" the third.
    EXPECT_EQ(saves.size(), 3);
    settle();   // the tab refreshes after each save and keeps the typed text
    EXPECT_EQ(urls->toPlainText(), "a\nb\ncd");
    urls->selectAll();
    QTest::keyClick(urls, Qt::Key_Delete);
    // An emptied field still holds one empty line, so the list has one empty entry and is not
    // itself empty.
    EXPECT_EQ(browser->urls(), QStringList{""});

    auto* command = child<QLineEdit>(v->row(kTerminalBundleID), "profileCommand");
    ASSERT_NE(command, nullptr);
    QTest::keyClicks(command, "  ");
    // Spaces are stored as typed, without trimming. The command becomes unset when the field is
    // truly empty, which takes two Backspaces here.
    EXPECT_EQ(terminal->terminalCommand(), std::optional<QString>("  "));
    QTest::keyClick(command, Qt::Key_Backspace);
    QTest::keyClick(command, Qt::Key_Backspace);
    EXPECT_EQ(terminal->terminalCommand(), std::nullopt);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(text(v->row(kTerminalBundleID), "profileCaption"), "Opened on Switch, after the app launches.");
}

TEST_F(AppsTabViewTest, PathRowShowsHomeAsTildeAndChoosesFromTheParentFolder) {
    Workspace* w = workspaceWithProfiles({"org.example.Tool"});
    LaunchProfile* profile = w->launchProfiles().first();
    profile->setFolderPath(QString("/srv/data"));   // content makes the profile section show
    ASSERT_TRUE(context().save().ok());
    auto v = tab(w);
    v->row("org.example.Tool")->setExpanded(true);
    QList<PathRow*> rows = v->findChildren<PathRow*>("pathRow");
    ASSERT_EQ(rows.size(), 2);
    // Told apart by the label property, so the test does not depend on the sequence in which the
    // two rows are found.
    PathRow* folder = rows[0]->property("label") == "Folder" ? rows[0] : rows[1];
    PathRow* file = folder == rows[0] ? rows[1] : rows[0];
    EXPECT_EQ(text(file, "pathText"), "None");
    EXPECT_FALSE(shown(file, "pathClear"));

    child<QPushButton>(folder, "pathChoose")->click();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->folders);
    // The chooser starts in the folder that contains the current one, so /srv/data gives /srv and
    // the current folder can be seen among its neighbours.
    EXPECT_EQ(chosen->start, "/srv");
    const QString picked = QDir::homePath() + "/Code/app";
    chosen->done(picked);
    EXPECT_EQ(profile->folderPath(), std::optional<QString>(picked));
    EXPECT_EQ(text(folder, "pathText"), "~/Code/app");
    EXPECT_FALSE(context().hasChanges());

    child<QPushButton>(file, "pathChoose")->click();
    EXPECT_FALSE(chosen->folders);
    // No file was chosen before, so there is no parent folder to start from and the start is
    // empty.
    EXPECT_EQ(chosen->start, "");
    // The profile goes away while the dialog is open: its answer writes nothing.
    v->removeApp(profile);
    settle();
    // The callback is called after its profile was removed and the removal has settled, so it must
    // notice by itself that its target is gone.
    chosen->done(QString("/tmp/x.txt"));
    settle();
    EXPECT_FALSE(context().hasChanges());

    EXPECT_EQ(PathRow::startFolder(QString("/a")), "/");
    // The home folder is shortened only at the start of a path; in the middle it belongs to
    // another location and stays as it is.
    EXPECT_EQ(PathRow::displayPath("/elsewhere" + QDir::homePath()), "/elsewhere" + QDir::homePath());
}

TEST_F(AppsTabViewTest, ContentEditsCommitAndRemovalDeletesTheApp) {
    WindowLayout project = layout("org.example.Editor", "code");
    project.state = WindowState(ProjectWindowState{"/old"});
    // The windows are numbered across applications: Other is 0, the editor's project is 1 and its
    // plain window is 2. The edit of the project must therefore reach index 1, although it is the
    // editor's first window.
    Workspace* w = workspaceWithProfiles({"org.example.Editor", "org.example.Other"},
                                         {layout("org.example.Other", "x"), project, layout("org.example.Editor", "plain")});
    auto v = tab(w);
    AppRow* row = v->row("org.example.Editor");
    row->setExpanded(true);
    auto* editor = row->findChild<WindowContentEditor*>();
    ASSERT_NE(editor, nullptr);
    // One item for two windows, because the plain one has no content that could be edited.
    ASSERT_EQ(editor->itemEditors().size(), 1);
    ItemEditor* item = editor->itemEditors().first();
    EXPECT_FALSE(shown(item, "itemApply"));
    EXPECT_EQ(text(editor, "contentEditorFooter"), "Applied on the next Switch.");

    const qsizetype snapshots = w->snapshots().size();
    // Moving the clock makes the later updatedAt comparison meaningful and gives the new snapshot
    // a later time than those before it, so that it sorts first.
    clock.advance(std::chrono::seconds(10));
    // The trailing line break makes the draft differ from what will be stored: "/new\n" is written
    // as "/new".
    item->setDraft("/new\n");
    EXPECT_TRUE(shown(item, "itemApply"));
    child<QPushButton>(item, "itemApply")->click();
    EXPECT_EQ(w->windowsInOrder()[1]->state(), std::optional<WindowState>(WindowState(ProjectWindowState{"/new"})));
    EXPECT_EQ(w->updatedAt(), clock.now());
    ASSERT_EQ(w->snapshots().size(), snapshots + 1);
    EXPECT_EQ(TimelineModel::sortedSnapshots(*w).first()->title(), std::optional<QString>("Layout edited"));
    EXPECT_FALSE(context().hasChanges());
    settle();
    // The draft now follows the stored text, and the buttons are gone.
    EXPECT_EQ(row->findChild<ItemEditor*>()->draft(), "/new");
    EXPECT_FALSE(shown(row, "itemApply"));
    EXPECT_FALSE(controller->isBusy());   // inactive: nothing restored live

    // An unchanged text writes, commits and saves nothing.
    const QDateTime updated = w->updatedAt();
    clock.advance(std::chrono::seconds(10));
    QSignalSpy saves(&context(), &ModelContext::didSave);
    // Surrounding spaces and blank lines are removed before the comparison, so this text equals
    // the stored "/new" and counts as unchanged.
    v->applyContentEdit(1, "  /new  \n\n");
    // The workspace has three windows, so the valid indexes are 0 to 2. Index 7 is ignored without
    // touching another window.
    v->applyContentEdit(7, "/elsewhere");   // out of range
    EXPECT_EQ(saves.size(), 0);
    EXPECT_EQ(w->updatedAt(), updated);

    // Removal: every saved window of the app and its profile in one save; no snapshot.
    clock.advance(std::chrono::seconds(10));
    const qsizetype before = w->snapshots().size();
    child<QAbstractButton>(v->row("org.example.Editor"), "appRowRemove")->click();
    settle();
    // The spy has counted nothing since it was created, so this one save covers both of the
    // editor's windows and its profile together.
    EXPECT_EQ(saves.size(), 1);
    ASSERT_EQ(w->windows().size(), 1);
    EXPECT_EQ(w->windows().first()->bundleID(), "org.example.Other");
    ASSERT_EQ(w->launchProfiles().size(), 1);
    EXPECT_EQ(w->snapshots().size(), before);
    EXPECT_EQ(w->updatedAt(), clock.now());
    EXPECT_EQ(v->rows().size(), 1);
}

} // namespace
} // namespace zenspan::screenstest

namespace zenspan::screenstest {
namespace {

// The stored list names the applications whose content is switched off, so unchecking the box adds
// an identifier and checking it removes one.
TEST_F(AppsTabViewTest, ContentSwitchKeepsTheListSortedAndSaves) {
    Workspace* w = workspaceWithProfiles({"com.google.Chrome"});
    // The two neighbours sort before and after Chrome, so an identifier appended at the end
    // instead of inserted in place would be noticed.
    w->setContentOffBundleIDs({"a.first", "z.last"});
    ASSERT_TRUE(context().save().ok());
    auto v = tab(w);
    v->row("com.google.Chrome")->setExpanded(true);
    auto* toggle = child<QCheckBox>(v->row("com.google.Chrome"), "contentToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Restore tabs");
    EXPECT_TRUE(toggle->isChecked());
    QSignalSpy saves(&context(), &ModelContext::didSave);
    toggle->click();
    EXPECT_EQ(w->contentOffBundleIDs(), (QStringList{"a.first", "com.google.Chrome", "z.last"}));
    toggle->click();
    toggle->click();
    // Switching on and off again leaves a single entry in the same place, with no duplicate from
    // the second removal of the tick.
    EXPECT_EQ(w->contentOffBundleIDs(), (QStringList{"a.first", "com.google.Chrome", "z.last"}));
    EXPECT_EQ(saves.size(), 3);
}

TEST_F(AppsTabViewTest, LinuxApplicationsShowTheSwitchOfTheirRole) {
    WindowLayout terminal = layout("org.gnome.Terminal", "term");
    terminal.state = WindowState(TerminalWindowState{{"/a", "/b"}, {}});
    WindowLayout note = layout("org.xfce.mousepad", "notes");
    note.document = QStringLiteral("file:///n.txt");
    // pcmanfm and firefox have no saved windows, so their switches come from the identifier alone.
    // Mousepad's depends on its saved document, as the documents probe says false.
    Workspace* w = workspaceWithProfiles({"org.gnome.Terminal", "pcmanfm", "firefox", "org.xfce.mousepad"},
                                         {terminal, note});
    auto v = tab(w);
    const std::pair<QString, QString> cases[] = {
        {"org.gnome.Terminal", "Restore folders"},
        {"pcmanfm", "Restore folders"},
        {"firefox", "Restore tabs"},
        {"org.xfce.mousepad", "Reopen documents && projects"},   // shown with a literal "&"
    };
    for (const auto& [id, label] : cases) {
        v->row(id)->setExpanded(true);
        auto* toggle = child<QCheckBox>(v->row(id), "contentToggle");
        ASSERT_NE(toggle, nullptr) << id.toStdString();
        EXPECT_EQ(toggle->text(), label) << id.toStdString();
    }
}

TEST_F(AppsTabViewTest, AnEditOfTheActiveWorkspaceIsCarriedToTheLiveWindow) {
    WindowLayout project = layout("org.example.Editor", "code");
    project.state = WindowState(ProjectWindowState{"/old"});
    Workspace* w = workspaceWithProfiles({"org.example.Editor"}, {project});
    // Being active is what makes this edit go further than the store; the earlier edit of an
    // inactive workspace left the controller idle.
    appState->setActiveWorkspaceID(w->id());
    auto v = tab(w);
    // No restore has ended yet, so a time found after the edit must come from the edit.
    ASSERT_FALSE(controller->restoreEndedAt().has_value());
    v->applyContentEdit(0, "/new");
    settle();
    // Time passes only when the test moves the clock. The second settle lets the controller finish
    // whatever was waiting for those 30 seconds.
    clock.advance(std::chrono::seconds(30));
    settle();
    // The controller ran its window restore for the edited window.
    EXPECT_TRUE(controller->restoreEndedAt().has_value());
    EXPECT_FALSE(controller->isBusy());
    // The stored content is still the edited one after the restore, so the old state of the live
    // window was not written back over it.
    EXPECT_EQ(w->windowsInOrder()[0]->state(), std::optional<WindowState>(WindowState(ProjectWindowState{"/new"})));
}

} // namespace
} // namespace zenspan::screenstest
