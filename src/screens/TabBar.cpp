/*
 * Draws a segmented tab bar and keeps its selection. The bar builds one checkable segment for each
 * entry of a static tab list, and a click goes through setSelection, which updates every segment,
 * before tabChosen is emitted, so receivers already see the new selection. Segments do not toggle
 * themselves, because nextCheckState is empty; the bar alone decides which one is checked.
 * Painting and the screen-reader description both read that same checked state.
 */
#include "screens/TabBar.h"

#include "widgets/AppStyle.h"
#include "support/Localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace zenspan {

namespace DetailTabs {

// The list is a local static, so the returned reference stays valid for callers, and its order is
// the order in which the bar adds its segments.
const QList<DetailTab>& all() {
    static const QList<DetailTab> tabs{DetailTab::layout, DetailTab::apps, DetailTab::automation, DetailTab::timeline,
                                       DetailTab::statistics};
    return tabs;
}

QString title(DetailTab tab) {
    switch (tab) {
    case DetailTab::layout:
        return localized("Layout");
    case DetailTab::apps:
        return localized("Apps");
    case DetailTab::automation:
        return localized("Automation");
    case DetailTab::timeline:
        // The visible word differs from this tab's key, which is "timeline".
        return localized("Snapshots");
    case DetailTab::statistics:
        return localized("Statistics");
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn when a
    // new tab has no case.
    return QString();
}

// Keys are not localized, so the "tab" property of a segment is the same in every language.
QString key(DetailTab tab) {
    switch (tab) {
    case DetailTab::layout:
        return QStringLiteral("layout");
    case DetailTab::apps:
        return QStringLiteral("apps");
    case DetailTab::automation:
        return QStringLiteral("automation");
    case DetailTab::timeline:
        return QStringLiteral("timeline");
    case DetailTab::statistics:
        return QStringLiteral("statistics");
    }
    return QString();
}

} // namespace DetailTabs

namespace {

// A segment is a page tab to a screen reader (not the check box a checkable button would be),
// named by its title and selected while its page shows; the bar is the list of tabs.
class TabSegmentElement final : public QAccessibleWidget {
public:
    explicit TabSegmentElement(TabSegment* segment) : QAccessibleWidget(segment, QAccessible::PageTab) {}
    TabSegment* segment() const { return static_cast<TabSegment*>(widget()); }

    // Only the name is answered here, from the button's text, which QAccessibleWidget does not
    // look up; other text comes from the base class.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return segment()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = segment()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        // click() emits clicked, so a press from a screen reader takes the same path through the
        // bar as one from the mouse.
        if (name == pressAction())
            segment()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt passes the class names of the object's meta-object chain, namespace included, so renaming a
// class or the namespace means changing these strings too. The casts rest on the name match. A
// null result leaves the object to other factories and Qt's defaults.
QAccessibleInterface* tabFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("zenspan::TabSegment"))
        return new TabSegmentElement(static_cast<TabSegment*>(object));
    if (className == QLatin1String("zenspan::TabBar"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

} // namespace

TabSegment::TabSegment(DetailTab tab, bool isSelected, QWidget* parent) : QAbstractButton(parent), m_tab(tab) {
    setObjectName(QStringLiteral("tabSegment"));
    setProperty("tab", DetailTabs::key(tab));
    setText(DetailTabs::title(tab));
    // Must come before setChecked, which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(isSelected);
    // The Tab key can reach a segment but a mouse click does not focus it, so clicking draws no
    // focus ring.
    setFocusPolicy(Qt::TabFocus);
    m_hover = new HoverTracker(this, QStringLiteral("tabSegmentHover"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TabSegment::setSelected(bool selected) {
    setChecked(selected);
    updateGeometry();
    update();
}

QSize TabSegment::sizeHint() const {
    // The wider semibold title decides, so the segment does not jump when selected.
    QFont f = AppStyle::font(AppStyle::TextStyle::callout, QFont::DemiBold);
    const QFontMetrics metrics(f);
    // Adds 18 of padding on each side with a floor of 80: a title 50 wide gives 86, one 40 wide
    // gives 76 and is raised to 80.
    const int w = qMax(80, metrics.horizontalAdvance(text()) + 2 * 18);
    return QSize(w, metrics.height() + 2 * 4);
}

bool TabSegment::isHovered() const { return m_hover->hovered(); }

void TabSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Blends between the resting and hovered looks. For an unselected segment at progress 0.5,
    // opacity is 0.8 + 0.2 × 0.5 = 0.9 and scale is 1 + 0.04 × 0.5 = 1.02. A selected segment
    // keeps t at 0.
    const qreal t = selected ? 0.0 : m_hover->progress();
    painter.setOpacity(opacity(selected, false) + (opacity(selected, true) - opacity(selected, false)) * t);
    const qreal s = 1.0 + (scale(selected, true) - 1.0) * t;
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the segment grow evenly on all sides instead
    // of away from its top-left corner.
    painter.translate(centre);
    painter.scale(s, s);
    painter.translate(-centre);
    const AppStyle::Filled filled = AppStyle::prominent(palette());
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, filled.fill);
    }
    if (hasFocus()) {
        // The keyboard focus: a ring inside the segment, in a colour that stands out on it.
        painter.setPen(QPen(selected ? filled.text : filled.fill, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4.5, 4.5);
    }
    painter.setFont(AppStyle::font(AppStyle::TextStyle::callout, selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(selected ? filled.text : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TabBar::TabBar(DetailTab selection, QWidget* parent) : QWidget(parent), m_selection(selection) {
    // The factory is process-wide, so the static initialiser installs it once, with the first bar.
    static const bool accessible = [] {
        QAccessible::installFactory(tabFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("tabBar"));
    setAccessibleName(localized("View"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (DetailTab tab : DetailTabs::all()) {
        auto* segment = new TabSegment(tab, tab == selection, this);
        // A click on the tab already selected emits tabChosen as well, so a receiver can get the
        // same tab twice in a row.
        connect(segment, &QAbstractButton::clicked, this, [this, tab] {
            setSelection(tab);
            emit tabChosen(tab);
        });
        row->addWidget(segment);
        m_segments.append(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// setChecked does not emit clicked, so a call from the owner cannot come back as tabChosen.
void TabBar::setSelection(DetailTab tab) {
    m_selection = tab;
    for (TabSegment* segment : m_segments)
        segment->setSelected(segment->tab() == tab);
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppStyle::secondary(this);
    // The alpha is 0.6 × 0.18 = 0.108 and replaces the alpha of the secondary colour.
    fill.setAlphaF(0.6 * 0.18);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
}

} // namespace zenspan
