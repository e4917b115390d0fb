/*
 * Drives the content editor, an empty card and the tabs of the detail view through real widgets
 * found by name or type. The editor test takes one item through a full cycle: a draft that differs
 * from the stored text shows the buttons, Apply hands the index and text to a callback, and
 * setItems then decides whether the draft survives. The callback merely records, so the stored
 * items change when the test calls setItems and at no other time.
 */
#include "ScreensWorld.h"

#include "screens/AppsTabView.h"
#include "screens/TimelineView.h"
#include "screens/WindowContentEditor.h"
#include "screens/WorkspaceDetailView.h"
#include "widgets/CardView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan::screenstest {
namespace {

// The index comes back in the apply callback, so the tests use numbers that differ from the item's
// place in the list.
WindowContentItem browserItem(int index, QStringList urls) {
    WindowLayout l;
    l.bundleID = "com.google.Chrome";
    l.state = WindowState(BrowserWindowState{std::move(urls), 0, false});
    return {index, l};
}

TEST(WindowContentEditorTest, HeadingsRevertAndApply) {
    installTranslations();
    QList<std::pair<int, QString>> applied;
    auto apply = [&](int index, const QString& text) { applied.append({index, text}); };
    WindowContentEditor one({browserItem(4, {"https://a", "https://b"})}, true, apply);
    one.show();
    EXPECT_EQ(one.findChild<QLabel*>("itemHeading"), nullptr);
    EXPECT_EQ(one.findChild<QLabel*>("contentEditorFooter")->text(), "Apply changes the window's tabs right away.");

    // Indexes 1 and 3 give "Window 1" and "Window 2": headings count places in the list, not the
    // item's index.
    WindowContentEditor two({browserItem(1, {"x"}), browserItem(3, {"y"})}, false, apply);
    two.show();
    const auto headings = two.findChildren<QLabel*>("itemHeading");
    ASSERT_EQ(headings.size(), 2);
    EXPECT_EQ(headings[0]->text(), "Window 1");
    EXPECT_EQ(headings[1]->text(), "Window 2");

    ItemEditor* item = one.itemEditors().first();
    EXPECT_EQ(item->draft(), "https://a\nhttps://b");
    EXPECT_FALSE(item->findChild<QPushButton*>("itemApply")->isVisibleTo(&one));
    // Two trailing line breaks already count as an edit, although the addresses are the same two
    // as before.
    item->setDraft("https://a\nhttps://b\n\n");
    EXPECT_TRUE(item->findChild<QPushButton*>("itemApply")->isVisibleTo(&one));
    item->findChild<QPushButton*>("itemApply")->click();
    ASSERT_EQ(applied.size(), 1);
    // 4 is the item's own index; its place in the list is 0.
    EXPECT_EQ(applied[0].first, 4);
    // The stored form did not change: the draft keeps its blank lines and the buttons stay.
    one.setItems({browserItem(4, {"https://a", "https://b"})}, true);
    EXPECT_EQ(item->draft(), "https://a\nhttps://b\n\n");
    EXPECT_TRUE(item->findChild<QPushButton*>("itemApply")->isVisibleTo(&one));
    // Revert.
    item->findChild<QPushButton*>("itemRevert")->click();
    EXPECT_EQ(item->draft(), "https://a\nhttps://b");
    EXPECT_FALSE(item->findChild<QPushButton*>("itemApply")->isVisibleTo(&one));
    // A stored change replaces the draft.
    item->setDraft("edited");
    one.setItems({browserItem(4, {"https://c"})}, true);
    // setItems reuses the ItemEditor for the same index, so the pointer taken earlier stays valid.
    EXPECT_EQ(one.itemEditors().first(), item);
    EXPECT_EQ(item->draft(), "https://c");
}

TEST(CardViewTest, AnEmptyCardKeepsItsHeadingAndPadding) {
    installTranslations();
    CardView card("Apps");
    card.show();
    EXPECT_EQ(card.title(), "Apps");
    EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(16, 16, 16, 16));
    // 32 is the top margin of 16 plus the bottom margin of 16, with no content between them.
    EXPECT_GE(card.sizeHint().height(), 32);
}

class DetailTabsTest : public ScreensWorld {};

TEST_F(DetailTabsTest, TheAppsAndSnapshotsTabsShowTheirViews) {
    Workspace* w = addWorkspace("Work", 0, {"Editor"});
    WorkspaceDetailView v(w, [] {}, environment());
    v.resize(900, 700);
    v.show();
    v.setTab(DetailTab::apps);
    EXPECT_NE(v.tabHost()->findChild<AppsTabView*>(), nullptr);
    EXPECT_EQ(v.tabHost()->findChild<AppsTabView*>()->rows().size(), 1);
    v.setTab(DetailTab::timeline);
    EXPECT_NE(v.tabHost()->findChild<TimelineView*>(), nullptr);
    v.setTab(DetailTab::statistics);
    // Leaving a tab takes its view out of the host. A view that was just hidden would still be
    // found here.
    EXPECT_EQ(v.tabHost()->findChild<TimelineView*>(), nullptr);
}

} // namespace
} // namespace zenspan::screenstest
