/*
 * Shows the time spent per workspace in a chosen period and redraws it from the store. The picker,
 * a save and setPeriod() lead to rebuild(), which discards the old body, fetches workspaces and
 * activity records, has StatisticsFigures compute the numbers and lays out new widgets from them.
 * The picker and the outer layout live as long as the view; what sits in the body lasts until the
 * next rebuild, so no pointer into it should be kept.
 */
#include "screens/StatisticsView.h"

#include "model/ActivityRecord.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/StatisticsParts.h"
#include "screens/WorkspaceIconTile.h"
#include "support/Clock.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/CloseShortcuts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <algorithm>

namespace zenspan {

StatisticsView::StatisticsView(ModelContext& context, Clock& clock, std::function<Calendar()> calendar,
                               QWidget* parent)
    : QWidget(parent), m_context(&context), m_clock(clock), m_calendar(std::move(calendar)) {
    setObjectName(QStringLiteral("statisticsView"));
    setMinimumSize(460, 420);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(16);
    m_picker = new SegmentedPicker(localized("Period"),
                                   {{QStringLiteral("today"), localized("Today")},
                                    {QStringLiteral("week"), localized("This Week")}},
                                   QStringLiteral("today"), this);
    m_picker->setObjectName(QStringLiteral("periodPicker"));
    connect(m_picker, &SegmentedPicker::chosenChanged, this, [this](const QString& key) {
        setPeriod(key == QLatin1String("week") ? Period::week : Period::today);
    });
    m_layout->addWidget(m_picker, 0, Qt::AlignLeft);
    connect(&context, &ModelContext::didSave, this, &StatisticsView::refresh);
    installCloseShortcuts(this);
    rebuild();
}

StatisticsView::~StatisticsView() = default;

// Called by the picker and by other code. In the second case choose() clicks the segment, whose
// signal calls back into here with the same period: that inner call finds the segment checked,
// sets m_period and rebuilds. Back in the outer call m_period already equals period, so the body
// is built once, not twice.
void StatisticsView::setPeriod(Period period) {
    m_picker->choose(period == Period::week ? QStringLiteral("week") : QStringLiteral("today"));
    if (m_period == period)
        return;
    m_period = period;
    rebuild();
}

void StatisticsView::refresh() { rebuild(); }

void StatisticsView::rebuild() {
    // deleteLater() keeps the old body alive until the event loop runs again, so it is taken out
    // of the layout and hidden now; otherwise both bodies would be there for a moment.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("statisticsBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_layout->addWidget(m_body, 1);
    if (!m_context)
        return;

    QList<Workspace*> workspaces;
    // A failed fetch leaves the list empty, as if there were no workspaces, instead of stopping
    // the redraw.
    if (auto fetched = m_context->fetchWorkspaces(); fetched.ok())
        workspaces = fetched.value();
    // Stable, so workspaces with the same sortIndex stay in the order they were fetched.
    std::stable_sort(workspaces.begin(), workspaces.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    QList<TimeStats::Interval> intervals;
    if (auto records = m_context->fetch<ActivityRecord>(); records.ok()) {
        intervals.reserve(records.value().size());
        for (const ActivityRecord* record : records.value())
            intervals.append(record->interval());
    }
    QList<QUuid> order;
    QHash<QUuid, Workspace*> byID;
    for (Workspace* w : workspaces) {
        order.append(w->id());
        byID.insert(w->id(), w);
    }
    // Calendar and time are read again on each rebuild, so a redraw after midnight works with the
    // new day.
    const Calendar calendar = m_calendar ? m_calendar() : Calendar::current();
    const QDateTime now = m_clock.now();
    const StatisticsFigures::WindowFigures figures =
        StatisticsFigures::windowFigures(intervals, order, m_period, now, calendar);

    if (figures.isEmpty()) {
        column->addWidget(makeUnavailableView(
                              QStringLiteral("chart.bar"), localized("No Time Yet"),
                              localized("Time is counted while a workspace is active — not while the computer sleeps "
                                        "or the screen is locked."),
                              m_body),
                          1);
        return;
    }

    const QFont digits = digitsFont(font());
    if (m_period == Period::week) {
        auto* series = new QStackedBarSeries;
        QStringList labels;
        const QLocale locale;
        for (const QDateTime& day : figures.chartDays)
            labels.append(locale.dayName(calendar.date(day).dayOfWeek(), QLocale::ShortFormat));
        // The tallest bar is a whole day's stack, not the largest single workspace: 3600 and 5400
        // seconds on one day make 9000, which selects hours and a bar of 2.5.
        double tallest = 0;
        for (const auto& day : figures.chartSeconds) {
            double sum = 0;
            for (double s : day)
                sum += s;
            tallest = std::max(tallest, sum);
        }
        const ChartUnit unit = ChartUnit::forTallest(tallest);
        for (const QUuid& id : order) {
            bool any = false;
            QList<qreal> values;
            for (const auto& day : figures.chartSeconds) {
                // value() gives 0 for a day on which the workspace has no entry, so its set still
                // has one value per day and the later ones stay above the right label.
                values.append(day.value(id) / unit.seconds);
                any = any || day.contains(id);
            }
            // A workspace without an entry on any day shown gets no set.
            if (!any)
                continue;
            auto* set = new QBarSet(byID.value(id)->name());
            set->append(values);
            const QColor colour = byID.value(id)->color().color(palette());
            set->setColor(colour);
            set->setBorderColor(colour);
            series->append(set);
        }
        series->setBarWidth(0.6);
        column->addWidget(makeDayChart(series, labels, tallest / unit.seconds, unit, 160, m_body));
    }

    // Rows rely on the figures naming ids from order, for which byID has an entry.
    for (const StatisticsFigures::WindowRow& row : figures.rows) {
        Workspace* workspace = byID.value(row.workspaceID);
        auto* line = new QWidget(m_body);
        line->setObjectName(QStringLiteral("statisticsRow"));
        line->setProperty("workspaceID", row.workspaceID.toString(QUuid::WithoutBraces));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(new WorkspaceIconTile(workspace, 22, line), 0, Qt::AlignVCenter);
        auto* name = new QLabel(workspace->name(), line);
        name->setObjectName(QStringLiteral("rowName"));
        name->setTextFormat(Qt::PlainText);
        // Fixed here and for the duration, so that the bars start and end at the same place in
        // each row.
        name->setFixedWidth(120);
        h->addWidget(name, 0, Qt::AlignVCenter);
        // Copied out because the bar calls the function at each paint, when figures, a local, is
        // long gone.
        const double seconds = row.seconds;
        const double maximum = figures.maximum;
        auto* bar = new StatisticsBar(
            [seconds, maximum](double width) { return StatisticsFigures::windowBarWidth(seconds, maximum, width); },
            workspace->color().color(palette()), line);
        h->addWidget(bar, 1, Qt::AlignVCenter);
        auto* duration = new QLabel(durationText(seconds), line);
        duration->setObjectName(QStringLiteral("rowDuration"));
        duration->setFont(digits);
        duration->setFixedWidth(70);
        duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(duration, 0, Qt::AlignVCenter);
        column->addWidget(line);
    }

    auto* divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* total = new QWidget(m_body);
    total->setObjectName(QStringLiteral("totalRow"));
    auto* t = new QHBoxLayout(total);
    t->setContentsMargins(0, 0, 0, 0);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    auto* label = new QLabel(localized("Total"), total);
    label->setFont(semibold);
    t->addWidget(label);
    t->addStretch(1);
    auto* sum = new QLabel(durationText(figures.total), total);
    sum->setObjectName(QStringLiteral("totalDuration"));
    sum->setFont(digitsFont(semibold));
    t->addWidget(sum);
    column->addWidget(total);
    // Takes the spare height, so that the rows stay together at the top.
    column->addStretch(1);
}

} // namespace zenspan
