#pragma once

#include "widgets/HoverTracker.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace zenspan {

// The tabs of the workspace detail view, in tab-bar order.
enum class DetailTab { layout, apps, automation, timeline, statistics };

namespace DetailTabs {
// Every tab, in declaration (and tab-bar) order.
const QList<DetailTab>& all();
// "Layout", "Apps", "Automation", "Snapshots", "Statistics".
QString title(DetailTab tab);
// "layout", "apps", "automation", "timeline", "statistics".
QString key(DetailTab tab);
} // namespace DetailTabs

// One segment of the tab bar: its title in the callout font (semibold, on the accent colour in
// readable contrast, when selected; regular otherwise), at least 80 wide, with a ring while it
// has the keyboard focus. An unselected segment is drawn at 0.8 opacity, at full opacity and
// 4 % larger under the pointer, easing over 0.12 s; the selected one never changes. Reports
// itself checked when selected.
// Object name: "tabSegment" (property "tab": the tab's key).
class TabSegment final : public QAbstractButton {
    Q_OBJECT
public:
    TabSegment(DetailTab tab, bool isSelected, QWidget* parent = nullptr);

    DetailTab tab() const { return m_tab; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool isHovered() const;

    static qreal opacity(bool selected, bool hovered) { return selected || hovered ? 1.0 : 0.8; }
    static qreal scale(bool selected, bool hovered) { return !selected && hovered ? 1.04 : 1.0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    DetailTab m_tab;
    HoverTracker* m_hover; // a child
};

// The segmented tab bar: one segment per tab, 2 apart, on a rounded backdrop; it keeps its ideal
// size. Choosing a segment selects its tab. One accessible group named "View".
// Object name: "tabBar".
class TabBar final : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(DetailTab selection, QWidget* parent = nullptr);

    DetailTab selection() const { return m_selection; }
    // The owner's binding: marks `tab` without emitting tabChosen.
    void setSelection(DetailTab tab);
    const QList<TabSegment*>& segments() const { return m_segments; }

signals:
    void tabChosen(DetailTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DetailTab m_selection;
    QList<TabSegment*> m_segments;
};

} // namespace zenspan
