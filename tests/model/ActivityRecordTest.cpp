/*
 * Builds one activity record and one usage entry from a fixed start time and checks that neither
 * has a device, that the record hands back its id and both times as an interval, and that the
 * seconds stay zero.
 */
#include "model/ActivityRecord.h"
#include "model/AppUsage.h"

#include <gtest/gtest.h>

using namespace zenspan;

TEST(ActivityRecord, NewTimeRecordsHaveNoDeviceAndGiveTheirInterval)
{
    const QUuid id = QUuid::createUuid();
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    ActivityRecord r(id, start, start.addSecs(1800));
    EXPECT_EQ(r.deviceID(), std::nullopt);
    EXPECT_EQ(r.interval(), (TimeStats::Interval{id, start, start.addSecs(1800)}));

    AppUsage u(id, "org.gnome.Terminal", "Terminal", QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC), 0);
    EXPECT_EQ(u.deviceID(), std::nullopt);
    EXPECT_EQ(u.seconds(), 0);
}
