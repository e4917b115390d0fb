/*
 * Runs the statistics window, the statistics tab of a workspace and the detail view that hosts it
 * against a real store. The tests insert activity records and app usage, save, settle, and then
 * read the labels, bars and chart of the open view. An open view follows a save, but only after
 * settle() has let the queued reload run. Times are built on the manual clock's UTC day and the
 * views get a UTC calendar, so day limits and sums do not depend on the machine's time zone.
 */
#include "ScreensWorld.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "screens/StatisticsParts.h"
#include "screens/StatisticsView.h"
#include "screens/WorkspaceDetailView.h"
#include "screens/WorkspaceStatisticsView.h"

#include <QAbstractButton>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace zenspan::screenstest {
namespace {

// Handed to the views as a callable that returns the calendar. Its zone must match today() below,
// or records near midnight would count for another day.
const auto utc = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };

class StatisticsViewsTest : public ScreensWorld {
protected:
    // Today at `hour`:`minute` on the manual clock's day.
    QDateTime today(int hour, int minute = 0) const {
        return QDateTime(clock.now().toUTC().date(), QTime(hour, minute), Qt::UTC);
    }
    // Only inserts; the views see the record after save(). Without a workspace it gets a fresh id
    // that no stored workspace has, as if its workspace had been deleted. No device means this
    // computer.
    ActivityRecord* record(const Workspace* w, QDateTime start, qint64 seconds,
                           std::optional<QString> device = std::nullopt) {
        auto* r = new ActivityRecord(w ? w->id() : QUuid::createUuid(), start, start.addSecs(seconds));
        r->setDeviceID(device);
        context().insert(r);
        return r;
    }
    // Usage is kept per day, so it is dated at midnight of the clock's day and has no time of its
    // own.
    void usage(const Workspace* w, const QString& app, double seconds, std::optional<QString> device = std::nullopt) {
        auto* u = new AppUsage(w->id(), QStringLiteral("org.example.") + app, app,
                               QDateTime(clock.now().toUTC().date(), QTime(0, 0), Qt::UTC), seconds);
        u->setDeviceID(device);
        context().insert(u);
    }
    // ASSERT_TRUE leaves only this helper: a failed save marks the test as failed, but the test
    // body goes on.
    void save() { ASSERT_TRUE(context().save().ok()); }

    // Skips hidden rows, so the result is what a user would read, from top to bottom.
    static QStringList texts(const QWidget* root, const QString& rowName, const QString& childName) {
        QStringList list;
        for (QWidget* row : root->findChildren<QWidget*>(rowName))
            if (row->isVisibleTo(const_cast<QWidget*>(root)))
                list.append(text(row, childName));
        return list;
    }
    // `picker` must name an existing widget; its buttons are found by the key after "segment_".
    // Settling afterwards lets the view finish its update before the caller reads it.
    static void choose(const QWidget* root, const QString& picker, const QString& key) {
        auto* button = child<QWidget>(root, picker)->findChild<QAbstractButton*>(QStringLiteral("segment_") + key);
        ASSERT_TRUE(button);
        button->click();
        settle();
    }
};

TEST_F(StatisticsViewsTest, TheWindowListsWorkspacesByTimeAndFollowsTheStore) {
    StatisticsView view(context(), clock, utc);
    view.resize(520, 520);
    view.show();
    settle();
    EXPECT_TRUE(shown(&view, "unavailableView"));
    EXPECT_EQ(text(&view, "unavailableTitle"), "No Time Yet");
    EXPECT_FALSE(shown(&view, "totalRow"));

    // Created out of order on purpose. "Zero" (3600 + 3600) and "Two" (7200) tie at two hours, and
    // the lower sort index puts "Zero" first; neither the order of creation nor the alphabet
    // would.
    Workspace* two = addWorkspace("Two", 2);
    Workspace* zero = addWorkspace("Zero", 0);
    Workspace* one = addWorkspace("One", 1);
    Workspace* brief = addWorkspace("Brief", 3);
    record(two, today(0, 10), 7200);
    record(zero, today(2, 30), 3600, QStringLiteral("other"));   // another computer counts alike
    record(zero, today(4), 3600);
    record(one, today(6), 1800);
    // Less than a minute gives no row, but the seconds still count in the total.
    record(brief, today(7), 59);
    record(nullptr, today(0, 0).addSecs(-1800), 3600);   // a deleted workspace: 30 min of it today
    save();   // the view follows the save
    settle();

    EXPECT_FALSE(shown(&view, "unavailableView"));
    EXPECT_EQ(texts(&view, "statisticsRow", "rowName"), (QStringList{"Zero", "Two", "One"}));
    EXPECT_EQ(texts(&view, "statisticsRow", "rowDuration"), (QStringList{"2h", "2h", "30m"}));
    // 7200 + 7200 + 1800 + 59 + 1800 = 18059 s, shown as 5h. Without the deleted workspace's half
    // hour it would stay below five hours.
    EXPECT_EQ(text(&view, "totalDuration"), "5h");   // with Brief's 59 s and the deleted 30 min
    QList<StatisticsBar*> bars;
    for (StatisticsBar* bar : view.findChildren<StatisticsBar*>())
        if (bar->isVisibleTo(&view))
            bars.append(bar);
    ASSERT_EQ(bars.size(), 3);
    // Bars are scaled to the longest row: 1800 s of 7200 s is a quarter of the width.
    EXPECT_NEAR(bars[2]->barLength(), bars[0]->width() / 4.0, 0.01);
    EXPECT_FALSE(shown(&view, "dayChart"));

    choose(&view, "periodPicker", "week");
    EXPECT_EQ(view.period(), StatisticsView::Period::week);
    EXPECT_TRUE(shown(&view, "dayChart"));
    choose(&view, "periodPicker", "today");
    EXPECT_FALSE(shown(&view, "dayChart"));
}

TEST_F(StatisticsViewsTest, TheWeekChartCountsMinutesBelowTwoHoursAndHoursFromThere) {
    // The unit: minutes up to two hours, hours from two hours on.
    EXPECT_EQ(ChartUnit::forTallest(300).title, "Minutes");
    EXPECT_EQ(ChartUnit::forTallest(2 * 3600 - 1).seconds, 60);
    EXPECT_EQ(ChartUnit::forTallest(2 * 3600).title, "Hours");

    Workspace* w = addWorkspace("Work", 0);
    record(w, today(1), 300);
    save();
    StatisticsView view(context(), clock, utc);
    view.setPeriod(StatisticsView::Period::week);
    view.show();
    settle();
    auto* chart = child<QChartView>(&view, "dayChart");
    auto* y = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->titleText(), "Minutes");
    // The axis must hold the 5-minute bar without dwarfing it.
    EXPECT_GE(y->max(), 5);
    EXPECT_LE(y->max(), 10);
    auto* series = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().value(0));
    ASSERT_TRUE(series);
    // Taking the largest value finds today's bar without knowing its place in the week: 300 s / 60
    // = 5.
    double shownValue = 0;
    for (int i = 0; i < series->barSets().value(0)->count(); ++i)
        shownValue = std::max(shownValue, series->barSets().value(0)->at(i));
    EXPECT_DOUBLE_EQ(shownValue, 5.0);

    record(w, today(2), 3 * 3600);   // three hours more the same day
    save();
    settle();
    // Looked up again, so the test does not rely on the chart widget surviving the update. The day
    // now has 11100 s, past the limit of 7200.
    chart = child<QChartView>(&view, "dayChart");
    EXPECT_EQ(chart->chart()->axes(Qt::Vertical).value(0)->titleText(), "Hours");
}

TEST_F(StatisticsViewsTest, TheTabShowsCardsAppsAndRecentSessionsOnlyOnceASessionExists) {
    Workspace* w = addWorkspace("Work", 0);
    usage(w, "Editor", 3 * 3600);
    save();
    WorkspaceStatisticsView view(w, context(), clock, utc);
    view.resize(800, 900);
    view.show();
    settle();
    EXPECT_TRUE(shown(&view, "unavailableView"));   // application time alone is no session
    EXPECT_FALSE(shown(&view, "totalCard"));

    usage(w, "Browser", 3600, QStringLiteral("other"));
    // Too short for a row of its own, so only Editor and Browser are expected below.
    usage(w, "Clock", 59);
    record(w, today(0, 0).addSecs(-1800), 3600);            // 23:30 yesterday to 00:30
    record(w, today(1, 0), 600, QStringLiteral("other"));
    record(w, today(1, 12), 600);                           // 2 min after the other computer's
    record(w, today(1, 27).addSecs(-1), 120);                // 299 s after: merged into the one above
    save();
    settle();

    ASSERT_FALSE(shown(&view, "unavailableView"));
    EXPECT_EQ(texts(&view, "totalCard", "cardTitle"), (QStringList{"Today", "This Week", "This Month", "All Time"}));
    const QStringList cards = texts(&view, "totalCard", "cardValue");
    ASSERT_EQ(cards.size(), 4);
    // Cards add up recorded time without gaps. This Week and This Month stay unchecked, since
    // yesterday's half hour belongs to them only if yesterday lies in the same week or month.
    EXPECT_EQ(cards[0], "52m");   // 30 + 10 + 10 + 2
    EXPECT_EQ(cards[3], "1h 22m");
    EXPECT_EQ(texts(&view, "appRow", "appName"), (QStringList{"Editor", "Browser"}));
    EXPECT_EQ(texts(&view, "appRow", "appShare"), (QStringList{"75 %", "25 %"}));
    // Newest first. The other computer's session stays separate although only two minutes lie
    // between, because merging joins sessions of one computer.
    EXPECT_EQ(texts(&view, "sessionRow", "sessionDevice"),
              (QStringList{"This computer", "Another computer", "This computer"}));
    // A merged session counts its whole span, gap included: 1:12:00 to 1:28:59 is 1019 s, shown as
    // 16m, while its two records hold only 12 minutes.
    EXPECT_EQ(texts(&view, "sessionRow", "sessionDuration"), (QStringList{"16m", "10m", "1h"}));
    EXPECT_TRUE(shown(&view, "averageLine"));

    // A day without application time of a minute: the hint.
    clock.setWallTime(clock.now().addDays(1));
    // The application list has its own picker: choosing the month here does not widen it, and
    // yesterday's usage returns only with "all" below.
    choose(&view, "periodPicker", "month");
    EXPECT_EQ(view.period(), WorkspaceStatisticsView::Period::month);
    EXPECT_TRUE(texts(&view, "appRow", "appName").isEmpty());
    EXPECT_TRUE(shown(&view, "appsHint"));
    choose(&view, "appsPicker", "all");
    EXPECT_EQ(texts(&view, "appRow", "appName"), (QStringList{"Editor", "Browser"}));
}

TEST_F(StatisticsViewsTest, TheDetailViewHostsTheTabOnItsStatisticsSegment) {
    Workspace* w = addWorkspace("Work", 0);
    WorkspaceDetailView detail(w, {}, environment());
    detail.resize(1000, 800);
    detail.show();
    detail.setTab(DetailTab::statistics);
    settle();
    auto* tab = detail.tabHost()->findChild<WorkspaceStatisticsView*>();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(shown(tab, "unavailableView"));
    detail.setTab(DetailTab::apps);
    settle();
    // The tab is gone and not merely hidden. settle() also delivers deferred deletes, without
    // which a widget released by deleteLater could still be found.
    EXPECT_FALSE(detail.tabHost()->findChild<WorkspaceStatisticsView*>());
}

} // namespace
} // namespace zenspan::screenstest
