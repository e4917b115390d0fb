/*
 * Turns a handful of snapshots at fixed Berlin times into timeline sections and checks the
 * sections, their keys and their texts. Each grouping test fills a workspace, takes the
 * newest-first list from sortedSnapshots and hands it to groups with an explicit now and zone, so
 * the result does not hang on the machine's clock. The title and key helpers are then checked on
 * the groups that came out, and the row texts on plain values.
 */
#include "model/Snapshot.h"
#include "model/Workspace.h"
#include "screens/TimelineModel.h"
#include "support/Localization.h"

#include <gtest/gtest.h>
#include <memory>

namespace zenspan {
namespace {

struct TimelineModelTest : ::testing::Test {
    void SetUp() override { installTranslations(); }

    const QTimeZone berlin{QByteArrayLiteral("Europe/Berlin")};
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(
        QStringLiteral("W"), WorkspaceColor::blue, QString(), 0, QDateTime::currentDateTimeUtc());

    // The pointer is returned so that a test can compare snapshots by identity, not just by title.
    Snapshot* add(const QDateTime& at, const QString& title) {
        auto* s = new Snapshot(Snapshot::Reason::autoSave, {}, at, title);
        workspace->addSnapshot(s);
        return s;
    }
    static QDateTime local(int y, int m, int d, int h, int min, const QTimeZone& zone) {
        return QDateTime(QDate(y, m, d), QTime(h, min), zone);
    }
    // Dereferences the optional title without a check, so it suits only snapshots made by add,
    // which gives each a title.
    static QStringList titles(const TimelineModel::DayItem& day) {
        QStringList out;
        for (Snapshot* s : day.snapshots)
            out << *s->title();
        return out;
    }
};

TEST_F(TimelineModelTest, SectionsAcrossADaylightSavingChange) {
    // Summer time starts in Berlin on 29 March 2026 (a day of 23 hours).
    const QDateTime now = local(2026, 3, 30, 9, 0, berlin);
    // Today starts at 22:00 UTC on the 29th, and 24 hours before that is 23:00 on the 28th in
    // Berlin, so yesterday's start has to come from the calendar, not from a fixed day length.
    add(local(2026, 3, 29, 0, 30, berlin), "before change");
    add(local(2026, 3, 29, 23, 30, berlin), "late yesterday");
    add(local(2026, 3, 30, 0, 10, berlin), "today");
    add(local(2026, 3, 23, 12, 0, berlin), "seven days ago");   // not after the day a week back
    add(local(2026, 3, 24, 12, 0, berlin), "six days ago");
    add(local(2026, 2, 2, 8, 0, berlin), "february");

    const auto sorted = TimelineModel::sortedSnapshots(*workspace);
    const auto groups = TimelineModel::groups(sorted, now, berlin);
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups[0].key, "today");
    EXPECT_TRUE(groups[0].isExpandedByDefault);
    EXPECT_EQ(groups[1].key, "yesterday");
    EXPECT_FALSE(groups[1].isExpandedByDefault);
    EXPECT_EQ(titles(groups[1].days[0]), (QStringList{"late yesterday", "before change"}));
    EXPECT_EQ(groups[2].kind.type, TimelineGroups::Kind::Type::day);
    EXPECT_EQ(titles(groups[2].days[0]), QStringList{"six days ago"});
    EXPECT_EQ(groups[3].kind.type, TimelineGroups::Kind::Type::month);
    // The newer March days already have sections of their own, so the month holds just the 23rd
    // and no snapshot is listed twice.
    EXPECT_EQ(titles(groups[3].days[0]), QStringList{"seven days ago"});
    EXPECT_EQ(groups[4].kind.type, TimelineGroups::Kind::Type::month);
    EXPECT_EQ(groups[4].count, 1);

    // The day's start is local midnight; its key is the same as a section or nested in a month.
    EXPECT_EQ(groups[2].key, TimelineModel::dayKey(groups[2].days[0].day));
    EXPECT_EQ(groups[2].days[0].day, local(2026, 3, 24, 0, 0, berlin));
    EXPECT_TRUE(groups[2].key.startsWith("day-") && groups[2].key.endsWith(".0"));
    EXPECT_TRUE(groups[3].key.startsWith("month-"));
    // One day after the start of 2001 in UTC gives 86400: the key counts seconds from there.
    EXPECT_EQ(TimelineModel::dayKey(QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc())), "day-86400.0");

    EXPECT_EQ(TimelineModel::groupTitle(groups[0].kind, berlin), "Today");
    EXPECT_EQ(TimelineModel::groupTitle(groups[2].kind, berlin), "Tuesday, March 24");
    EXPECT_EQ(TimelineModel::groupTitle(groups[4].kind, berlin), "February 2026");
    EXPECT_EQ(TimelineModel::dayTitle(groups[3].days[0].day, berlin), "Mon, Mar 23");
}

TEST_F(TimelineModelTest, SnapshotsOfTheSameMomentAreListedOnceEach) {
    const QDateTime at = local(2026, 12, 16, 10, 0, berlin);
    Snapshot* first = add(at, "a");
    Snapshot* second = add(at, "b");
    add(at.addSecs(-60), "c");
    const auto sorted = TimelineModel::sortedSnapshots(*workspace);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0], first);   // equal dates keep the stored order
    EXPECT_EQ(sorted[1], second);
    // An hour later is still 16 December, so all three fall into today.
    const auto groups = TimelineModel::groups(sorted, at.addSecs(3600), berlin);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].count, 3);
    EXPECT_EQ(titles(groups[0].days[0]), (QStringList{"a", "b", "c"}));
}

TEST_F(TimelineModelTest, RowTexts) {
    EXPECT_EQ(TimelineModel::titleLine(true, QStringLiteral("Layout edited")), "Current state");
    EXPECT_EQ(TimelineModel::titleLine(false, std::nullopt), "Snapshot");
    // An older row shows its window count and ignores the title; the current row shows the title
    // instead and falls back to the count when there is none.
    EXPECT_EQ(TimelineModel::subtitle("autoSave", false, QStringLiteral("x"), 1), "Auto-saved · 1 window");
    // A reason that is not known reads as a manual snapshot.
    EXPECT_EQ(TimelineModel::subtitle("someday", false, std::nullopt, 4), "Manual snapshot · 4 windows");
    EXPECT_EQ(TimelineModel::subtitle("rule", true, QStringLiteral("Layout edited"), 4), "Automation rule · Layout edited");
    EXPECT_EQ(TimelineModel::subtitle("manual", true, std::nullopt, 0), "Manual snapshot · 0 windows");
    // Only the leading count is compared: "2 snapshots" is 11 characters.
    EXPECT_EQ(TimelineModel::blockDeleteMessage(2).left(11), "2 snapshots");
}

} // namespace
} // namespace zenspan
