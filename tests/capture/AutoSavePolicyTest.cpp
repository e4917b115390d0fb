#include "capture/AutoSavePolicy.h"

#include "QtPrinters.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zenspan;
using Decision = AutoSavePolicy::Decision;

namespace {

const QDateTime kNow = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);

QDateTime ago(double seconds) { return kNow.addMSecs(-qRound64(seconds * 1000)); }

// Every condition favours writing; each test spoils one.
AutoSavePolicy::Input favourable() {
    AutoSavePolicy::Input in;
    in.enabled = true;
    in.liveWindowCount = 3;
    in.hasChanges = true;
    in.lastAutoSave = ago(30);
    in.now = kNow;
    return in;
}

} // namespace

TEST(AutoSavePolicy, AnyBlockingConditionSkips) {
    struct Case {
        const char* name;
        void (*spoil)(AutoSavePolicy::Input&);
    };
    const Case cases[] = {
        {"disabled", [](AutoSavePolicy::Input& in) { in.enabled = false; }},
        {"busy", [](AutoSavePolicy::Input& in) { in.isBusy = true; }},
        {"missing display", [](AutoSavePolicy::Input& in) { in.missingDisplays = true; }},
        // Changes found but nothing captured: the saved layout must not be emptied.
        {"no window", [](AutoSavePolicy::Input& in) { in.liveWindowCount = 0; }},
        {"negative count", [](AutoSavePolicy::Input& in) { in.liveWindowCount = -1; }},
        {"no change", [](AutoSavePolicy::Input& in) { in.hasChanges = false; }},
    };
    for (const Case& c : cases) {
        for (bool withLast : {true, false}) {
            AutoSavePolicy::Input in = favourable();
            if (!withLast)
                in.lastAutoSave.reset();
            c.spoil(in);
            EXPECT_EQ(AutoSavePolicy::decide(in), Decision::skip) << c.name << " " << withLast;
        }
    }
}

TEST(AutoSavePolicy, MergeWindowIsStrictAndMeasuredFromTheNewestAutomaticSnapshot) {
    struct Case {
        std::optional<double> age;   // seconds since the newest automatic snapshot
        Decision expected;
    };
    const Case cases[] = {
        {std::nullopt, Decision::newSnapshot},   // none, or the newest is manual
        {0, Decision::updateNewest},
        {119.9, Decision::updateNewest},
        {119.999, Decision::updateNewest},
        {120, Decision::newSnapshot},
        {120.001, Decision::newSnapshot},
        {3600, Decision::newSnapshot},
        {-2, Decision::updateNewest},   // the clock was set back
    };
    for (const Case& c : cases) {
        AutoSavePolicy::Input in = favourable();
        in.lastAutoSave = c.age ? std::optional<QDateTime>(ago(*c.age)) : std::nullopt;
        EXPECT_EQ(AutoSavePolicy::decide(in), c.expected) << (c.age ? *c.age : -1);
    }
}

TEST(AutoSavePolicy, PassesEveryMinuteKeepMergingIntoOneSnapshot) {
    // Each update moves the snapshot's date to the pass's time, so ten minutes of passes 60 s
    // apart stay one entry.
    std::optional<QDateTime> newestAuto;
    int created = 0;
    for (int minute = 0; minute <= 10; ++minute) {
        AutoSavePolicy::Input in = favourable();
        in.now = kNow.addSecs(60 * minute);
        in.lastAutoSave = newestAuto;
        const Decision d = AutoSavePolicy::decide(in);
        if (d == Decision::newSnapshot)
            ++created;
        ASSERT_NE(d, Decision::skip);
        newestAuto = in.now;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(newestAuto, kNow.addSecs(600));
}

TEST(AutoSavePolicy, RestoreGrace) {
    const QDateTime hourAgo = ago(3600);
    EXPECT_EQ(AutoSavePolicy::restoreGrace(true, hourAgo, kNow), 5.0);
    EXPECT_EQ(AutoSavePolicy::restoreGrace(true, std::nullopt, kNow), 5.0);
    EXPECT_EQ(AutoSavePolicy::restoreGrace(false, std::nullopt, kNow), std::nullopt);
    EXPECT_EQ(AutoSavePolicy::restoreGrace(false, hourAgo, kNow), std::nullopt);
    EXPECT_EQ(AutoSavePolicy::restoreGrace(false, ago(5), kNow), std::nullopt);
    const auto halfSecond = AutoSavePolicy::restoreGrace(false, ago(4.5), kNow);
    ASSERT_TRUE(halfSecond);
    EXPECT_DOUBLE_EQ(*halfSecond, 0.5);
    // An end time in the future (clock set back) makes the wait longer than 5 s.
    const auto future = AutoSavePolicy::restoreGrace(false, kNow.addSecs(2), kNow);
    ASSERT_TRUE(future);
    EXPECT_DOUBLE_EQ(*future, 7.0);
}

TEST(AutoSavePolicy, RetentionPrunesTheOldestAutomaticSnapshotsOnly) {
    // 103 automatic snapshots (one per minute, stored oldest first) with 5 manual ones mixed in.
    QList<AutoSavePolicy::RetentionEntry> entries;
    QList<int> autoPositions;
    for (int i = 0; i < 103; ++i) {
        if (i % 25 == 0) {
            // Manual snapshots, some older than every automatic one: never counted or pruned.
            entries.append({kNow.addDays(-30 + i), false});
        }
        autoPositions.append(int(entries.size()));
        entries.append({kNow.addSecs(60 * i), true});
    }
    ASSERT_EQ(entries.size(), 103 + 5);

    // The three oldest automatic, newest of them first.
    EXPECT_EQ(AutoSavePolicy::autoSnapshotsToPrune(entries, 100),
              (QList<int>{autoPositions[2], autoPositions[1], autoPositions[0]}));
    EXPECT_TRUE(AutoSavePolicy::autoSnapshotsToPrune(entries, 103).isEmpty());
    EXPECT_TRUE(AutoSavePolicy::autoSnapshotsToPrune(entries, 1000).isEmpty());

    // Keep 0 (and a nonsensical negative keep): every automatic position, newest first.
    QList<int> allNewestFirst(autoPositions.rbegin(), autoPositions.rend());
    EXPECT_EQ(AutoSavePolicy::autoSnapshotsToPrune(entries, 0), allNewestFirst);
    EXPECT_EQ(AutoSavePolicy::autoSnapshotsToPrune(entries, -4), allNewestFirst);
}

TEST(AutoSavePolicy, RetentionSortsByDateNotByStoredOrder) {
    // Stored order is not date order; equal dates straddling the limit: the later one in the
    // list counts as older and is the one pruned.
    const QDateTime same = kNow.addSecs(-100);
    const QList<AutoSavePolicy::RetentionEntry> entries = {
        {kNow, true},          // 0: newest
        {same, true},          // 1
        {kNow.addSecs(10), false},
        {same, true},          // 3: same date as 1, later in the list
        {kNow.addSecs(-500), true},   // 4: oldest
    };
    EXPECT_EQ(AutoSavePolicy::autoSnapshotsToPrune(entries, 2), (QList<int>{3, 4}));
    EXPECT_EQ(AutoSavePolicy::autoSnapshotsToPrune(entries, 3), (QList<int>{4}));
    EXPECT_TRUE(AutoSavePolicy::autoSnapshotsToPrune({}, 100).isEmpty());
}
