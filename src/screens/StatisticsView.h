#pragma once

#include "statistics/Calendar.h"
#include "statistics/StatisticsFigures.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zenspan {

class Clock;
class ModelContext;
class SegmentedPicker;

// The content of the statistics window: how much time each workspace had today or this week,
// over the sessions of every computer. A period picker ("Today", "This Week"); below a minute
// in all, "No Time Yet"; otherwise the week chart (week only, workspaces stacked per day in
// sidebar order), one row per workspace with a minute or more (icon tile, name, bar, duration),
// a divider and the total. Drawn again after every save of the store and when the period
// changes; reads only. Escape and Ctrl+W close the window it is in.
//
// Object names: "statisticsView", "periodPicker" (segments "segment_today", "segment_week"),
// "unavailableView", "dayChart", "statisticsRow" (property "workspaceID"; children
// "rowName", "statisticsBar", "rowDuration"), "totalRow" (child "totalDuration").
class StatisticsView final : public QWidget {
    Q_OBJECT
public:
    using Period = StatisticsFigures::WindowPeriod;

    // `calendar` empty: the user's current calendar.
    StatisticsView(ModelContext& context, Clock& clock, std::function<Calendar()> calendar = {},
                   QWidget* parent = nullptr);
    ~StatisticsView() override;

    Period period() const { return m_period; }
    void setPeriod(Period period);
    // Reads the store again and redraws.
    void refresh();

    static QString durationText(double seconds) { return StatisticsFigures::durationText(seconds); }

private:
    void rebuild();

    QPointer<ModelContext> m_context;
    Clock& m_clock;
    std::function<Calendar()> m_calendar;
    Period m_period = Period::today;
    SegmentedPicker* m_picker = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace zenspan
