#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QHBoxLayout;

namespace zenspan {

// Pieces the statistics window and a workspace's Statistics tab share.

// A segmented control: one checkable button per segment, exactly one chosen. Its label is
// kept as the accessible name (the control shows none). Segment buttons are named
// "segment_<key>".
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString key;
        QString label;
    };
    SegmentedPicker(const QString& label, const QList<Segment>& segments, const QString& chosen,
                    QWidget* parent = nullptr);
    QString chosen() const;
    void choose(const QString& key);

signals:
    void chosenChanged(const QString& key);

private:
    QButtonGroup* m_group = nullptr;
    QList<Segment> m_segments;
};

// A rounded bar, 10 high, starting at the leading edge of its area; `length` gives its length
// for the area's width.
class StatisticsBar final : public QWidget {
    Q_OBJECT
public:
    StatisticsBar(std::function<double(double width)> length, QColor color, QWidget* parent = nullptr);
    double barLength() const { return m_length(width()); }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<double(double)> m_length;
    QColor m_color;
};

// The platform's presentation of content that is not there yet: a symbol, a title and a
// description, centred. Object names "unavailableTitle", "unavailableDescription".
QWidget* makeUnavailableView(const QString& symbol, const QString& title, const QString& description,
                             QWidget* parent);

// `font` with digits of equal width. The desktop's interface fonts draw their digits so by
// default (Qt 6.4 cannot ask for the OpenType feature), so the font stays as it is.
inline QFont digitsFont(QFont font) { return font; }

// A heading row: the title in the headline font, flexible space, then `trailing`.
QHBoxLayout* makeSectionHeader(const QString& title, QWidget* trailing, QWidget* parent);

} // namespace zenspan

class QAbstractBarSeries;

namespace zenspan {

// The unit of a day chart's values: minutes while the tallest bar is under two hours (five
// minutes read "5", not "0.08" hours), hours from there on.
struct ChartUnit {
    double seconds;   // seconds per unit
    QString title;    // the y axis's title: "Minutes" or "Hours"
    static ChartUnit forTallest(double tallestSeconds);
};

// A bar chart of the days given, `height` high, no legend: x marks only where `labels` has a
// text (one per day, empty for none), no grid or ticks on x; y in `unit`, with automatic marks,
// titled with the unit. Takes the series, whose values are in that unit. Object name "dayChart".
// `tallest` is the tallest bar, in the unit.
QWidget* makeDayChart(QAbstractBarSeries* series, const QStringList& labels, double tallest, const ChartUnit& unit,
                      int height, QWidget* parent);

} // namespace zenspan
