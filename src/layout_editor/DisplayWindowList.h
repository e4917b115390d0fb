#pragma once

#include "layout_editor/LayoutDiagram.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;

namespace zenspan {

// The windows of one display box, front to back, as rows the user drags: within the list to
// change which window is in front, into another display's list to move them there. Rows travel
// as the row payload text. The list never reorders itself; it reports the new order. While the
// pointer is over it, an update that only changes the order of the same rows (an automatic save
// recording the live stacking, a launched window paired with its entry) keeps the rows where
// they are, with their new details; the new order shows once the pointer leaves.
//
// From the keyboard: the arrow keys go from row to row (the row's tile lights up with it),
// Alt+Up and Alt+Down move the row, Alt+Left and Alt+Right move it into the list of the display
// on that side, Delete removes it; the menu key (or Shift+F10, or a right click) lists these.
class DisplayWindowList final : public QListView {
    Q_OBJECT
public:
    using Rows = QList<QList<int>>;
    // Another display a row can be moved to: its name, where it stands from this one (-1 the
    // next on the left, 1 the next on the right …), and the move (to the top of its list).
    struct Target {
        QString name;
        int offset = 0;
        std::function<void(const QList<int>&)> move;
    };
    struct Actions {
        std::function<QString(const LayoutDiagram::Window&)> bundleID;
        std::function<void(const Rows&)> reorder;
        std::function<void(const LayoutDiagram::Window&)> remove;        // optional
        std::function<void(const QList<int>&, int)> moveIn;              // optional
        std::function<void(std::optional<int>)> hover;                   // the hovered window changed
        std::function<QList<Target>()> moveTargets;                      // optional
    };

    static constexpr double rowHeight = 22;
    static constexpr double rowPadding = 3;

    DisplayWindowList(QList<LayoutDiagram::Window> windows, QString displayID, Actions actions,
                      QWidget* parent = nullptr);

    const QList<LayoutDiagram::Window>& windows() const { return m_windows; }
    const QString& displayID() const { return m_displayID; }
    void setWindows(QList<LayoutDiagram::Window> windows);
    void setDisplayID(const QString& id) { m_displayID = id; }
    void setHoveredID(std::optional<int> id);
    std::optional<int> hoveredID() const { return m_hoveredID; }

    // (rowHeight + 2 * rowPadding) x rows + 4.
    static int listHeight(qsizetype rows);
    // The rows after moving row `from` before position `to` (positions of the list before the
    // move), as the sources of every row.
    static Rows movedRows(const QList<LayoutDiagram::Window>& windows, int from, int to);
    // The rows of `fresh` in the order of `shown`, pairing each shown row with a fresh one of the
    // same application and title, else of the same application; none when they are not the
    // same rows.
    static std::optional<QList<LayoutDiagram::Window>> inShownOrder(const QList<LayoutDiagram::Window>& shown,
                                                                    const QList<LayoutDiagram::Window>& fresh);
    // The payload a row offers when dragged.
    QString payload(int row) const;
    // Where a drop at `pos` (viewport coordinates) inserts: before the row under the pointer,
    // or after it in its lower half; after the last row below the rows.
    int insertionRow(const QPoint& pos) const;
    // Handles a dropped text: a row of this list is moved within it; a row of another list is
    // moved in at `row` on the next turn of the event loop. Returns whether it was taken.
    bool receiveDrop(const QString& text, int row);
    // The remove button of a row, in viewport coordinates.
    QRect removeButtonRect(int row) const;
    // The keyboard's actions on a row: one place up (-1) or down (1); to the nearest display
    // on that side (-1 left, 1 right); remove. False when there is nothing to do.
    bool moveRowBy(int row, int step);
    bool moveRowToSide(int row, int side);
    bool removeRow(int row);
    // The menu of a row's actions (the caller owns it).
    QMenu* makeRowMenu(int row, QWidget* parent);
    // A row of some list is being dragged now. The platform's drag runs its own event loop, in
    // which the drop is handled; the lists must not be rebuilt (and their source deleted)
    // before it returns.
    static bool dragInProgress();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class Model;
    class Delegate;
    void updateHover(std::optional<int> id);
    void showWindows(QList<LayoutDiagram::Window> windows);
    void pointerLeft();

    QList<LayoutDiagram::Window> m_windows;
    QString m_displayID;
    Actions m_actions;
    Model* m_model = nullptr;
    std::optional<int> m_hoveredID;
    int m_pressedRemove = -1;
    bool m_pointerInside = false;
    bool m_ownMove = false;
    // The row the keyboard moved, to stay current once the list shows the new order.
    std::optional<int> m_pendingCurrent;
    // The order held back while the pointer is over the list.
    std::optional<QList<LayoutDiagram::Window>> m_heldBack;
};

// The drop zone under a display box without windows: takes rows dragged from another
// display's list.
class EmptyListDropZone final : public QWidget {
    Q_OBJECT
public:
    EmptyListDropZone(QString displayID, std::function<void(const QList<int>&, int)> moveIn,
                      QWidget* parent = nullptr);
    bool isTargeted() const { return m_targeted; }
    // As DisplayWindowList::receiveDrop, always at index 0.
    bool receiveDrop(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_displayID;
    std::function<void(const QList<int>&, int)> m_moveIn;
    bool m_targeted = false;
};

} // namespace zenspan
