#pragma once

#include "layout_editor/DiagramGeometry.h"
#include "layout_editor/LayoutDiagram.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

namespace zenspan {

class Clock;
class DisplayFigure;

// The layout editor's canvas: the display boxes side by side, scaled to the width (no screen
// area taller than 230 points), on a rounded background. A tile dragged over another box shows
// a ghost where it would land there, and dropping it moves the window to that display.
class LayoutDiagramView final : public QWidget {
    Q_OBJECT
public:
    using Window = LayoutDiagram::Window;
    using Display = LayoutDiagram::Display;
    // An empty action removes its control or gesture.
    struct Actions {
        std::function<void(const Window&, const UnitRect&, const DisplayRef&)> edit;
        std::function<void(const Window&)> raise;
        std::function<void(const DisplayRef&)> add;
        std::function<void(const Window&)> remove;
        std::function<void(const QList<QList<int>>&)> reorder;
        std::function<void(const QList<int>&, const Display&, int)> moveRow;
        std::function<QString(const Window&)> bundleID;
    };
    struct TileDrag {
        Window window;
        QString displayID;
        QPointF location;
    };

    LayoutDiagramView(Actions actions, double spacing, Clock* clock, QWidget* parent = nullptr);

    // Shows these boxes. Boxes that keep their ids keep their hover and previews.
    void setDisplays(const QList<Display>& displays);
    const QList<Display>& displays() const { return m_displays; }
    const QList<DisplayFigure*>& figures() const { return m_figures; }
    double scale() const;
    // Each box's tile area in the row's coordinates ("layoutDiagram"), keyed by box id.
    QHash<QString, QRectF> screenFrames() const;
    const std::optional<TileDrag>& drag() const { return m_drag; }
    std::optional<DiagramGeometry::Ghost> ghost() const;
    // The widget whose coordinates pointer locations use.
    QWidget* coordinateSpace() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    void updateDrag(const Window& window, const QString& displayID, std::optional<QPointF> location);
    void commitEdit(int displayIndex, const Window& window, const UnitRect& frame, std::optional<QPointF> location);
    void layoutFigures();
    DisplayFigure* makeFigure(int index);
    // After a row was moved to another display from the keyboard, that display's list takes
    // the focus, on the moved row, once it shows it.
    void focusMovedRow();

    Actions m_actions;
    double m_spacing;
    Clock* m_clock;
    QList<Display> m_displays;
    QList<DisplayFigure*> m_figures;
    QWidget* m_row = nullptr;
    Overlay* m_overlay = nullptr;
    double m_width = 0;
    std::optional<TileDrag> m_drag;
    QRect m_ghostArea;  // what the overlay last drew, to repaint only that and the new place
    std::optional<QString> m_focusListOf;
};

} // namespace zenspan
