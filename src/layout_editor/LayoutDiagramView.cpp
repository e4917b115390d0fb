/*
 * Shows the displays as a row of figures and turns drags and edits made in them into calls on the
 * owner's actions. setDisplays() takes a new list, rebuilds the figures if the ids or their order
 * changed, and then lets layoutFigures() push data and sizes into them. During a drag updateDrag()
 * keeps the pointer in m_drag, ghost() derives the landing place from it, and the overlay paints
 * that above the row. A drop ends in commitEdit(), which picks the target display and passes the
 * edit on. Window data isn't changed here: a result shows once setDisplays() brings it.
 */
#include "layout_editor/LayoutDiagramView.h"

#include "layout_editor/DisplayFigure.h"
#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/WindowTile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace zenspan {

namespace {
constexpr int padding = 24;
}

// Draws the ghost over the row; never takes the pointer.
class LayoutDiagramView::Overlay final : public QWidget {
public:
    explicit Overlay(LayoutDiagramView* view, QWidget* parent) : QWidget(parent), m_view(view) {
        setObjectName(QStringLiteral("diagramOverlay"));
        // The overlay covers the whole row, so without this it would take the clicks and drags
        // meant for the tiles beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto g = m_view->ghost();
        if (!g)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        // Grows the screen by 6 points a side, then takes 1 back for half the pen's width: a
        // screen from 100 to 300 gives a path from 95 to 305 and a stroke from 94 to 306. The
        // repaint margin of 8 in updateDrag() must stay larger than this reach.
        p.drawRoundedRect(g->screen.adjusted(-6, -6, 6, 6).adjusted(1, 1, -1, -1), 10, 10);
        WindowTile::Look look;
        look.outlineWidth = 1.5;
        look.opacity = 0.9;
        WindowTile::paint(p, g->tile, g->window, palette(), look);
    }

private:
    LayoutDiagramView* m_view;
};

LayoutDiagramView::LayoutDiagramView(Actions actions, double spacing, Clock* clock, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_spacing(spacing), m_clock(clock) {
    setObjectName(QStringLiteral("layoutDiagram"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("diagramRow"));
    // The figures get their widths from the view's width, not the other way round. If the row's
    // width hint counted, the present figures would keep the view from shrinking.
    m_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(spacing));
    // The two stretches center the figures, which setDisplays() inserts between them.
    row->addStretch(1);
    row->addStretch(1);
    outer->addWidget(m_row);
    m_overlay = new Overlay(this, m_row);
    // The overlay is in no layout, so nothing else resizes it when the outer layout gives the row
    // a new size.
    m_row->installEventFilter(this);
}

bool LayoutDiagramView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_row && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_row->rect());
        m_overlay->raise();
    }
    return QWidget::eventFilter(watched, event);
}

double LayoutDiagramView::scale() const {
    return DiagramGeometry::scale(m_displays, m_width, m_spacing);
}

// Builds the figure for one box and wires its callbacks. An action the owner left empty stays
// empty in the figure too, while drag is set in each case because this view draws the ghost
// itself. m_displays must already hold the new list, since the box, the scale and the tallest
// height are read from it.
DisplayFigure* LayoutDiagramView::makeFigure(int index) {
    const Display& d = m_displays[index];
    DisplayFigureActions a;
    const QString id = d.id;
    // Callbacks find their box by id at the time they run: the list may have changed since.
    const auto indexOf = [this, id] {
        for (int i = 0; i < m_displays.size(); ++i)
            if (m_displays[i].id == id)
                return i;
        return -1;
    };
    if (m_actions.edit)
        a.edit = [this, indexOf](const Window& w, const UnitRect& frame, std::optional<QPointF> location) {
            commitEdit(indexOf(), w, frame, location);
        };
    a.raise = m_actions.raise;
    a.remove = m_actions.remove;
    a.reorder = m_actions.reorder;
    a.bundleID = m_actions.bundleID;
    a.drag = [this, id](const Window& w, std::optional<QPointF> location) { updateDrag(w, id, location); };
    if (m_actions.add)
        a.add = [this, indexOf] {
            const int i = indexOf();
            if (i >= 0 && m_actions.add)
                m_actions.add(m_displays[i].ref);
        };
    if (m_actions.moveRow) {
        a.moveIn = [this, indexOf](const QList<int>& rows, int at) {
            const int i = indexOf();
            if (i >= 0 && m_actions.moveRow)
                m_actions.moveRow(rows, m_displays[i], at);
        };
        a.moveTargets = [this, indexOf] {
            QList<DisplayWindowList::Target> targets;
            const int from = indexOf();
            // A box that has gone (from is -1) gets no targets. The second value is the signed
            // distance in the row: seen from box 2, box 0 is -2 and box 3 is 1.
            for (int i = 0; from >= 0 && i < m_displays.size(); ++i) {
                if (i == from)
                    continue;
                const QString id = m_displays[i].id;
                targets.append({m_displays[i].name, i - from, [this, id](const QList<int>& row) {
                                    for (const Display& d : m_displays) {
                                        if (d.id != id || !m_actions.moveRow)
                                            continue;
                                        // Set before the call, because the handler may call
                                        // setDisplays() at once, and focusMovedRow() reads it
                                        // there.
                                        m_focusListOf = id;
                                        // A copy: the handler may rebuild the boxes.
                                        const Display target = d;
                                        // Position 0 puts the row first in the target's list,
                                        // which is where focusMovedRow() looks for it. The return
                                        // that follows matters: the handler may have replaced the
                                        // list this loop runs over.
                                        m_actions.moveRow(row, target, 0);
                                        return;
                                    }
                                }});
            }
            return targets;
        };
    }
    const double s = scale();
    double tallest = 0;
    for (const Display& box : m_displays)
        tallest = std::max(tallest, box.size.height());
    auto* figure = new DisplayFigure(d, d.size * s, tallest * s, std::move(a), m_clock, m_row);
    figure->setCoordinateSpace(m_row);
    return figure;
}

// The ids are compared in order, so the same boxes in another order are rebuilt as well. The steps
// depend on each other: m_displays is replaced before makeFigure() reads it, and a stale drag is
// dropped before layoutFigures() asks for the ghost.
void LayoutDiagramView::setDisplays(const QList<Display>& displays) {
    QStringList oldIDs, newIDs;
    for (const Display& d : m_displays)
        oldIDs.append(d.id);
    for (const Display& d : displays)
        newIDs.append(d.id);
    m_displays = displays;
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    if (oldIDs != newIDs) {
        for (DisplayFigure* f : m_figures) {
            row->removeWidget(f);
            // Deferred, because this call can come from a callback of one of these figures, which
            // must outlive it.
            f->deleteLater();
        }
        m_figures.clear();
        for (int i = 0; i < m_displays.size(); ++i) {
            DisplayFigure* f = makeFigure(i);
            // Slot 0 is the leading stretch, so figure i goes to slot 1 + i and the trailing
            // stretch stays last.
            row->insertWidget(1 + i, f, 0, Qt::AlignTop);
            m_figures.append(f);
        }
        // New children stack above their older siblings and would hide the ghost.
        m_overlay->raise();
    }
    if (m_drag && !newIDs.contains(m_drag->displayID))
        m_drag.reset();
    layoutFigures();
    // Comes last, when the lists have been given the new windows and the moved row can be found.
    focusMovedRow();
}

void LayoutDiagramView::focusMovedRow() {
    if (!m_focusListOf)
        return;
    // Taken and cleared in one step, so a request is spent on a single update and later ones don't
    // steal the focus.
    const QString id = *std::exchange(m_focusListOf, std::nullopt);
    for (DisplayFigure* f : m_figures) {
        DisplayWindowList* list = f->display().id == id ? f->windowList() : nullptr;
        if (!list || list->model()->rowCount() == 0)
            continue;
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(list->model()->index(0, 0));
    }
}

// Relies on m_figures and m_displays matching index by index, which setDisplays() ensures by
// rebuilding when the ids differ. Also runs when the width changes, as the scale depends on it.
void LayoutDiagramView::layoutFigures() {
    const double s = scale();
    double tallest = 0;
    for (const Display& box : m_displays)
        tallest = std::max(tallest, box.size.height());
    const auto g = ghost();
    const std::optional<int> away = g ? std::optional<int>(g->window.id) : std::nullopt;
    for (int i = 0; i < m_figures.size(); ++i) {
        m_figures[i]->update(m_displays[i], m_displays[i].size * s, tallest * s);
        m_figures[i]->setAwayID(away);
    }
    m_overlay->setGeometry(m_row->rect());
    m_overlay->raise();
}

QHash<QString, QRectF> LayoutDiagramView::screenFrames() const {
    QHash<QString, QRectF> frames;
    for (DisplayFigure* f : m_figures) {
        ScreenArea* s = f->screenArea();
        // mapTo() climbs the parents, so each screen area must be a descendant of the row.
        const QPointF origin = s->mapTo(m_row, QPoint(0, 0));
        frames.insert(f->display().id, s->tileArea().translated(origin));
    }
    return frames;
}

std::optional<DiagramGeometry::Ghost> LayoutDiagramView::ghost() const {
    if (!m_drag)
        return std::nullopt;
    return DiagramGeometry::ghost(m_drag->window, m_drag->displayID, m_drag->location, screenFrames());
}

// Called for each pointer move with a location, and without one to end the drag. The window's id
// goes to the figures only while there is a ghost.
void LayoutDiagramView::updateDrag(const Window& window, const QString& displayID, std::optional<QPointF> location) {
    if (location)
        m_drag = TileDrag{window, displayID, *location};
    else
        m_drag.reset();
    const auto g = ghost();
    const std::optional<int> away = g ? std::optional<int>(g->window.id) : std::nullopt;
    for (DisplayFigure* f : m_figures)
        f->setAwayID(away);
    // The margins leave room for outlines drawn outside the two rectangles, and aligning rounds
    // outward to whole pixels. Without a ghost the area is empty.
    const QRect area = g ? g->screen.adjusted(-8, -8, 8, 8).united(g->tile.adjusted(-4, -4, 4, 6)).toAlignedRect()
                         : QRect();
    if (area != m_ghostArea) {
        // The union wipes the old ghost and draws the new one. When the drag ends the new area is
        // empty, so just the old place is repainted.
        m_overlay->update(m_ghostArea.united(area));
        m_ghostArea = area;
    }
}

void LayoutDiagramView::commitEdit(int displayIndex, const Window& window, const UnitRect& frame,
                                   std::optional<QPointF> location) {
    // An index of -1 means the box vanished between the start of the gesture and its end; the edit
    // is then dropped.
    if (displayIndex < 0 || !m_actions.edit)
        return;
    const auto target =
        DiagramGeometry::commitTarget(m_displays, displayIndex, window, frame, location, screenFrames());
    // Copies: the handler may rebuild the boxes.
    const DisplayRef ref = m_displays[target.displayIndex].ref;
    const auto edit = m_actions.edit;
    edit(window, target.frame, ref);
}

void LayoutDiagramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Text);
    // Comes to 0.07, a faint tint of the palette's text color.
    fill.setAlphaF(0.05 * 0.35 * 4);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, fill);
}

void LayoutDiagramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both paddings come off the width, so 1000 points leave 952; a view narrower than 48 gives 0
    // rather than a negative width.
    const double width = std::max(0, event->size().width() - 2 * padding);
    // A change of height alone leaves the scale as it is, so the figures needn't be laid out
    // again.
    if (width != m_width) {
        m_width = width;
        layoutFigures();
    }
    m_overlay->setGeometry(m_row->rect());
}

} // namespace zenspan
