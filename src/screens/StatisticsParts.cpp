/*
 * Builds the small widgets that statistics pages are put together from, and a bar chart of days.
 * The segmented control keeps its state in a button group whose ids are indexes into the segment
 * list, so clicks, choose() and chosen() work on the same checked button. The bar asks its length
 * function again at each paint. For the chart, the caller takes a unit from forTallest(), converts
 * its values with it, and then hands the series, the tallest value and the unit to makeDayChart().
 */
#include "screens/StatisticsParts.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan {

// A chosen key that matches no segment leaves every button unchecked; chosen() then returns an
// empty string until a segment is clicked.
SegmentedPicker::SegmentedPicker(const QString& label, const QList<Segment>& segments, const QString& chosen,
                                 QWidget* parent)
    : QWidget(parent), m_segments(segments) {
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QPushButton(segments[i].label, this);
        button->setObjectName(QStringLiteral("segment_") + segments[i].key);
        button->setCheckable(true);
        button->setChecked(segments[i].key == chosen);
        button->setFocusPolicy(Qt::TabFocus);
        // The chosen segment is filled as the selected tab is, in colours its label reads on.
        auto look = [button](bool chosen) {
            HoverButtonStyle::apply(button,
                                    chosen ? HoverButtonStyle::Look::prominent : HoverButtonStyle::Look::automatic);
        };
        look(button->isChecked());
        connect(button, &QAbstractButton::toggled, button, look);
        // The id equals the index in m_segments, which chosen(), choose() and the click handler
        // rely on.
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // idClicked also comes for a click on the segment already chosen, so receivers may get the
    // same key twice in a row.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosenChanged(m_segments[id].key); });
}

QString SegmentedPicker::chosen() const {
    const int id = m_group->checkedId();
    return id >= 0 ? m_segments[id].key : QString();
}

// Goes through click() rather than setChecked(), so that chosenChanged is emitted as for the
// user's own click. An unknown key, or the one already chosen, changes nothing and emits nothing.
void SegmentedPicker::choose(const QString& key) {
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].key == key && !m_group->button(i)->isChecked()) {
            m_group->button(i)->click();
            return;
        }
    }
}

StatisticsBar::StatisticsBar(std::function<double(double)> length, QColor color, QWidget* parent)
    : QWidget(parent), m_length(std::move(length)), m_color(color) {
    setObjectName(QStringLiteral("statisticsBar"));
    setFixedHeight(10);
    setMinimumWidth(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatisticsBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double length = std::min<double>(barLength(), width());
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, length, height()), 3, 3);
    painter.fillPath(path, m_color);
}

QWidget* makeUnavailableView(const QString& symbol, const QString& title, const QString& description,
                             QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("unavailableView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(SymbolIcons::pixmap(symbol, 40, AppStyle::secondary(view), view->devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, view);
    heading->setObjectName(QStringLiteral("unavailableTitle"));
    heading->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::Bold));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* text = new QLabel(description, view);
    text->setObjectName(QStringLiteral("unavailableDescription"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    AppStyle::setTextColor(text, AppStyle::secondary(view));
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

// The row comes back without a parent layout, so the caller has to add it to one; the heading
// belongs to parent already.
QHBoxLayout* makeSectionHeader(const QString& title, QWidget* trailing, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(title, parent);
    heading->setFont(AppStyle::font(AppStyle::TextStyle::headline, QFont::DemiBold));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace zenspan

#include "support/Localization.h"

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace zenspan {

// 7199 seconds still give minutes, a bar of almost 120; 7200 seconds give hours and a bar of 2.
ChartUnit ChartUnit::forTallest(double tallestSeconds) {
    if (tallestSeconds < 2 * 3600)
        return {60, localized("Minutes")};
    return {3600, localized("Hours")};
}

// The chart takes over the series and the view takes over the chart, so the caller must not delete
// the series. Series and axes are added to the chart before attachAxis(), which needs both to be
// in the same chart.
QWidget* makeDayChart(QAbstractBarSeries* series, const QStringList& labels, double tallest, const ChartUnit& unit,
                      int height, QWidget* parent) {
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);

    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Bar i is centred on x = i, so half a unit on both sides gives whole slots: seven labels run
    // from -0.5 to 6.5.
    x->setMin(-0.5);
    x->setMax(labels.size() - 0.5);
    for (int i = 0; i < labels.size(); ++i) {
        // A day without a text keeps its slot, as the range comes from the number of labels. The
        // texts that are given must differ, because QCategoryAxis holds one category per text.
        if (!labels[i].isEmpty())
            x->append(labels[i], i);
    }
    x->setGridLineVisible(false);
    x->setLineVisible(false);
    x->setStartValue(-0.5);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto* y = new QValueAxis;
    y->setTitleText(unit.title);
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // With no time at all the range would be empty, so it becomes 0 to 1. The rounding comes
    // after, since it works on the range already set.
    y->setRange(0, tallest > 0 ? tallest : 1);
    y->applyNiceNumbers();

    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("dayChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(height);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    return view;
}

} // namespace zenspan
