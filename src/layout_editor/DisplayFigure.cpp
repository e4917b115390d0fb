/*
 * Shows one display of a layout as a small screen with a caption, an optional add button and a
 * window list or drop zone below it. The screen area paints the windows as tiles and turns pointer
 * and key input into previews; it does not change the saved frames itself but reports edits,
 * raises and removals through the action callbacks. The result comes back through update() and
 * setDisplay(), which drop a preview once its saved frame has changed. Windows are stored back to
 * front, while focus positions count from the front. The figure passes hover between the screen
 * and the list in both directions.
 */
#include "layout_editor/DisplayFigure.h"

#include "layout_editor/DiagramGeometry.h"
#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/TileAccessibility.h"
#include "layout_editor/WindowTile.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/ElidedLabel.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/PlainText.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>

namespace zenspan {

using namespace std::chrono_literals;
using LayoutDiagram::Window;

// --- ScreenArea ---

ScreenArea::ScreenArea(const DisplayFigureActions& actions, Clock* clock, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_clock(clock) {
    setObjectName(QStringLiteral("screenArea"));
    installTileAccessibility();
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(localized("Tab goes from window to window. Arrow keys move the window, Shift with arrow "
                                       "keys resizes it, Alt makes the steps small; Delete removes it from the layout; "
                                       "Return brings it to the front."));
    updateFocusPolicy();
}

// Takes over new display data in the middle of whatever the user is doing. Previews, a running
// gesture and a pending key step are matched to the new windows by id and survive as long as their
// window is still there.
void ScreenArea::setDisplay(const LayoutDiagram::Display& display) {
    if (display == m_display)
        return;
    // A preview ends as soon as the saved frame it stands for changes (or the window goes).
    QHash<int, UnitRect> oldFrames;
    // The old frames have to be noted before m_display is replaced, since the comparison below
    // needs both.
    for (const Window& w : m_display.windows)
        oldFrames.insert(w.id, w.frame);
    m_display = display;
    QSet<int> ids;
    for (const Window& w : m_display.windows) {
        ids.insert(w.id);
        if (oldFrames.contains(w.id) && !(oldFrames[w.id] == w.frame))
            m_previews.remove(w.id);
    }
    for (auto it = m_previews.begin(); it != m_previews.end();) {
        it = ids.contains(it.key()) ? std::next(it) : m_previews.erase(it);
    }
    // A gesture or key step whose window has gone is dropped without an edit being reported.
    if (m_gesture && !ids.contains(m_gesture->window.id))
        m_gesture.reset();
    if (m_keyStep && !ids.contains(m_keyStep->first.id))
        m_keyStep.reset();
    // The keyboard stays on its tile, or on the one now in its place.
    if (const int i = focusIndex(); i >= 0) {
        // focusIndex() has just looked for the old sources in the new list. Storing what it found
        // makes the next lookup start from the tile that really has the focus now.
        m_focusSources = frontToBack()[i]->sources;
        m_focusFallback = i;
    }
    updateFocusPolicy();
    invalidateCache();
}

// The pointers lead into m_display.windows and are valid until the next setDisplay(), so they must
// not be kept across a callback that may call it.
QList<const Window*> ScreenArea::frontToBack() const {
    QList<const Window*> tiles;
    tiles.reserve(m_display.windows.size());
    for (auto it = m_display.windows.crbegin(); it != m_display.windows.crend(); ++it)
        tiles.append(&*it);
    return tiles;
}

// The focused tile is recognised by its sources, not by its id. If no tile has them any more, the
// remembered position is used, held inside the list: position 2 with two tiles left becomes 1. The
// result is -1 only when there are no tiles.
int ScreenArea::focusIndex() const {
    const QList<const Window*> tiles = frontToBack();
    if (tiles.isEmpty())
        return -1;
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles[i]->sources == m_focusSources)
            return i;
    }
    return std::clamp(m_focusFallback, 0, int(tiles.size()) - 1);
}

// None while the widget lacks the keyboard focus, although the focused tile is still remembered
// for its return.
std::optional<int> ScreenArea::focusedID() const {
    const int i = hasFocus() ? focusIndex() : -1;
    return i >= 0 ? std::optional<int>(frontToBack()[i]->id) : std::nullopt;
}

void ScreenArea::setFocusIndex(int index) {
    const QList<const Window*> tiles = frontToBack();
    // This also covers an empty list, for which focusInEvent() may ask for position -1.
    if (index < 0 || index >= tiles.size())
        return;
    m_focusSources = tiles[index]->sources;
    m_focusFallback = index;
    invalidateCache();
    if (hasFocus() && QAccessible::isActive()) {
        // Children are the tiles in drawing order (back to front).
        QAccessibleEvent event(this, QAccessible::Focus);
        // Focus positions count from the front and children from the back: of three tiles,
        // position 0 is child 2.
        event.setChild(int(tiles.size()) - 1 - index);
        QAccessible::updateAccessibility(&event);
    }
}

void ScreenArea::updateFocusPolicy() {
    const bool takesFocus = isEditable() && !m_display.windows.isEmpty();
    setFocusPolicy(takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    // Changing the policy does not take away a focus already held, so it is passed on here. The
    // base class is called by name because the override below would go to the next tile instead of
    // leaving.
    if (!takesFocus && hasFocus())
        QWidget::focusNextPrevChild(true);
}

void ScreenArea::focusInEvent(QFocusEvent* event) {
    const int count = int(m_display.windows.size());
    // Tabbing in starts at the frontmost tile, tabbing backwards at the rearmost. A click or a
    // returning window keeps the tile that had the focus before.
    if (event->reason() == Qt::TabFocusReason)
        setFocusIndex(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        setFocusIndex(count - 1);
    else
        setFocusIndex(focusIndex());
    QWidget::focusInEvent(event);
}

void ScreenArea::focusOutEvent(QFocusEvent* event) {
    // The key release that would normally commit the step goes to another widget once the focus is
    // gone.
    commitKeyStep();
    invalidateCache();
    QWidget::focusOutEvent(event);
}

bool ScreenArea::focusNextPrevChild(bool next) {
    // Tab goes through the tiles first; past the last (or before the first) it leaves the area.
    if (hasFocus()) {
        // With three tiles, Tab at position 2 gives 3, which is outside the list, so the base
        // class moves the focus to another widget.
        const int i = focusIndex() + (next ? 1 : -1);
        if (i >= 0 && i < m_display.windows.size()) {
            // A pending step belongs to the tile being left and is reported before the focus
            // moves.
            commitKeyStep();
            setFocusIndex(i);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Arrow keys only build up a pending step, which is reported on release; Delete and Return act at
// once. Keys that are not used here go to the base class, so that shortcuts and parent widgets
// still get them.
void ScreenArea::keyPressEvent(QKeyEvent* event) {
    const int index = isEditable() ? focusIndex() : -1;
    if (index < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A copy, because a callback that leads to setDisplay() would replace the list the pointer
    // leads into.
    const Window w = *frontToBack()[index];
    // Qt marks keys of the number pad with a modifier of their own, which would otherwise make its
    // arrows and Enter look like combinations.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    std::optional<LayoutEditing::Direction> direction;
    switch (event->key()) {
    case Qt::Key_Left: direction = LayoutEditing::Direction::left; break;
    case Qt::Key_Right: direction = LayoutEditing::Direction::right; break;
    case Qt::Key_Up: direction = LayoutEditing::Direction::up; break;
    case Qt::Key_Down: direction = LayoutEditing::Direction::down; break;
    case Qt::Key_Delete:
        if (modifiers != Qt::NoModifier || !m_actions.remove)
            break;
        event->accept();
        // The pending step goes first, so its edit is reported while the window is still in the
        // layout.
        commitKeyStep();
        m_actions.remove(w);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (modifiers != Qt::NoModifier)
            break;
        event->accept();
        commitKeyStep();
        raiseTile(w);
        return;
    default:
        break;
    }
    // Shift and Alt have a meaning for the arrows; any other modifier, such as Ctrl, leaves the
    // key to the base class.
    if (!direction || (modifiers & ~(Qt::ShiftModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A step goes on from the one shown (a held key repeats before anything is committed).
    const UnitRect from = m_keyStep && m_keyStep->first.id == w.id ? m_keyStep->second : m_previews.value(w.id, w.frame);
    const bool snaps = !(modifiers & Qt::AltModifier);
    // The step works against the saved frames of the other windows, even where one of them
    // currently shows a preview.
    const QList<UnitRect> others = othersOf(w.id);
    keyStep(w, modifiers & Qt::ShiftModifier ? LayoutEditing::steppedSize(snaps, others, from, *direction)
                                             : LayoutEditing::steppedRect(snaps, others, from, *direction));
}

void ScreenArea::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A held key can send release events between its repeats. Passing over those makes one
        // long press a single edit instead of one for each repeat.
        if (!event->isAutoRepeat())
            commitKeyStep();
        event->accept();
        return;
    default:
        QWidget::keyReleaseEvent(event);
    }
}

// Records and shows the step without reporting it. There is one pending step at a time, so a step
// for another window first commits the earlier one. The stored window still carries its saved
// frame, with which commitKeyStep() compares.
void ScreenArea::keyStep(const Window& window, const UnitRect& frame) {
    if (m_keyStep && m_keyStep->first.id != window.id)
        commitKeyStep();
    m_keyStep = std::pair(window, frame);
    setPreview(window.id, frame);
}

void ScreenArea::commitKeyStep() {
    if (!m_keyStep)
        return;
    // The pending step is cleared before anything is called, so a focus change or key event caused
    // by the edit does not commit it a second time.
    const auto [window, frame] = *std::exchange(m_keyStep, std::nullopt);
    // Steps that led back to the saved frame, such as one right and one left, need no edit.
    if (frame == window.frame) {
        removePreview(window.id);
        return;
    }
    // As a gesture ends: the tile shows the new frame until the saved one catches up.
    clearPreviewLater(window.id);
    // The keyboard has no drop point, so no location is given.
    if (m_actions.edit)
        m_actions.edit(window, frame, std::nullopt);
}

void ScreenArea::raiseTile(const Window& window) {
    // The raised windows become the frontmost positions; the keyboard stays with them.
    if (!m_actions.raise)
        return;
    QList<int> front;
    for (int i = 0; i < window.sources.size(); ++i)
        front.append(i);
    // Set before the callback, so that a setDisplay() made from inside it already looks for the
    // tile at its new place. A tile that stands for two windows is then found by the sources {0,
    // 1}.
    m_focusSources = front;
    m_focusFallback = 0;
    m_actions.raise(window);
}

// This and accessibleRemove() are reached without a key or mouse event, so they check for
// themselves that the area is editable; raiseTile() does not.
void ScreenArea::accessibleRaise(const Window& window) {
    if (isEditable())
        raiseTile(window);
}

void ScreenArea::accessibleRemove(const Window& window) {
    if (isEditable() && m_actions.remove)
        m_actions.remove(window);
}

// For changes to what the cached pixmap holds. A preview that merely moves is painted outside it
// and needs just an update().
void ScreenArea::invalidateCache() {
    m_cacheValid = false;
    update();
}

// The first preview of a window takes its tile out of the cached pixmap, which must then be
// rebuilt. Further steps repaint only the old and the new place of the tile, which keeps dragging
// cheap with many windows. An unknown id is ignored.
void ScreenArea::setPreview(int id, const UnitRect& frame) {
    const auto it = std::find_if(m_display.windows.cbegin(), m_display.windows.cend(),
                                 [id](const Window& w) { return w.id == id; });
    if (it == m_display.windows.cend())
        return;
    if (!m_previews.contains(id)) {
        m_previews.insert(id, frame);
        invalidateCache();
        return;
    }
    // Measured before the new frame is stored, because tileRect() reads m_previews.
    const QRectF before = tileRect(*it);
    m_previews[id] = frame;
    // The tile, its handles and shadow reach a few points past its rectangle.
    update(before.united(tileRect(*it)).adjusted(-8, -8, 8, 8).toAlignedRect());
}

// The tile goes back into the cached pixmap at its saved frame. Without a preview nothing is
// repainted, so a late call does no harm.
void ScreenArea::removePreview(int id) {
    if (m_previews.remove(id))
        invalidateCache();
}

void ScreenArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_cacheValid = false;
}

void ScreenArea::changeEvent(QEvent* event) {
    // The pixmap holds colours taken from the palette and style, and would keep showing the old
    // ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_cacheValid = false;
    QWidget::changeEvent(event);
}

bool ScreenArea::shows(std::optional<int> id) const {
    return id && std::any_of(m_display.windows.cbegin(), m_display.windows.cend(),
                             [&](const Window& w) { return w.id == *id; });
}

void ScreenArea::setAwayID(std::optional<int> id) {
    if (m_awayID == id)
        return;
    // Checked before the id is replaced, as both the tile that loses the mark and the one that
    // gains it matter. An id that belongs to another display does not cost a rebuild here.
    const bool visible = shows(m_awayID) || shows(id);
    m_awayID = id;
    if (visible)
        invalidateCache();
}

// Does not call onHover. The window list sets the hover through this method, and an answer would
// send the same change back to it.
void ScreenArea::setHoveredID(std::optional<int> id) {
    if (m_hoveredID == id)
        return;
    const bool visible = shows(m_hoveredID) || shows(id);
    m_hoveredID = id;
    if (visible)
        invalidateCache();
}

QRectF ScreenArea::tileArea() const {
    return QRectF(rect()).adjusted(DiagramGeometry::tileAreaInset, DiagramGeometry::tileAreaInset,
                                   -DiagramGeometry::tileAreaInset, -DiagramGeometry::tileAreaInset);
}

// The tile as it is shown, in widget coordinates: at its preview if it has one, otherwise at its
// saved frame. Painting and hit tests that use this follow a tile while it is dragged.
QRectF ScreenArea::tileRect(const Window& window) const {
    const QRectF area = tileArea();
    const UnitRect cur = m_previews.value(window.id, window.frame);
    return DiagramGeometry::tileRect(cur, area.size()).translated(area.topLeft());
}

QList<UnitRect> ScreenArea::othersOf(int id) const {
    QList<UnitRect> others;
    for (const Window& w : m_display.windows) {
        if (w.id != id)
            others.append(w.frame);
    }
    return others;
}

QPointF ScreenArea::toSpace(const QPointF& pos) const {
    if (!m_space)
        return pos;
    // mapTo() needs m_space to be an ancestor of this widget. Only the origin is mapped, so the
    // fraction of the pointer position is kept.
    return QPointF(mapTo(m_space, QPoint(0, 0))) + pos;
}

// Meant for pointer gestures. With the keyboard, Shift chooses resizing and Alt alone turns
// snapping off.
bool ScreenArea::snapping(Qt::KeyboardModifiers modifiers) {
    // Alt is the free-move key; many window managers take Alt+drag, so Shift works as well.
    return !(modifiers & (Qt::AltModifier | Qt::ShiftModifier));
}

void ScreenArea::paintStatic(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath screen;
    screen.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(screen, WindowTile::screenColor());
    if (!m_display.isConnected) {
        QPen dashed(AppStyle::secondary(this), 1);
        dashed.setDashPattern({4, 3});
        // Moving the rectangle in by half a point puts a line one point wide inside the widget
        // instead of half over its edge.
        p.setPen(dashed);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    const QRectF area = tileArea();
    if (m_display.windows.isEmpty()) {
        QPen dashed(Qt::gray, 1);
        dashed.setDashPattern({4, 3});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.setPen(QColor::fromRgbF(0.75, 0.75, 0.75));
        QFont f = AppStyle::font(AppStyle::TextStyle::caption);
        f.setPointSizeF(f.pointSizeF() * 0.9);
        p.setFont(f);
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                   m_display.isMain ? localized("No windows · used as fallback when a saved display isn't connected")
                                    : localized("No windows"));
    }
}

// Paints in three layers: the pixmap with the background and the resting tiles, the tiles with a
// preview, and the focus ring. A drag step repaints only the upper layers while the pixmap stays
// as it is.
void ScreenArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The dimming of a display that is not connected is applied when the pixmap is drawn, so the
    // pixmap itself is painted at full strength.
    p.setOpacity(m_display.isConnected ? 1.0 : 0.55);
    const bool editable = isEditable();
    const std::optional<int> focused = focusedID();
    // Decides how a tile looks from hover, focus, preview and drag state. Outside editing the
    // default look remains, without a close button or handles.
    const auto look = [&](const Window& w) {
        WindowTile::Look look;
        if (editable) {
            const bool hovered = m_hoveredID == w.id || focused == w.id;
            const bool hasPreview = m_previews.contains(w.id);
            look.closeButton = bool(m_actions.remove);
            look.closeGlyph = hovered && !hasPreview;
            look.outlineWidth = hovered || hasPreview ? 1.5 : 0;
            look.handles = hovered || hasPreview;
            look.opacity = m_awayID == w.id ? 0.3 : 1;
        }
        return look;
    };
    const qreal dpr = devicePixelRatioF();
    // Comparing the size in device pixels also catches a move to a monitor with another scale
    // factor.
    if (!m_cacheValid || m_cache.size() != size() * dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter cp(&m_cache);
        paintStatic(cp);
        // Tiles in list order; those showing a preview are drawn above, outside the cache.
        // A tile that lies wholly under the opaque middle of tiles in front of it would leave
        // no pixel of its own and is not drawn, nor is one under 32 tiles of the very same
        // place (their shadows and edges, drawn over each other, leave no more to see): a
        // display with thousands of saved windows piled up costs only those in sight.
        QList<const Window*> inSight;
        QRegion covered;
        std::map<std::tuple<double, double, double, double>, int> pile;
        constexpr int deepestPile = 32;
        // Walks from the front, so that `covered` holds just the tiles lying above the one being
        // looked at.
        for (auto it = m_display.windows.crbegin(); it != m_display.windows.crend(); ++it) {
            if (m_previews.contains(it->id))
                continue;
            const WindowTile::Look l = look(*it);
            const QRectF tile = tileRect(*it);
            // What drawing it touches: its shadow a point below and its edges, or its handles.
            const double reach = l.handles ? WindowTile::handleDiameter : 3;
            const QRect touched = tile.adjusted(-reach, -reach, reach, reach).toAlignedRect();
            // The test of the bounding rectangle is cheap and spares most tiles the costly region
            // subtraction.
            if (covered.boundingRect().contains(touched) && QRegion(touched).subtracted(covered).isEmpty())
                continue;
            // The 33rd tile at exactly the same place is left out, unless it is translucent or
            // shows handles and so looks different from the rest of the pile.
            if (++pile[{tile.x(), tile.y(), tile.width(), tile.height()}] > deepestPile && l.opacity >= 1 && !l.handles)
                continue;
            inSight.append(&*it);
            // A translucent tile hides nothing. The limit on rectangles keeps the region cheap to
            // work with; leaving a tile out of it can only mean that more is drawn than needed.
            if (l.opacity < 1 || covered.rectCount() >= 64)
                continue;
            // The whole pixels inside its rounded shape (corners of 5) that it fills opaquely.
            for (const QRectF& part : {tile.adjusted(1, 6, -1, -6), tile.adjusted(6, 1, -6, -1)}) {
                // The two parts form a cross that leaves out the rounded corners. Rounding inwards
                // keeps whole pixels: edges at 10.2 and 20.7 give 11 to 19, the -1 being there
                // because QRect includes its last pixel.
                const QRect pixels(QPoint(int(std::ceil(part.left())), int(std::ceil(part.top()))),
                                   QPoint(int(std::floor(part.right())) - 1, int(std::floor(part.bottom())) - 1));
                if (!pixels.isEmpty())
                    covered += pixels;
            }
        }
        // The tiles were collected front to back, so they are painted in reverse for the front
        // ones to end up on top.
        for (auto it = inSight.crbegin(); it != inSight.crend(); ++it)
            WindowTile::paint(cp, tileRect(**it), **it, palette(), look(**it));
        m_cacheValid = true;
    }
    p.drawPixmap(0, 0, m_cache);
    for (const Window& w : m_display.windows) {
        if (m_previews.contains(w.id))
            WindowTile::paint(p, tileRect(w), w, palette(), look(w));
    }
    for (const Window& w : m_display.windows) {
        if (focused != w.id)
            continue;
        // The keyboard focus: a light ring just outside the tile, clear on the dark screen.
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 240), 2));
        p.drawRoundedRect(tileRect(w).adjusted(-3, -3, 3, 3), 7, 7);
    }
}

const Window* ScreenArea::windowAt(const QPointF& pos) const {
    // The topmost tile as drawn (previews lie above).
    const Window* found = nullptr;
    // The first pass takes resting tiles and the second those with a preview. A later hit replaces
    // an earlier one, which gives the frontmost tile because the list runs from back to front.
    for (int pass = 0; pass < 2 && true; ++pass) {
        for (const Window& w : m_display.windows) {
            if ((pass == 1) != m_previews.contains(w.id))
                continue;
            if (tileRect(w).contains(pos))
                found = &w;
        }
    }
    return found;
}

void ScreenArea::updateHoverAt(const QPointF& pos) {
    // Uses the saved frames with a margin of 5 points, unlike windowAt(), so that a tile stays
    // hovered while the pointer goes for a handle that reaches past its edge.
    const auto id = DiagramGeometry::hitTest(m_display.windows, tileArea().size(), pos - tileArea().topLeft());
    if (id != m_hoveredID) {
        m_hoveredID = id;
        invalidateCache();
        if (onHover)
            onHover(id);
    }
}

// Decides what the press can become: resizing at a corner, closing or moving. No frame changes
// yet; the move and release events decide whether it was a drag or a click.
void ScreenArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEditable()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    // Handles of the hovered (or previewed) tile first: they reach a little past the tile.
    for (const Window& w : m_display.windows) {
        if (m_hoveredID != w.id && !m_previews.contains(w.id))
            continue;
        const QList<QPointF> centres = WindowTile::handleCentres(tileRect(w));
        for (int i = 0; i < centres.size(); ++i) {
            // One point of tolerance around the handle's circle. The centres are matched to
            // allCorners by index, so both must list the corners in the same order.
            if (QLineF(centres[i], pos).length() <= WindowTile::handleDiameter / 2 + 1) {
                m_gesture = Gesture{w, pos, LayoutEditing::allCorners[i], false, false,
                                    LayoutEditing::TileGesture(w.frame, othersOf(w.id), tileArea().size(),
                                                               LayoutEditing::allCorners[i])};
                event->accept();
                return;
            }
        }
    }
    const Window* w = windowAt(pos);
    if (!w) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The keyboard goes on from the tile the pointer took.
    const QList<const Window*> tiles = frontToBack();
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles[i]->id == w->id)
            setFocusIndex(i);
    }
    const QRectF tile = tileRect(*w);
    // The close button counts only on a tile with room for its name line and when removal is
    // possible.
    const bool onClose = m_actions.remove && WindowTile::lines(tile.width(), tile.height(), *w).name &&
                         WindowTile::closeButtonRect(tile).contains(pos);
    m_gesture = Gesture{*w, pos, std::nullopt, onClose, false,
                        LayoutEditing::TileGesture(w->frame, othersOf(w->id), tileArea().size())};
    event->accept();
}

// Needs a gesture in progress. The translation is measured from the press point and not from the
// last event, so snapping at one step does not add up over the following ones.
void ScreenArea::step(const QPointF& pos, Qt::KeyboardModifiers modifiers) {
    Gesture& g = *m_gesture;
    const QPointF translation = pos - g.start;
    setPreview(g.window.id, g.tile.step(translation, snapping(modifiers)));
    // Only a move is reported as a drag; resizing stays on its own display.
    if (!g.corner && m_actions.drag)
        m_actions.drag(g.window, toSpace(pos));
}

void ScreenArea::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (m_gesture && (event->buttons() & Qt::LeftButton)) {
        Gesture& g = *m_gesture;
        if (!g.started && !g.closing) {
            // A move needs 3 points and a corner 1, so a small tremble of 2 by 2 points (2.8)
            // still counts as a click. Once started, a gesture stays a drag even if the pointer
            // returns to where it began.
            const double minimum = g.corner ? 1 : 3;
            if (QLineF(g.start, pos).length() >= minimum)
                g.started = true;
        }
        if (g.started)
            step(pos, event->modifiers());
        event->accept();
        return;
    }
    // Reached without a gesture or without the left button, so the hover does not jump to other
    // tiles during a drag.
    updateHoverAt(pos);
    QWidget::mouseMoveEvent(event);
}

void ScreenArea::finish(const QPointF& pos, Qt::KeyboardModifiers modifiers) {
    const Gesture g = *m_gesture;
    // The gesture is ended before any callback runs, so code called from there finds none in
    // progress.
    m_gesture.reset();
    std::optional<QPointF> location;
    if (!g.corner) {
        // An empty position tells the receiver that the drag is over.
        if (m_actions.drag)
            m_actions.drag(g.window, std::nullopt);
        // A resize has no location, so it cannot be taken for a drop on another display.
        location = toSpace(pos);
    }
    const auto [frame, changed] = g.tile.finish(pos - g.start, snapping(modifiers));
    // The preview is set before the edit is reported, so a setDisplay() that comes from within the
    // edit can already remove it.
    if (changed)
        setPreview(g.window.id, frame);
    else
        removePreview(g.window.id);
    clearPreviewLater(g.window.id);
    // Reported even with an unchanged frame, because the location may lie over another display.
    if (m_actions.edit)
        m_actions.edit(g.window, frame, location);
}

void ScreenArea::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_gesture || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (m_gesture->started) {
        finish(event->position(), event->modifiers());
        return;
    }
    const Gesture g = *m_gesture;
    m_gesture.reset();
    if (g.closing) {
        // As with an ordinary button, the release must be on the close button too; moving off it
        // first cancels the removal.
        if (WindowTile::closeButtonRect(tileRect(g.window)).contains(event->position()) && m_actions.remove)
            m_actions.remove(g.window);
        return;
    }
    // A press that did not move far enough is a click.
    raiseTile(g.window);
}

// The fallback for a preview whose saved frame does not change, for instance when the window went
// to another display. Without it the tile would stay at the preview. The two seconds give the
// saved frame time to arrive.
void ScreenArea::clearPreviewLater(int id) {
    QPointer<ScreenArea> self = this;
    // The guarded pointer turns the call into nothing if the widget has been destroyed during the
    // wait.
    auto clear = [self, id] {
        if (self)
            self->removePreview(id);
    };
    if (!m_clock) {
        QTimer::singleShot(2000, this, clear);
        return;
    }
    Clock* clock = m_clock;
    startMainActorTask(this, [clock, clear]() -> QCoro::Task<> {
        // A sleep that reports false leaves the preview as it is.
        const bool passed = co_await clock->sleep(2s);
        if (passed)
            clear();
    });
}

void ScreenArea::leaveEvent(QEvent* event) {
    if (m_hoveredID) {
        m_hoveredID.reset();
        // The hover mark is part of the cached pixmap, and the listener has to clear its own mark
        // as well.
        invalidateCache();
        if (onHover)
            onHover(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

bool ScreenArea::event(QEvent* event) {
    // Handled here because the text depends on the tile under the pointer, while a widget's own
    // tooltip is the same everywhere.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Window* w = windowAt(help->pos());
        if (!w) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QRectF tile = tileRect(*w);
        QString text = WindowTile::helpText(*w);
        if (m_actions.remove && WindowTile::closeButtonRect(tile).contains(help->pos()))
            text = localized("Remove from the layout; the app's last window takes the app and its launch profile "
                             "with it. The window itself stays open.");
        else if (isEditable())
            text += QStringLiteral("\n") +
                    localized("Click to bring to the front · drag to move · drag a corner to resize · hold Alt to move freely");
        // Given the tile's rectangle, Qt hides the tooltip when the pointer leaves that tile.
        QToolTip::showText(help->globalPos(), PlainText::toolTip(text), this, tile.toRect());
        return true;
    }
    return QWidget::event(event);
}

// --- DisplayFigure ---

namespace {

// The disc is the parent of the add button, so placing the disc carries the button with it.
class AddButtonDisc final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(72, 72, 72, 215));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

// Creates the fixed parts once and leaves everything that depends on the display to update(),
// which therefore comes last. The list or drop zone below the screen is made there as well.
DisplayFigure::DisplayFigure(const LayoutDiagram::Display& display, QSizeF size, double screenRowHeight,
                             DisplayFigureActions actions, Clock* clock, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("displayFigure"));
    setAccessibleName(display.name);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);

    m_inner = new QWidget(this);
    auto* inner = new QVBoxLayout(m_inner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    // The stretch pushes caption and screen to the bottom of m_inner, so screens of different
    // heights in one row share a lower edge.
    inner->addStretch(1);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(0);
    captionRow->addStretch(1);
    m_caption = new OneLineLabel(m_inner);
    m_caption->setObjectName(QStringLiteral("displayCaption"));
    m_caption->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
    m_suffix = new OneLineLabel(m_inner);
    m_suffix->setObjectName(QStringLiteral("displayCaptionSuffix"));
    m_suffix->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_suffix, AppStyle::secondary(this));
    captionRow->addWidget(m_caption);
    captionRow->addWidget(m_suffix);
    captionRow->addStretch(1);
    inner->addLayout(captionRow);

    DisplayFigureActions screenActions = m_actions;
    m_screen = new ScreenArea(screenActions, clock, m_inner);
    m_screen->onHover = [this](std::optional<int> id) {
        // The list comes and goes with rebuildBelow(), so the pointer is checked at each call.
        if (m_list)
            m_list->setHoveredID(id);
    };
    inner->addWidget(m_screen, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_inner, 0, Qt::AlignHCenter);

    if (m_actions.add) {
        // A light disc behind the symbol, so it reads on the dark screen.
        m_addBackdrop = new AddButtonDisc(m_screen);
        m_addBackdrop->setFixedSize(24, 24);
        m_add = new HoverIconButton(QStringLiteral("plus"), 11, m_addBackdrop);
        m_add->setSymbol(QStringLiteral("plus"), QColor(255, 255, 255, 230));
        m_add->setObjectName(QStringLiteral("addAppButton"));
        m_add->setToolTip(localized("Add an app with a window on this display"));
        m_add->setAccessibleName(localized("Add App to %1").arg(display.name));
        m_add->setFixedSize(20, 20);
        // Centres the button of 20 in the disc of 24.
        m_add->move(2, 2);
        connect(m_add, &QAbstractButton::clicked, this, [this] {
            if (m_actions.add)
                m_actions.add();
        });
    }
    m_layout->addStretch(1);
    update(display, size, screenRowHeight);
}

// Brings the figure up to new data while keeping its widgets where possible, so that input in
// progress on the screen is not interrupted.
void DisplayFigure::update(const LayoutDiagram::Display& display, QSizeF size, double screenRowHeight) {
    m_size = size;
    m_screen->setDisplay(display);
    const QSize pixels(DiagramGeometry::widgetLength(size.width(), 12), DiagramGeometry::widgetLength(size.height(), 12));
    m_screen->setFixedSize(pixels);
    // The height is that of the whole row and not of this screen, plus the spacing of 8 and the
    // caption. A row of 230 with a caption of 16 gives 254.
    m_inner->setFixedHeight(DiagramGeometry::widgetLength(screenRowHeight, 12) + 8 + m_caption->sizeHint().height());
    const auto [title, suffix] = DiagramGeometry::caption(display);
    m_caption->setText(title);
    m_suffix->setText(suffix);
    m_suffix->setVisible(!suffix.isEmpty());
    m_caption->setMaximumWidth(std::max(160, pixels.width()));
    setAccessibleName(display.name);
    // Comes after the screen has its new size, since the place is worked out from its width.
    placeAddButton();
    // The list needs windows and the drop zone needs none, so at most one of them exists.
    const bool needsList = m_actions.reorder && !display.windows.isEmpty();
    const bool needsZone = !needsList && m_actions.moveIn && display.windows.isEmpty();
    // The widget below is rebuilt only when its kind changes; otherwise the list stays and
    // receives new windows if they differ.
    if (bool(m_list) != needsList || bool(m_zone) != needsZone)
        rebuildBelow();
    else if (m_list) {
        QList<Window> frontToBack(display.windows.crbegin(), display.windows.crend());
        m_list->setDisplayID(display.id);
        if (frontToBack != m_list->windows())
            m_list->setWindows(frontToBack);
    }
    const int belowWidth = std::max(180, pixels.width());
    if (m_list)
        m_list->setFixedWidth(belowWidth);
    if (m_zone)
        m_zone->setFixedWidth(belowWidth);
}

// Reads the display from m_screen, so setDisplay() must have run before.
void DisplayFigure::rebuildBelow() {
    if (m_list) {
        m_layout->removeWidget(m_list);
        // Deleted later because this may run inside a callback of the list itself. The pointer is
        // cleared at once, so hover calls no longer reach it.
        m_list->deleteLater();
        m_list = nullptr;
    }
    if (m_zone) {
        m_layout->removeWidget(m_zone);
        m_zone->deleteLater();
        m_zone = nullptr;
    }
    const LayoutDiagram::Display& display = m_screen->display();
    if (m_actions.reorder && !display.windows.isEmpty()) {
        DisplayWindowList::Actions a;
        a.bundleID = m_actions.bundleID;
        a.reorder = m_actions.reorder;
        a.remove = m_actions.remove;
        a.moveIn = m_actions.moveIn;
        a.moveTargets = m_actions.moveTargets;
        a.hover = [this](std::optional<int> id) { m_screen->setHoveredID(id); };
        QList<Window> frontToBack(display.windows.crbegin(), display.windows.crend());
        m_list = new DisplayWindowList(frontToBack, display.id, a, this);
        // Position 1 lies between the screen part and the closing stretch, which keeps the list
        // directly below the screen.
        m_layout->insertWidget(1, m_list, 0, Qt::AlignHCenter);
        // Tab comes to the list right after its screen, also when the list is made later.
        QWidget::setTabOrder(m_add ? static_cast<QWidget*>(m_add) : m_screen, m_list);
    } else if (m_actions.moveIn && display.windows.isEmpty()) {
        m_zone = new EmptyListDropZone(display.id, m_actions.moveIn, this);
        m_layout->insertWidget(1, m_zone, 0, Qt::AlignHCenter);
    }
}

void DisplayFigure::placeAddButton() {
    // Six points from the top right corner: on a screen 400 wide the disc starts at 400 - 24 - 6 =
    // 370.
    if (m_addBackdrop)
        m_addBackdrop->move(m_screen->width() - m_addBackdrop->width() - 6, 6);
}

// Sets the mark from outside in both views; neither the screen's onHover nor another figure is
// told.
void DisplayFigure::setHoveredID(std::optional<int> id) {
    m_screen->setHoveredID(id);
    if (m_list)
        m_list->setHoveredID(id);
}

QString DisplayFigure::captionText() const {
    return m_caption->text() + m_suffix->text();
}

} // namespace zenspan
