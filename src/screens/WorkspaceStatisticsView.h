#pragma once

#include "statistics/Calendar.h"
#include "statistics/StatisticsFigures.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zenspan {

class Clock;
class ModelContext;
class SegmentedPicker;
class Workspace;

// A workspace's Statistics tab: over the sessions and application time of every computer, the
// cards "Today", "This Week", "This Month" and "All Time"; "By Day", a bar per day of this week
// or month with the average of the days it was used; "Apps", each application with a minute
// or more in the chosen period, with its share and a bar; and "Recent Sessions", the ten
// newest with short breaks merged. Without any session: "No Time Yet". Drawn again after every
// save of the store and when a picker changes; reads only.
//
// Object names: "workspaceStatisticsView", "unavailableView", "totalCard" (children
// "cardTitle", "cardValue"), "periodPicker" (segments "segment_week", "segment_month"),
// "dayChart", "averageLine", "appsPicker" (segments "segment_today", "segment_week",
// "segment_month", "segment_all"), "appsHint", "appRow" (property "bundleID"; children
// "appName", "statisticsBar", "appShare", "appDuration"), "sessionRow" (children "sessionStart",
// "sessionEnd", "sessionDevice", "sessionDuration").
class WorkspaceStatisticsView final : public QWidget {
    Q_OBJECT
public:
    using Period = StatisticsFigures::TabPeriod;
    using AppsPeriod = StatisticsFigures::AppsPeriod;

    // `calendar` empty: the user's current calendar.
    WorkspaceStatisticsView(Workspace* workspace, ModelContext& context, Clock& clock,
                            std::function<Calendar()> calendar = {}, QWidget* parent = nullptr);
    ~WorkspaceStatisticsView() override;

    Period period() const { return m_period; }
    void setPeriod(Period period);
    AppsPeriod appsPeriod() const { return m_appsPeriod; }
    void setAppsPeriod(AppsPeriod period);
    // Reads the store again and redraws.
    void refresh();

private:
    void rebuild();

    QUuid m_workspaceID;
    QPointer<Workspace> m_workspace;
    QPointer<ModelContext> m_context;
    Clock& m_clock;
    std::function<Calendar()> m_calendar;
    Period m_period = Period::week;
    AppsPeriod m_appsPeriod = AppsPeriod::today;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace zenspan
