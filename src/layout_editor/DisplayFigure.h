#pragma once

#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/LayoutDiagram.h"
#include "layout_editor/LayoutEditing.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zenspan {

class Clock;
class EmptyListDropZone;
using DisplayWindowListTarget = DisplayWindowList::Target;
class HoverIconButton;

// What a display box reports; an empty action removes its control or gesture.
struct DisplayFigureActions {
    using Window = LayoutDiagram::Window;
    // A moved or resized window: its new unit frame here, and where a move ended
    // (diagram coordinates; none after a resize).
    std::function<void(const Window&, const UnitRect&, std::optional<QPointF>)> edit;
    std::function<void(const Window&)> raise;
    // A move in progress (diagram coordinates), or its end (none).
    std::function<void(const Window&, std::optional<QPointF>)> drag;
    std::function<void()> add;
    std::function<void(const Window&)> remove;
    std::function<void(const QList<QList<int>>&)> reorder;
    std::function<void(const QList<int>&, int)> moveIn;
    std::function<QString(const Window&)> bundleID;
    // The other displays a row of the list can be moved to from the keyboard.
    std::function<QList<DisplayWindowListTarget>()> moveTargets;
};

// The screen area of a display box: a dark rounded screen with one tile per window. Editable
// tiles follow the pointer (hover outline, corner handles), move when dragged (snapping unless
// Alt or Shift is held), resize by their corners, raise on a click and close on their red dot.
// They work from the keyboard as well: Tab goes from tile to tile (front to back) and on past
// the last one; the arrow keys move the focused tile and Shift+arrows resize it, a snapping
// step at a time (Alt: a small free step), committed when the key is let go; Delete removes
// it, Return or Space brings it to the front. The focused tile shows a ring.
class ScreenArea final : public QWidget {
    Q_OBJECT
public:
    ScreenArea(const DisplayFigureActions& actions, Clock* clock, QWidget* parent);

    void setDisplay(const LayoutDiagram::Display& display);
    const LayoutDiagram::Display& display() const { return m_display; }
    // The space in which pointer locations are reported.
    void setCoordinateSpace(QWidget* space) { m_space = space; }
    void setAwayID(std::optional<int> id);
    void setHoveredID(std::optional<int> id);
    std::optional<int> hoveredID() const { return m_hoveredID; }
    std::function<void(std::optional<int>)> onHover;

    // The tile area (the screen less 6 points on every side), in own coordinates.
    QRectF tileArea() const;
    // Where a window's tile is drawn now (its preview when it has one), in own coordinates.
    QRectF tileRect(const LayoutDiagram::Window& window) const;
    std::optional<UnitRect> preview(int id) const { return m_previews.contains(id) ? std::optional(m_previews[id]) : std::nullopt; }
    bool isEditable() const { return bool(m_actions.edit); }
    // The window whose tile has the keyboard focus (while the area has it), if any.
    std::optional<int> focusedID() const;
    // The tile's accessible actions: raise (editable tiles) and remove (when it can be).
    void accessibleRaise(const LayoutDiagram::Window& window);
    void accessibleRemove(const LayoutDiagram::Window& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Gesture {
        LayoutDiagram::Window window;
        QPointF start;                 // press, own coordinates
        std::optional<LayoutEditing::Corner> corner;
        bool closing = false;          // pressed on the close dot
        bool started = false;          // moved past its minimum distance
        LayoutEditing::TileGesture tile;
    };
    const LayoutDiagram::Window* windowAt(const QPointF& pos) const;
    QList<UnitRect> othersOf(int id) const;
    QPointF toSpace(const QPointF& pos) const;
    static bool snapping(Qt::KeyboardModifiers modifiers);
    void step(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    void finish(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    void clearPreviewLater(int id);
    void updateHoverAt(const QPointF& pos);
    // The screen and every tile without a preview, drawn once until something they show
    // changes; a drag step then draws only its own tile over it.
    void invalidateCache();
    // Whether a window with this id is drawn here.
    bool shows(std::optional<int> id) const;
    void setPreview(int id, const UnitRect& frame);
    void removePreview(int id);
    void paintStatic(QPainter& p);
    // The tiles front to back (the keyboard's order) and the place of the focused one there.
    QList<const LayoutDiagram::Window*> frontToBack() const;
    int focusIndex() const;
    void setFocusIndex(int index);
    void updateFocusPolicy();
    // A keyboard step of the focused tile: shown at once, committed on the key's release.
    void keyStep(const LayoutDiagram::Window& window, const UnitRect& frame);
    void commitKeyStep();
    // Brings a window to the front; the keyboard's tile follows it.
    void raiseTile(const LayoutDiagram::Window& window);

    DisplayFigureActions m_actions;
    Clock* m_clock = nullptr;
    QPointer<QWidget> m_space;
    LayoutDiagram::Display m_display;
    QHash<int, UnitRect> m_previews;
    std::optional<int> m_hoveredID;
    std::optional<int> m_awayID;
    std::optional<Gesture> m_gesture;
    // The keyboard's tile: its rows (positions), and its place front to back when those are gone.
    QList<int> m_focusSources;
    int m_focusFallback = 0;
    // A keyboard step shown but not yet committed.
    std::optional<std::pair<LayoutDiagram::Window, UnitRect>> m_keyStep;
    QPixmap m_cache;
    bool m_cacheValid = false;
};

// One display box: its caption, the screen area with the add button, and its window list (or,
// without windows, the drop zone).
class DisplayFigure final : public QWidget {
    Q_OBJECT
public:
    DisplayFigure(const LayoutDiagram::Display& display, QSizeF size, double screenRowHeight,
                  DisplayFigureActions actions, Clock* clock, QWidget* parent = nullptr);

    // Takes a new state of the same box (same id) and size; keeps hover and previews.
    void update(const LayoutDiagram::Display& display, QSizeF size, double screenRowHeight);
    void setAwayID(std::optional<int> id) { m_screen->setAwayID(id); }
    void setCoordinateSpace(QWidget* space) { m_screen->setCoordinateSpace(space); }
    void setHoveredID(std::optional<int> id);
    std::optional<int> hoveredID() const { return m_screen->hoveredID(); }

    const LayoutDiagram::Display& display() const { return m_screen->display(); }
    ScreenArea* screenArea() const { return m_screen; }
    DisplayWindowList* windowList() const { return m_list; }
    EmptyListDropZone* dropZone() const { return m_zone; }
    QString captionText() const;

private:
    void rebuildBelow();
    void placeAddButton();

    DisplayFigureActions m_actions;
    QSizeF m_size;
    QWidget* m_inner = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_suffix = nullptr;
    ScreenArea* m_screen = nullptr;
    HoverIconButton* m_add = nullptr;
    QWidget* m_addBackdrop = nullptr;
    QVBoxLayout* m_layout = nullptr;
    DisplayWindowList* m_list = nullptr;
    EmptyListDropZone* m_zone = nullptr;
};

} // namespace zenspan
