/*
 * Shows the time spent in one workspace: totals, a chart by day, time per app and recent sessions.
 * There is no partial update: a save in the context, refresh() or a new choice in a picker leads
 * to rebuild(), which replaces the whole body widget. It fetches the rows, turns them into plain
 * values, lets StatisticsFigures::tabFigures() do the arithmetic and lays out the result. The
 * pickers are part of the body and are replaced too, so the two chosen periods live in the view.
 */
#include "screens/WorkspaceStatisticsView.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/StatisticsParts.h"
#include "support/Clock.h"
#include "support/Localization.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverHighlight.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <algorithm>

namespace zenspan {

namespace {


// The picker works with string keys. These must match the keys in its option list and in the
// handler that turns a chosen key back into a period.
QString periodKey(StatisticsFigures::TabPeriod p) {
    return p == StatisticsFigures::TabPeriod::month ? QStringLiteral("month") : QStringLiteral("week");
}

// The switch has no default, so a compiler can warn when a period is added without a key; `all`
// uses the final return.
QString appsKey(StatisticsFigures::AppsPeriod p) {
    switch (p) {
    case StatisticsFigures::AppsPeriod::today: return QStringLiteral("today");
    case StatisticsFigures::AppsPeriod::week: return QStringLiteral("week");
    case StatisticsFigures::AppsPeriod::month: return QStringLiteral("month");
    case StatisticsFigures::AppsPeriod::all: break;
    }
    return QStringLiteral("all");
}

// A card: title over a duration, on a faint rounded background.
class TotalCard final : public QWidget {
public:
    // The value is fixed at construction, since a new figure comes with a new card from the next
    // rebuild.
    TotalCard(const QString& title, const QString& value, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("totalCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("cardTitle"));
        heading->setFont(AppStyle::font(AppStyle::TextStyle::caption));
        AppStyle::setTextColor(heading, AppStyle::secondary(this));
        column->addWidget(heading);
        auto* figure = new QLabel(value, this);
        figure->setObjectName(QStringLiteral("cardValue"));
        QFont font = digitsFont(AppStyle::font(AppStyle::TextStyle::headline, QFont::DemiBold));
        font.setPointSizeF(font.pointSizeF() * 1.15);
        figure->setFont(font);
        column->addWidget(figure);
        // Lets the cards widen to fill the row they share.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Taken from the palette on each paint, so the tint is dark on a light theme and light on
        // a dark one. The alpha comes to 0.042, about four percent.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.35 * 0.12);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
    }
};

// The locale's short time format without seconds: the hour in the user's hour cycle (with its
// AM/PM marker where the locale has one) and the minute.
QString hourMinuteFormat(const QLocale& locale) {
    // Takes out the seconds together with the colon or dot before them: HH:mm:ss becomes HH:mm,
    // and h:mm:ss AP becomes h:mm AP. A format without seconds passes unchanged. Trimming removes
    // a space left at the end.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return format.trimmed();
}

// Makes one text cell of a row. Plain text matters because app names pass through rows like these,
// and one containing angle brackets must show as written.
QLabel* callout(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(digitsFont(AppStyle::font(AppStyle::TextStyle::callout)));
    return label;
}

} // namespace

// The id is kept beside the pointer because the rows are fetched by id; the pointer only supplies
// the colour. A null workspace gives a null id.
WorkspaceStatisticsView::WorkspaceStatisticsView(Workspace* workspace, ModelContext& context, Clock& clock,
                                                 std::function<Calendar()> calendar, QWidget* parent)
    : QWidget(parent), m_workspaceID(workspace ? workspace->id() : QUuid()), m_workspace(workspace),
      m_context(&context), m_clock(clock), m_calendar(std::move(calendar)) {
    setObjectName(QStringLiteral("workspaceStatisticsView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&context, &ModelContext::didSave, this, &WorkspaceStatisticsView::refresh);
    rebuild();
}

WorkspaceStatisticsView::~WorkspaceStatisticsView() = default;

// Returning early on the same value spares a full rebuild. A real change replaces the picker as
// well, and the new one starts on the key of the new period.
void WorkspaceStatisticsView::setPeriod(Period period) {
    if (m_period == period)
        return;
    m_period = period;
    rebuild();
}

void WorkspaceStatisticsView::setAppsPeriod(AppsPeriod period) {
    if (m_appsPeriod == period)
        return;
    m_appsPeriod = period;
    rebuild();
}

void WorkspaceStatisticsView::refresh() { rebuild(); }

void WorkspaceStatisticsView::rebuild() {
    if (m_body) {
        // The old body lives on until control returns to the event loop, so it is taken out of the
        // layout and hidden at once; otherwise both bodies could show for a moment.
        m_layout->removeWidget(m_body);
        m_body->hide();
        // Not a plain delete: this may be running inside a signal from a picker that is a child of
        // this very body.
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("workspaceStatisticsBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    // Placed before it has content, so the early returns below still leave a valid body for the
    // next rebuild to remove.
    m_layout->addWidget(m_body, 1);
    if (!m_context)
        return;

    // The workspace's rows of every computer; sessions latest first.
    QList<ActivityRecord*> records;
    // A failed fetch leaves the list empty and counts as no records; the usage rows below are
    // treated alike.
    if (auto fetched = m_context->fetchOfWorkspace<ActivityRecord>(m_workspaceID); fetched.ok())
        records = fetched.value();
    // Rows with the same start keep the order in which they were fetched, so equal sessions do not
    // swap places because of the sort.
    std::stable_sort(records.begin(), records.end(),
                     [](const ActivityRecord* a, const ActivityRecord* b) { return a->start() > b->start(); });
    QList<TimeStats::Interval> intervals;
    QList<TimeStats::Session> sessions;
    intervals.reserve(records.size());
    sessions.reserve(records.size());
    // Copies the model rows into plain values, so the calculation does not depend on model
    // objects. Both lists keep the sorted order.
    for (const ActivityRecord* r : records) {
        intervals.append(r->interval());
        sessions.append({r->start(), r->end(), r->deviceID()});
    }
    QList<AppUsageMath::Entry> entries;
    if (auto usage = m_context->fetchOfWorkspace<AppUsage>(m_workspaceID); usage.ok()) {
        entries.reserve(usage.value().size());
        for (const AppUsage* u : usage.value())
            entries.append({u->bundleID(), u->appName(), u->day(), u->seconds()});
    }

    // Asked for on every rebuild, so a changed calendar takes effect at the next one; without a
    // supplier the current calendar serves.
    const Calendar calendar = m_calendar ? m_calendar() : Calendar::current();
    // Read once, so that all figures of this rebuild refer to the same moment.
    const QDateTime now = m_clock.now();
    const StatisticsFigures::TabFigures f = StatisticsFigures::tabFigures(
        m_workspaceID, intervals, sessions, entries, m_period, m_appsPeriod, now, calendar);

    // With nothing to count, the message stands alone: the return skips the cards, the pickers and
    // the lists.
    if (f.isEmpty) {
        QWidget* empty = makeUnavailableView(
            QStringLiteral("chart.bar"), localized("No Time Yet"),
            localized("Time is counted while this workspace is active — not while the computer sleeps or the screen "
                      "is locked."),
            m_body);
        empty->setMinimumHeight(240);
        column->addWidget(empty);
        return;
    }

    // The bars need a colour even when the workspace is gone, hence the fixed blue.
    const QColor colour = m_workspace ? m_workspace->color().color(palette()) : QColor(0, 122, 255);
    using StatisticsFigures::durationText;

    // Totals.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The order must match f.cards, which is read by the same index: 0 is today and 3 is all time.
    const QString titles[4] = {localized("Today"), localized("This Week"), localized("This Month"),
                               localized("All Time")};
    for (int i = 0; i < 4; ++i)
        cards->addWidget(new TotalCard(titles[i], durationText(f.cards[size_t(i)]), m_body));
    column->addLayout(cards);

    // By Day.
    auto* byDay = new QVBoxLayout;
    byDay->setSpacing(10);
    auto* periodPicker = new SegmentedPicker(
        localized("Period"), {{QStringLiteral("week"), localized("This Week")}, {QStringLiteral("month"), localized("This Month")}},
        periodKey(m_period), m_body);
    periodPicker->setObjectName(QStringLiteral("periodPicker"));
    connect(periodPicker, &SegmentedPicker::chosenChanged, this, [this](const QString& key) {
        setPeriod(key == QLatin1String("month") ? Period::month : Period::week);
    });
    byDay->addLayout(makeSectionHeader(localized("By Day"), periodPicker, m_body));
    auto* set = new QBarSet(QString());
    QStringList labels;
    const QLocale locale;
    double tallest = 0;
    // The tallest day is found first because it decides the unit, and each bar is divided by that
    // unit below. With a unit of 3600 seconds, a day of 5400 would become a bar of 1.5. value(i)
    // gives 0 for a day without an entry.
    for (int i = 0; i < f.chartDays.size(); ++i)
        tallest = std::max(tallest, f.chartSeconds.value(i));
    const ChartUnit unit = ChartUnit::forTallest(tallest);
    for (int i = 0; i < f.chartDays.size(); ++i) {
        set->append(f.chartSeconds.value(i) / unit.seconds);
        const QDate date = calendar.date(f.chartDays[i]);
        // A week has room for a name under every bar. A month labels every fifth: if the days
        // start on the 1st, indexes 0, 5 and 10 show 1, 6 and 11. The bars between get empty
        // strings, so labels and bars stay equal in number.
        if (m_period == Period::week)
            labels.append(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
        else
            labels.append(i % 5 == 0 ? locale.toString(date.day()) : QString());
    }
    set->setColor(colour);
    set->setBorderColor(colour);
    auto* series = new QBarSeries;
    // The series takes ownership of the set here, so the set needs no parent of its own.
    series->append(set);
    series->setBarWidth(0.6);
    byDay->addWidget(makeDayChart(series, labels, tallest / unit.seconds, unit, 170, m_body));
    // An average of zero would say nothing, so the line is left out.
    if (f.average > 0) {
        auto* average = new QLabel(localized("On average %1 on the days it was used.").arg(durationText(f.average)), m_body);
        average->setObjectName(QStringLiteral("averageLine"));
        AppStyle::makeCaption(average);
        byDay->addWidget(average);
    }
    column->addLayout(byDay);

    // Apps.
    auto* apps = new QVBoxLayout;
    apps->setSpacing(10);
    auto* appsPicker = new SegmentedPicker(localized("Apps period"),
                                           {{QStringLiteral("today"), localized("Today")},
                                            {QStringLiteral("week"), localized("This Week")},
                                            {QStringLiteral("month"), localized("This Month")},
                                            {QStringLiteral("all"), localized("All Time")}},
                                           appsKey(m_appsPeriod), m_body);
    appsPicker->setObjectName(QStringLiteral("appsPicker"));
    // The reverse of appsKey(); a key that is not listed counts as all time.
    connect(appsPicker, &SegmentedPicker::chosenChanged, this, [this](const QString& key) {
        AppsPeriod p = AppsPeriod::all;
        if (key == QLatin1String("today"))
            p = AppsPeriod::today;
        else if (key == QLatin1String("week"))
            p = AppsPeriod::week;
        else if (key == QLatin1String("month"))
            p = AppsPeriod::month;
        setAppsPeriod(p);
    });
    apps->addLayout(makeSectionHeader(localized("Apps"), appsPicker, m_body));
    // Only the rows are missing here. The heading and picker above stay, so the user can go on to
    // a period that has data.
    if (f.apps.isEmpty()) {
        auto* hint = callout(localized("Time in each app is counted while it's in front and this workspace is active."),
                             m_body, "appsHint");
        hint->setWordWrap(true);
        AppStyle::setTextColor(hint, AppStyle::secondary(m_body));
        apps->addWidget(hint);
    }
    for (const StatisticsFigures::AppRow& app : f.apps) {
        auto* row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("appRow"));
        row->setProperty("bundleID", app.total.bundleID);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 2, 6, 2);
        h->setSpacing(10);
        h->addWidget(new AppIconView(app.total.bundleID, 20, row), 0, Qt::AlignVCenter);
        auto* name = callout(QString(), row, "appName");
        name->setFixedWidth(150);
        // The text is set after callout() has given the label its font, because the elision
        // measures with that font. The limit equals the fixed width above, and the tooltip carries
        // the full name.
        name->setText(name->fontMetrics().elidedText(app.total.appName, Qt::ElideRight, 150));
        name->setToolTip(PlainText::toolTip(app.total.appName));
        h->addWidget(name, 0, Qt::AlignVCenter);
        // The bar calls the function later, once it knows its width. By then `f` is gone, so the
        // lambda holds its own copy of the row.
        const StatisticsFigures::AppRow copy = app;
        h->addWidget(new StatisticsBar([copy](double width) { return StatisticsFigures::appBarWidth(copy, width); },
                                       QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), 0.85), row),
                     1, Qt::AlignVCenter);
        auto* share = new QLabel(localized("%1 %").arg(locale.toString(app.share)), row);
        share->setObjectName(QStringLiteral("appShare"));
        share->setFont(digitsFont(AppStyle::font(AppStyle::TextStyle::caption)));
        AppStyle::setTextColor(share, AppStyle::secondary(row));
        // A fixed width, like that of the name, so the percentages line up from row to row.
        share->setFixedWidth(44);
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(share, 0, Qt::AlignVCenter);
        auto* duration = callout(durationText(app.total.seconds), row, "appDuration");
        duration->setMinimumWidth(110);
        duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(duration, 0, Qt::AlignVCenter);
        HoverHighlight::apply(row, 8);
        apps->addWidget(row);
    }
    column->addLayout(apps);

    // Recent sessions.
    auto* recent = new QVBoxLayout;
    recent->setSpacing(8);
    recent->addLayout(makeSectionHeader(localized("Recent Sessions"), nullptr, m_body));
    // The order of the parts is fixed, while the locale supplies the names of the day and month.
    const QString dayFormat = QStringLiteral("ddd d MMM");
    const QString timeFormat = hourMinuteFormat(locale);
    for (const TimeStats::Session& s : f.recentSessions) {
        auto* row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("sessionRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 4, 6, 4);
        h->setSpacing(10);
        // Shown in the calendar's time zone, the one its days belong to: a start at 23:30 UTC
        // reads 01:30 on the next day in a zone two hours ahead.
        const QDateTime start = s.start.toTimeZone(calendar.zone);
        const QDateTime end = s.end.toTimeZone(calendar.zone);
        h->addWidget(callout(locale.toString(start.date(), dayFormat) + QLatin1Char(' ')
                                 + locale.toString(start.time(), timeFormat),
                             row, "sessionStart"));
        auto* dash = callout(QStringLiteral("–"), row, "sessionDash");
        AppStyle::setTextColor(dash, AppStyle::secondary(row));
        h->addWidget(dash);
        // Only the start carries a date, so a session past midnight reads like 23:30 – 00:15 under
        // the day it began.
        h->addWidget(callout(locale.toString(end.time(), timeFormat), row, "sessionEnd"));
        h->addStretch(1);
        // A session without a device id belongs to this computer; any id marks it as another's.
        auto* device = new QLabel(s.deviceID ? localized("Another computer") : localized("This computer"), row);
        device->setObjectName(QStringLiteral("sessionDevice"));
        AppStyle::makeCaption(device);
        h->addWidget(device);
        // Measured between the two instants and not the displayed times, so a clock change in
        // between does not distort it. Dividing by 1000.0 keeps fractions: 1500 ms is 1.5 seconds.
        auto* duration = callout(durationText(s.start.msecsTo(s.end) / 1000.0), row, "sessionDuration");
        duration->setMinimumWidth(110);
        duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(duration);
        HoverHighlight::apply(row, 8);
        recent->addWidget(row);
    }
    column->addLayout(recent);
    // Takes up the spare height, so that the sections stay together at the top.
    column->addStretch(1);
}

} // namespace zenspan
