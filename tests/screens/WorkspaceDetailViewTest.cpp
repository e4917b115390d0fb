/*
 * Opens the workspace detail view in the shared test world and checks its tabs, accessibility,
 * auto save switch, limited mode banner and note about missing displays. The common pattern is to
 * show the view, change the workspace, the permission, the display list or the store behind it,
 * and look at the same view again. The switch and the note follow within the call that changes the
 * data. After a deletion or a move of the clock, settle() has to come before the checks.
 */
#include "ScreensWorld.h"

#include "screens/DetailHeader.h"
#include "screens/MissingDisplaysNote.h"
#include "screens/TabBar.h"
#include "screens/WorkspaceDetailView.h"

#include <QAccessible>
#include <QCheckBox>

namespace zenspan::screenstest {
namespace {

class WorkspaceDetailViewTest : public ScreensWorld {
protected:
    // The view is given a raw workspace pointer. Tests hold the result in a local variable, so the
    // view is gone before the fixture tears down its world.
    std::unique_ptr<WorkspaceDetailView> view(Workspace* w) {
        auto v = std::make_unique<WorkspaceDetailView>(w, [] {}, environment());
        v->resize(900, 700);
        v->show();
        return v;
    }

    // A saved window on a display that is not connected.
    WindowLayout onMissingDisplay(const QString& title, const QString& displayName, const QString& uuid) {
        // Just the display is replaced. Name and uuid are separate arguments, so two windows can
        // share one missing display.
        WindowLayout l = layout(QStringLiteral("org.example.Safari"), title);
        l.display = DisplayRef{uuid, displayName, 2560, 1440};
        return l;
    }
};

TEST_F(WorkspaceDetailViewTest, StartsOnLayoutAndSwitchesTabs) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    auto v = view(w);
    EXPECT_EQ(v->tab(), DetailTab::layout);
    // The host repeats the current tab as a string property, which lets the page be checked
    // without knowing its class.
    EXPECT_EQ(v->tabHost()->property("tab").toString(), QStringLiteral("layout"));
    auto* bar = child<TabBar>(v.get(), "tabBar");
    ASSERT_EQ(bar->segments().size(), 5);
    QStringList titles;
    for (TabSegment* s : bar->segments())
        titles.append(s->text());
    EXPECT_EQ(titles, (QStringList{"Layout", "Apps", "Automation", "Snapshots", "Statistics"}));
    EXPECT_TRUE(bar->segments()[0]->isChecked());

    // The segment titled "Snapshots" belongs to the tab that the code and the property call
    // timeline.
    bar->segments()[3]->click();
    EXPECT_EQ(v->tab(), DetailTab::timeline);
    EXPECT_EQ(v->tabHost()->property("tab").toString(), QStringLiteral("timeline"));
    EXPECT_TRUE(bar->segments()[3]->isChecked());
    EXPECT_FALSE(bar->segments()[0]->isChecked());
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("View"));
}

// A screen reader hears the tabs as tabs of a tab list, each by its title, the shown one
// selected; pressing one shows its page.
TEST_F(WorkspaceDetailViewTest, ScreenReadersHearTheTabsAsTabs) {
    auto v = view(addWorkspace(QStringLiteral("Work"), 0));
    auto* bar = child<TabBar>(v.get(), "tabBar");
    // Qt's accessibility cache owns the returned interface, so the test must not delete it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    for (TabSegment* segment : bar->segments()) {
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(segment);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << segment->text().toStdString();
        EXPECT_EQ(tab->text(QAccessible::Name), segment->text());
        // Comparing for equality checks both directions: the first segment must report selected,
        // and the others must not.
        EXPECT_EQ(tab->state().selected, segment == bar->segments()[0]) << segment->text().toStdString();
    }
    QAccessibleInterface* apps = QAccessible::queryAccessibleInterface(bar->segments()[1]);
    // The press goes through the accessibility action, the way a screen reader does it, and not
    // through a mouse click. The same interface is read again afterwards, so its state has to be
    // live.
    apps->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(v->tab(), DetailTab::apps);
    EXPECT_TRUE(apps->state().selected);
}

TEST(TabSegmentTest, OnlyAnUnselectedSegmentReactsToHover) {
    // The first argument is selected, the second hovered. Hover takes an unselected segment from
    // opacity 0.8 to 1.0 and scales it to 1.04, while a selected one stays at 1.0 for both.
    EXPECT_DOUBLE_EQ(TabSegment::opacity(false, false), 0.8);
    EXPECT_DOUBLE_EQ(TabSegment::opacity(false, true), 1.0);
    EXPECT_DOUBLE_EQ(TabSegment::scale(false, true), 1.04);
    EXPECT_DOUBLE_EQ(TabSegment::opacity(true, true), 1.0);
    EXPECT_DOUBLE_EQ(TabSegment::scale(true, true), 1.0);
    EXPECT_DOUBLE_EQ(TabSegment::scale(true, false), 1.0);
}

TEST_F(WorkspaceDetailViewTest, AutoSaveSwitchIsStoredAtOnce) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    ASSERT_TRUE(w->autoSaveEnabled());
    auto v = view(w);
    auto* toggle = child<QCheckBox>(v.get(), "autoSaveToggle");
    ASSERT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(w->autoSaveEnabled());
    // Saved, not left for an autosave that does not exist.
    EXPECT_FALSE(context().hasChanges());

    // A change made elsewhere shows in the switch.
    w->setAutoSaveEnabled(true);
    // The workspace was changed directly and settle() was not called, so the switch must follow
    // its change signal at once.
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(WorkspaceDetailViewTest, ADeletedWorkspaceShowsNothing) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    auto v = view(w);
    ASSERT_TRUE(v->isShowingWorkspace());
    SqliteSnapshotStore store(context());
    store.deleteWorkspace(w);
    ASSERT_TRUE(store.save().ok());
    // The workspace object may no longer be valid after the save, so nothing below reads it; the
    // checks ask the view alone.
    settle();
    EXPECT_FALSE(v->isShowingWorkspace());
    EXPECT_EQ(v->findChild<DetailHeader*>(), nullptr);

    // A view made for a workspace that is already gone reads nothing of it.
    Workspace* loose = new Workspace(QStringLiteral("Loose"), WorkspaceColor::red, QString(), 0, clock.now());
    // This workspace was never added to the context, which for the view is the same as being gone.
    WorkspaceDetailView never(loose, [] {}, environment());
    EXPECT_FALSE(never.isShowingWorkspace());
    // The test owns this object, since no context does. It goes before the view, which lives until
    // the end of the scope, so even the view's destructor must not read it.
    delete loose;
}

TEST_F(WorkspaceDetailViewTest, LimitedModeBannerFollowsThePermission) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    ax.setTrusted(false);
    // The view is built after this refresh, so it starts out with the banner.
    appState->refreshAccessibilityTrust();
    auto v = view(w);
    EXPECT_TRUE(shown(v.get(), "limitedModeBanner"));
    // Above the header.
    EXPECT_LT(child(v.get(), "limitedModeBanner")->mapTo(v.get(), QPoint()).y(),
              child(v.get(), "detailHeader")->mapTo(v.get(), QPoint()).y());
    // Granted while the banner is on screen: its polling notices within a second.
    ax.setTrusted(true);
    // The test does not refresh the trust itself this time, so the change can come just from the
    // banner's own polling. The fake clock makes the second pass without waiting.
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(appState->isAccessibilityTrusted());
    EXPECT_FALSE(shown(v.get(), "limitedModeBanner"));
}

TEST_F(WorkspaceDetailViewTest, MissingDisplaysAreNamedOnceInWindowOrder) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0, {},
                                {layout("org.example.Safari", "here"),
                                 onMissingDisplay("a", "Studio", "{00000000-0000-0000-0000-0000000000c1}"),
                                 onMissingDisplay("b", "LG", "{00000000-0000-0000-0000-0000000000c2}"),
                                 onMissingDisplay("c", "Studio", "{00000000-0000-0000-0000-0000000000c1}")});
    auto v = view(w);
    EXPECT_TRUE(shown(v.get(), "missingDisplaysNote"));
    // Windows a, b and c are on Studio, LG and Studio. The second Studio has the same uuid and is
    // dropped, and the first mention sets the place. The window "here" is on a connected display
    // and adds no name.
    EXPECT_EQ(text(v.get(), "missingDisplaysText"),
              QStringLiteral("Studio, LG not connected — its windows go to the main display until it's back."));

    // All displays connected: no note and no gap.
    Workspace* home = addWorkspace(QStringLiteral("Home"), 1, {}, {layout("org.example.Safari", "here")});
    auto v2 = view(home);
    EXPECT_FALSE(shown(v2.get(), "missingDisplaysNote"));
    EXPECT_FALSE(MissingDisplaysNote::text(*home, appState->connectedDisplays()).has_value());

    // A display that goes away is named as soon as the display list changes.
    // Only a display of another size stays connected.
    DisplayInfo small = appState->connectedDisplays().first();
    // The copy keeps the uuid and name of the first display and changes its size alone. The window
    // saved on RIGHT finds no match in it.
    small.ref.width = 1280;
    small.ref.height = 800;
    QList<DisplayInfo> onlyLeft{small};
    Workspace* right = addWorkspace(QStringLiteral("Right"), 2, {}, {layout("org.example.Safari", "r", 1)});
    auto v3 = view(right);
    EXPECT_FALSE(shown(v3.get(), "missingDisplaysNote"));
    appState->setConnectedDisplays(onlyLeft);
    // No settle() comes in between: the note appears within the call that sets the displays.
    EXPECT_TRUE(shown(v3.get(), "missingDisplaysNote"));
    EXPECT_TRUE(text(v3.get(), "missingDisplaysText").startsWith(QStringLiteral("RIGHT not connected")));
}

} // namespace
} // namespace zenspan::screenstest
