/*
 * Tests the header shown for one workspace, first its pure model (action, subtitle and delete
 * title from plain values), then the widget against a real app state, controller and store. The
 * widget tests click the header's buttons and read back its child widgets by object name.
 * Switching and deleting finish later than the click, so the tests look at the state straight
 * after it and again after settle(). A deletion runs in two steps: callback and active id at once,
 * the store on a later turn.
 */
#include "ScreensWorld.h"

#include "widgets/HoverButtonStyle.h"
#include "screens/DetailHeader.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace zenspan::screenstest {
namespace {

using namespace std::chrono_literals;
using Kind = DetailHeaderModel::ActionKind;
using Look = HoverButtonStyle::Look;

TEST(DetailHeaderModelTest, ActionFollowsActiveAndBusy) {
    struct Case {
        bool isActive, anyActive, busy;
        Kind kind;
        QString title;
        Look look;
    };
    // The title and look depend only on the two active flags, while busy affects only whether the
    // button is enabled. For example, {false, true} gives Switch with the prominent look in both
    // the idle and the busy row. A workspace that is itself active gets Turn Off.
    const QList<Case> cases{
        {true, true, false, Kind::turnOff, "Turn Off", Look::bordered},
        {false, false, false, Kind::turnOn, "Turn On", Look::prominent},
        {false, true, false, Kind::switchTo, "Switch", Look::prominent},
        {false, true, true, Kind::switchTo, "Switch", Look::prominent},
        {true, true, true, Kind::turnOff, "Turn Off", Look::bordered},
    };
    for (const Case& c : cases) {
        const DetailHeaderModel::Action a = DetailHeaderModel::action(c.isActive, c.anyActive, c.busy);
        EXPECT_EQ(a.kind, c.kind) << c.title.toStdString();
        EXPECT_EQ(a.title, c.title);
        EXPECT_EQ(a.look, c.look);
        EXPECT_EQ(a.enabled, !c.busy);
    }
}

TEST(DetailHeaderModelTest, SubtitleCountsWindowsAndDisplays) {
    installTranslations();
    // A fixed time makes the age exact: before lies 5 * 60 = 300 seconds earlier, which reads as 5
    // minutes ago.
    const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    const QDateTime before = now.addSecs(-5 * 60);
    const QString updated = QStringLiteral(" · updated 5 minutes ago");
    // With no saved windows the counts are replaced by "Apps only" instead of showing zero windows
    // on zero displays.
    EXPECT_EQ(DetailHeaderModel::subtitle(false, 0, 0, before, now), QStringLiteral("Apps only") + updated);
    EXPECT_EQ(DetailHeaderModel::subtitle(false, 1, 1, before, now), QStringLiteral("1 window on 1 display") + updated);
    EXPECT_EQ(DetailHeaderModel::subtitle(false, 3, 2, before, now), QStringLiteral("3 windows on 2 displays") + updated);
    EXPECT_EQ(DetailHeaderModel::subtitle(true, 3, 2, before, now),
              QStringLiteral("Active now · 3 windows on 2 displays") + updated);
    EXPECT_EQ(DetailHeaderModel::deleteTitle(QStringLiteral("Work")), QStringLiteral("Delete “Work”?"));
}

class DetailHeaderTest : public ScreensWorld {
protected:
    // The caller owns the header. Its delete callback captures the fixture and only counts, so the
    // workspace's removal from the store in these tests comes from the header's own work and not
    // from the callback.
    std::unique_ptr<DetailHeader> header(Workspace* w) {
        return std::make_unique<DetailHeader>(w, [this] { ++deleteCalls; }, environment());
    }
    static QPushButton* actionButton(DetailHeader& h) { return child<QPushButton>(&h, "headerActionButton"); }

    // Confirms the open delete confirmation of `h`.
    void confirm(DetailHeader& h) {
        // The box exists as a child of the header only after confirmDelete(), so call that first.
        // The assertion leaves just this helper, which must return void for it; the calling test
        // goes on.
        auto* box = h.findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        ASSERT_NE(box, nullptr);
        child<QPushButton>(box, "deleteConfirmButton")->click();
    }

    // Counts the runs of the callback given to header(), so a test can tell a confirmed deletion
    // (1) from a cancelled one (0).
    int deleteCalls = 0;
};

TEST_F(DetailHeaderTest, ShowsTheWorkspaceAndItsState) {
    // The last arguments, 0 and 1, put the two windows on different displays, which gives "2
    // windows on 2 displays" below.
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {}, {layout("org.example.Safari", "a", 0), layout("org.example.Mail", "b", 1)});
    Workspace* home = addWorkspace(QStringLiteral("Home"), 1);
    auto h = header(work);
    EXPECT_EQ(text(h.get(), "headerName"), QStringLiteral("Work"));
    // Only the start is compared, as the age at the end depends on when the test runs.
    EXPECT_TRUE(text(h.get(), "headerSubtitle").startsWith(QStringLiteral("2 windows on 2 displays · updated ")));
    EXPECT_EQ(actionButton(*h)->text(), QStringLiteral("Turn On"));
    EXPECT_FALSE(child(h.get(), "headerStatusDot")->property("active").toBool());

    // The same header goes from Turn On (nothing active) to Switch (another one active) to Turn
    // Off (its own active). The button is read without settle(), so it has to follow the app state
    // within the call.
    appState->setActiveWorkspaceID(home->id());
    EXPECT_EQ(actionButton(*h)->text(), QStringLiteral("Switch"));
    appState->setActiveWorkspaceID(work->id());
    EXPECT_EQ(actionButton(*h)->text(), QStringLiteral("Turn Off"));
    EXPECT_EQ(HoverButtonStyle::lookOf(actionButton(*h)), Look::bordered);
    EXPECT_TRUE(text(h.get(), "headerSubtitle").startsWith(QStringLiteral("Active now · ")));
    EXPECT_TRUE(child(h.get(), "headerStatusDot")->property("active").toBool());

    // Turn Off clears the active workspace.
    actionButton(*h)->click();
    EXPECT_FALSE(appState->activeWorkspaceID().has_value());
    EXPECT_EQ(actionButton(*h)->text(), QStringLiteral("Turn On"));

    // Renames reach the header.
    work->setName(QStringLiteral("Deep work"));
    // Unlike the active id above, a changed name is given a turn of the event loop before the
    // header is read.
    settle();
    EXPECT_EQ(text(h.get(), "headerName"), QStringLiteral("Deep work"));

    child<QAbstractButton>(h.get(), "headerSettingsButton")->click();
    EXPECT_EQ(settingsOpened, QList<QUuid>{work->id()});
}

TEST_F(DetailHeaderTest, ASwitchDisablesEveryHeaderAndSpinsOnlyItsOwn) {
    // A saved window of an application that is installed but not running: the switch launches
    // it and waits (on the manual clock) for its window.
    platform.install(QStringLiteral("org.example.Safari"), QStringLiteral("Safari"));
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {"Safari"}, {layout("org.example.Safari", "Docs")});
    Workspace* home = addWorkspace(QStringLiteral("Home"), 1);
    auto workHeader = header(work);
    auto homeHeader = header(home);
    // Qt does not count a child as visible while its window is hidden, so both headers are shown
    // before their spinners are compared.
    workHeader->show();
    homeHeader->show();
    EXPECT_FALSE(shown(workHeader.get(), "headerSpinner"));

    actionButton(*workHeader)->click();
    settle();
    // This must stop the test on failure: the checks below mean something only while the switch is
    // still under way. The busy id names one workspace, so one spinner turns, yet both action
    // buttons are disabled.
    ASSERT_EQ(controller->busyWorkspaceID(), work->id());
    EXPECT_TRUE(shown(workHeader.get(), "headerSpinner"));
    EXPECT_FALSE(shown(homeHeader.get(), "headerSpinner"));
    EXPECT_FALSE(actionButton(*workHeader)->isEnabled());
    EXPECT_FALSE(actionButton(*homeHeader)->isEnabled());

    // Moves the manual clock on until the controller is idle, with five minutes of its time as the
    // limit, so the launch wait costs no real waiting.
    clock.runUntil([&] { return !controller->isBusy(); }, 5min);
    settle();
    EXPECT_EQ(appState->activeWorkspaceID(), work->id());
    EXPECT_FALSE(shown(workHeader.get(), "headerSpinner"));
    EXPECT_TRUE(actionButton(*homeHeader)->isEnabled());
    EXPECT_EQ(actionButton(*homeHeader)->text(), QStringLiteral("Switch"));
    EXPECT_EQ(actionButton(*workHeader)->text(), QStringLiteral("Turn Off"));
}

TEST_F(DetailHeaderTest, DeletingLeavesTheOthersInPlaceAndClearsTheActiveWorkspace) {
    // W3 shares its sortIndex with W2 (two computers added one each): only it moves.
    QList<Workspace*> all;
    // Names come from the list size before each append, giving W0 to W3 with sort indexes 0, 1, 2
    // and 2.
    for (int i : {0, 1, 2, 2})
        all.append(addWorkspace(QStringLiteral("W%1").arg(all.size()), i));
    // Kept by value so that the lookup after the deletion does not have to go through all[1].
    const QUuid id = all[1]->id();
    appState->setActiveWorkspaceID(id);
    auto h = header(all[1]);
    h->confirmDelete();
    EXPECT_TRUE(h->isConfirmingDelete());
    confirm(*h);
    // onDelete first and the active id cleared at once; the store work one turn later.
    EXPECT_EQ(deleteCalls, 1);
    EXPECT_FALSE(appState->activeWorkspaceID().has_value());
    // Its volumes stop with it, as with Turn Off.
    ASSERT_EQ(volume->applied.size(), 1);
    EXPECT_TRUE(volume->applied.first().isEmpty());
    EXPECT_FALSE(all[1]->isDeleted());
    settle();
    EXPECT_EQ(context().workspace(id), nullptr);
    // The deletion and the new sort index have been saved too, not just made in memory.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(all[0]->sortIndex(), 0);
    // The gap left by W1 at index 1 is not closed. W2 keeps 2, and W3, which had the same 2, moves
    // to 3 so that the two no longer tie.
    EXPECT_EQ(all[2]->sortIndex(), 2);
    EXPECT_EQ(all[3]->sortIndex(), 3);
}

TEST_F(DetailHeaderTest, DeletingAnInactiveWorkspaceLeavesTheActiveOne) {
    Workspace* active = addWorkspace(QStringLiteral("Active"), 0);
    Workspace* other = addWorkspace(QStringLiteral("Other"), 1);
    const QUuid otherID = other->id();
    appState->setActiveWorkspaceID(active->id());
    auto h = header(other);
    h->confirmDelete();
    confirm(*h);
    settle();
    EXPECT_EQ(appState->activeWorkspaceID(), active->id());
    EXPECT_EQ(context().workspace(otherID), nullptr);
    // Not even an empty volume set may be applied here: that is how the deletion of an active
    // workspace shows up in this list, and Active is still on.
    EXPECT_TRUE(volume->applied.isEmpty());
}

TEST_F(DetailHeaderTest, CancellingTheConfirmationChangesNothing) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    appState->setActiveWorkspaceID(w->id());
    auto h = header(w);
    h->confirmDelete();
    auto* box = h->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete “Work”?"));
    // Cancel must leave all three traces untouched: the callback count, the active id and the
    // workspace in the store. settle() comes first so that a wrongly queued deletion would have
    // had its turn.
    child<QPushButton>(box, "deleteCancelButton")->click();
    settle();
    EXPECT_FALSE(h->isConfirmingDelete());
    EXPECT_EQ(deleteCalls, 0);
    EXPECT_EQ(appState->activeWorkspaceID(), w->id());
    EXPECT_NE(context().workspace(w->id()), nullptr);
}

TEST_F(DetailHeaderTest, ADeletionWhoseWorkspaceIsGoneByItsTurnDoesNothing) {
    Workspace* a = addWorkspace(QStringLiteral("A"), 0);
    Workspace* b = addWorkspace(QStringLiteral("B"), 5);
    Workspace* c = addWorkspace(QStringLiteral("C"), 7);
    auto h = header(b);
    h->confirmDelete();
    confirm(*h);
    // Before the store work runs, the workspace is removed elsewhere (sync, another screen)
    // and the store saved.
    SqliteSnapshotStore store(context());
    store.deleteWorkspace(b);
    // Saving here leaves the context without pending changes, so the rename on the next line is
    // the only one when the late step runs.
    ASSERT_TRUE(store.save().ok());
    c->setName(QStringLiteral("C, renamed but not saved"));
    settle();
    // The late step neither renumbered nor saved someone else's pending change.
    EXPECT_EQ(a->sortIndex(), 0);
    EXPECT_EQ(c->sortIndex(), 7);
    // The rename is still pending. Had the late step saved the context, this would be false and an
    // edit it does not own would have been written.
    EXPECT_TRUE(context().hasChanges());
}

} // namespace
} // namespace zenspan::screenstest
