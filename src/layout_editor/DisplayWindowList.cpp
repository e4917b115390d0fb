/*
 * Shows a display's windows as a list of rows and turns mouse, keyboard and menu gestures into
 * calls on the list's actions. A gesture does not edit the rows here: it passes on row sources,
 * and setWindows later brings the new state. While the pointer is inside, setWindows keeps the
 * order on screen and holds a differing one back until the pointer leaves, unless the change is
 * this list's own move. Drags travel as plain text naming the display and the rows, which both the
 * list and the empty drop zone parse. A drop on its own list reorders at once; one from another
 * display is queued for the next turn of the event loop.
 */
#include "layout_editor/DisplayWindowList.h"

#include "layout_editor/RowPayload.h"
#include "support/Localization.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/PlainText.h"
#include "widgets/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <utility>

namespace zenspan {

namespace {

// Shared by all lists in the process and raised for as long as a QDrag::exec runs, so it can be
// asked without knowing which list started the drag.
int activeDrags = 0;

// One row with its padding above and below. The delegate's size hint and listHeight both use it;
// if they differed, the fixed height would cut rows off or leave a gap.
constexpr int rowPitch = int(DisplayWindowList::rowHeight + 2 * DisplayWindowList::rowPadding);

// Hands `moveIn` to the next turn of the event loop, unless `guard` is gone by then.
void scheduleMoveIn(QObject* guard, std::function<void(const QList<int>&, int)> moveIn, QList<int> rows, int index) {
    // The call is queued so that the drop handler returns first: the callback may rebuild or
    // delete the widget that received the drop. Callback and rows move into the closure, which
    // outlives the caller's variables.
    QPointer<QObject> weak = guard;
    QMetaObject::invokeMethod(
        guard,
        [weak, moveIn = std::move(moveIn), rows = std::move(rows), index] {
            if (weak && moveIn)
                moveIn(rows, index);
        },
        Qt::QueuedConnection);
}

} // namespace

// Reads the list's m_windows directly and keeps no copy, so code that replaces m_windows must call
// reset before the view asks for rows again.
class DisplayWindowList::Model final : public QAbstractListModel {
public:
    explicit Model(DisplayWindowList* list) : QAbstractListModel(list), m_list(list) {}
    int rowCount(const QModelIndex& parent) const override {
        // The list is flat: only the invalid root index has children.
        return parent.isValid() ? 0 : int(m_list->m_windows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_list->m_windows.size())
            return {};
        const auto& w = m_list->m_windows[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            // The delegate draws name and title itself, so this text serves the view's keyboard
            // search and accessibility rather than the painting.
            return w.title.isEmpty() ? w.appName : w.appName + QStringLiteral(" ") + w.title;
        case Qt::ToolTipRole:
            return localized("Drag to change which window is in front, or into another display's list to move it there");
        case Qt::UserRole:
            return w.id;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Rows can be dragged but are not marked as drop targets; the list's own drag and drop
        // handlers decide what is accepted and where.
        return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        if (indexes.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        // The first index is enough, since the list allows a single selection.
        data->setText(m_list->payload(indexes.first().row()));
        return data;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    void reset() {
        // The rows have already been swapped when this runs. A reset makes the view forget its
        // current index, which is why showWindows notes the keyboard's row before and restores it
        // after.
        beginResetModel();
        endResetModel();
    }

private:
    DisplayWindowList* m_list;
};

class DisplayWindowList::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(DisplayWindowList* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, rowPitch}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& w = m_list->m_windows[index.row()];
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Compared by window id, not by row, so the highlight stays with its window when the order
        // changes.
        if (m_list->m_hoveredID == w.id) {
            QColor fill = m_list->palette().color(QPalette::Text);
            fill.setAlphaF(0.07);
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(4, 0, -4, 0), 6, 6);
            p->fillPath(path, fill);
        }
        if ((option.state & QStyle::State_HasFocus) && m_list->hasFocus()) {
            // The keyboard's row: a ring around the row's rounded background.
            AppStyle::paintFocusRing(*p, QRectF(r).adjusted(4.75, 0.75, -4.75, -0.75), m_list->palette(), 6);
        }
        const QRect content = r.adjusted(4, int(rowPadding), -4, -int(rowPadding));
        const QColor secondary = AppStyle::secondary(m_list);
        int x = content.left() + 2;
        const int cy = content.center().y();
        // Drawing runs from left to right with x as the cursor: the handle starts 6 pixels into
        // the row, the app icon at 6 + 12 + 6 = 24 and the name at 24 + 16 + 6 = 46.
        SymbolIcons::paint(*p, QRectF(x, cy - 6, 12, 12), QStringLiteral("line.3.horizontal"), secondary);
        x += 12 + 6;
        const QString bundle = m_list->m_actions.bundleID ? m_list->m_actions.bundleID(w) : QString();
        AppIconView::icon(bundle).paint(p, QRect(x, cy - 8, 16, 16));
        x += 16 + 6;
        // With a remove button the text ends 28 pixels before the row's right edge (4 + 20 + 4).
        // The button starts 22 before it, which leaves a gap of 6.
        const int right = content.right() - (m_list->m_actions.remove ? 20 : 0) - 4;
        QFont name = AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium);
        p->setFont(name);
        p->setPen(m_list->palette().color(QPalette::Text));
        const QFontMetrics nm(name);
        // In a very narrow list right can lie left of x; the width is held at zero so that it
        // never goes negative.
        const QString nameText = nm.elidedText(w.appName, Qt::ElideRight, std::max(0, right - x));
        p->drawText(QRect(x, content.top(), std::max(0, right - x), content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    nameText);
        // Advances by the shortened text, not the full name. A name that takes up all the room
        // puts x at or past right, and the title is then skipped.
        x += nm.horizontalAdvance(nameText) + 4;
        if (!w.title.isEmpty() && x < right) {
            QFont title = AppStyle::font(AppStyle::TextStyle::caption);
            p->setFont(title);
            p->setPen(secondary);
            p->drawText(QRect(x, content.top(), right - x, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(title).elidedText(w.title, Qt::ElideRight, right - x));
        }
        if (m_list->m_actions.remove) {
            QColor tertiary = secondary;
            tertiary.setAlphaF(0.5);
            // The button is only painted. mousePressEvent tests clicks against the same
            // removeButtonRect, so picture and click area move together.
            const QRect button = m_list->removeButtonRect(index.row());
            p->setPen(Qt::NoPen);
            p->setBrush(tertiary);
            p->drawEllipse(QRectF(button).adjusted(1, 1, -1, -1));
            SymbolIcons::paint(*p, QRectF(button).adjusted(5, 5, -5, -5), QStringLiteral("xmark"),
                               m_list->palette().color(QPalette::Base));
        }
        p->restore();
    }

private:
    DisplayWindowList* m_list;
};

// The windows and actions are stored before the body runs, because the model, the delegate and the
// height all read them.
DisplayWindowList::DisplayWindowList(QList<LayoutDiagram::Window> windows, QString displayID, Actions actions,
                                     QWidget* parent)
    : QListView(parent), m_windows(std::move(windows)), m_displayID(std::move(displayID)),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("displayWindowList"));
    // The view owns neither its model nor its delegate; both are made children of this widget and
    // go away with it.
    m_model = new Model(this);
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Every row has the same height: a list of thousands of rows is laid out without asking
    // each one.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // No scroll bars are needed, as the widget is always fixed to the height of all its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // light up rows.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setFixedHeight(listHeight(m_windows.size()));
    setAccessibleName(localized("Windows"));
}

// Takes the newest state and decides whether its order may show yet. With the pointer inside,
// shown A, B and fresh B, A, the list keeps A, B but with the fresh data, and B, A waits in
// m_heldBack.
void DisplayWindowList::setWindows(QList<LayoutDiagram::Window> windows) {
    // A state still waiting is older than this one and must not come back when the pointer leaves.
    m_heldBack.reset();
    // The flag counts for one update only; later updates are held back again while the pointer is
    // inside.
    const bool ownMove = std::exchange(m_ownMove, false);
    if (m_pointerInside && !ownMove) {
        // No result means the windows themselves changed, not just their order, so the fresh list
        // shows at once.
        if (auto kept = inShownOrder(m_windows, windows)) {
            if (*kept != windows)
                m_heldBack = std::move(windows);
            windows = std::move(*kept);
        }
    }
    showWindows(std::move(windows));
}

// Puts the fresh windows in the order already shown, or gives none if the two lists cannot be
// paired one to one. The result holds the fresh entries, so their ids and sources are current.
std::optional<QList<LayoutDiagram::Window>> DisplayWindowList::inShownOrder(const QList<LayoutDiagram::Window>& shown,
                                                                          const QList<LayoutDiagram::Window>& fresh) {
    if (shown.size() != fresh.size())
        return std::nullopt;
    QList<int> pairedWith(shown.size(), -1);
    QList<bool> used(fresh.size(), false);
    // Exact pairs of app and title go first, then app alone, so a window whose title changed keeps
    // its place. Shown Mail "Inbox", Mail "Draft" with fresh Mail "Draft", Mail "Sent" gives
    // "Sent", "Draft". In a single pass by app, "Inbox" would take "Draft".
    for (const bool byTitle : {true, false}) {
        for (qsizetype s = 0; s < shown.size(); ++s) {
            if (pairedWith[s] >= 0)
                continue;
            for (qsizetype f = 0; f < fresh.size(); ++f) {
                if (used[f] || fresh[f].appName != shown[s].appName || (byTitle && fresh[f].title != shown[s].title))
                    continue;
                pairedWith[s] = int(f);
                used[f] = true;
                break;
            }
        }
    }
    QList<LayoutDiagram::Window> out;
    out.reserve(shown.size());
    for (const int f : pairedWith) {
        if (f < 0)
            return std::nullopt;
        out.append(fresh[f]);
    }
    return out;
}

// Replaces the rows at once, without the holding back of setWindows, and carries the keyboard's
// row over the model reset.
void DisplayWindowList::showWindows(QList<LayoutDiagram::Window> windows) {
    QList<int> before, after;
    for (const auto& w : m_windows)
        before.append(w.id);
    // The keyboard's row: the one it just moved, else the same windows, else the same place.
    const QModelIndex current = currentIndex();
    // Must be read before m_windows is replaced, while the row number still refers to the old
    // list.
    const QList<int> currentSources = current.isValid() ? m_windows.value(current.row()).sources : QList<int>();
    m_windows = std::move(windows);
    for (const auto& w : m_windows)
        after.append(w.id);
    m_model->reset();
    setFixedHeight(listHeight(m_windows.size()));
    // An update that leaves the ids in the same order, such as a new title, does not disturb the
    // scroll position.
    if (before != after)
        scrollToTop();
    std::optional<int> row = std::exchange(m_pendingCurrent, std::nullopt);
    if (!row && current.isValid()) {
        // Falls back to the same place, held within the new list: row 3 of a list that shrinks to
        // three rows becomes row 2. An empty list gives -1, which the range check below drops.
        row = std::min(current.row(), int(m_windows.size()) - 1);
        for (int i = 0; i < m_windows.size(); ++i) {
            if (m_windows[i].sources == currentSources)
                row = i;
        }
    }
    if (row && *row >= 0 && *row < m_windows.size())
        setCurrentIndex(m_model->index(*row, 0));
}

// Moves a row one place up or down; false, with nothing changed, at either end of the list or
// without a reorder action.
bool DisplayWindowList::moveRowBy(int row, int step) {
    const int to = row + step;
    if (!m_actions.reorder || row < 0 || row >= m_windows.size() || to < 0 || to >= m_windows.size())
        return false;
    // Both marks are set before the callback, since it may lead straight to setWindows and
    // showWindows, which use them up. For A, B, C, moving row 0 down asks for position 2 and gives
    // B, A, C.
    m_ownMove = true;
    m_pendingCurrent = to;
    // Insertion goes before a position of the list as it stands: one down is before the row after next.
    m_actions.reorder(movedRows(m_windows, row, step > 0 ? to + 1 : to));
    return true;
}

// Sends a row to the closest display on one side, where side is -1 for left and 1 for right. A
// positive product means offset and side share a sign: with offsets -2, -1 and 1, side -1 picks
// -1.
bool DisplayWindowList::moveRowToSide(int row, int side) {
    if (row < 0 || row >= m_windows.size() || !m_actions.moveTargets)
        return false;
    std::optional<Target> nearest;
    for (const Target& target : m_actions.moveTargets()) {
        if (target.offset * side > 0 && (!nearest || std::abs(target.offset) < std::abs(nearest->offset)))
            nearest = target;
    }
    // If the nearest display cannot take the row, the move is refused; it does not go on to one
    // farther away.
    if (!nearest || !nearest->move)
        return false;
    nearest->move(m_windows[row].sources);
    return true;
}

bool DisplayWindowList::removeRow(int row) {
    if (!m_actions.remove || row < 0 || row >= m_windows.size())
        return false;
    // A copy, because the callback may lead to setWindows, which replaces the list that a
    // reference would point into.
    const LayoutDiagram::Window w = m_windows[row];
    m_actions.remove(w);
    return true;
}

// Builds the menu without showing it; null for a row outside the list. Which entries are enabled
// is settled now, while the row each acts on is looked up when it is chosen.
QMenu* DisplayWindowList::makeRowMenu(int row, QWidget* parent) {
    if (row < 0 || row >= m_windows.size())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("windowRowMenu"));
    // The list may be rebuilt while the menu is open: each action finds its row again.
    const QList<int> sources = m_windows[row].sources;
    QPointer<DisplayWindowList> self = this;
    // Gives -1 when the list or the row is gone. The move and remove methods refuse a negative
    // row, so a stale menu entry does nothing.
    const auto rowNow = [self, sources] {
        if (!self)
            return -1;
        for (int i = 0; i < self->m_windows.size(); ++i) {
            if (self->m_windows[i].sources == sources)
                return i;
        }
        return -1;
    };
    // The keys shown here repeat those keyPressEvent handles, so a change to one needs the same
    // change in the other. Using the menu as context ends each connection with it.
    const auto add = [menu](const QString& text, const QKeySequence& keys, bool enabled, auto act) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, act);
        return action;
    };
    add(localized("Move &Up"), QKeySequence(Qt::ALT | Qt::Key_Up), bool(m_actions.reorder) && row > 0,
        [self, rowNow] {
            if (self)
                self->moveRowBy(rowNow(), -1);
        })->setObjectName(QStringLiteral("moveRowUp"));
    add(localized("Move &Down"), QKeySequence(Qt::ALT | Qt::Key_Down),
        bool(m_actions.reorder) && row + 1 < m_windows.size(), [self, rowNow] {
            if (self)
                self->moveRowBy(rowNow(), 1);
        })->setObjectName(QStringLiteral("moveRowDown"));
    if (m_actions.moveTargets) {
        QList<Target> targets = m_actions.moveTargets();
        // Finds which display on each side the arrow keys reach, by the same nearest rule as
        // moveRowToSide. With offsets -2, -1 and 1, the left key is shown at -1 and the right key
        // at 1.
        std::optional<int> nearestLeft, nearestRight;
        for (const Target& t : targets) {
            if (t.offset < 0 && (!nearestLeft || t.offset > *nearestLeft))
                nearestLeft = t.offset;
            if (t.offset > 0 && (!nearestRight || t.offset < *nearestRight))
                nearestRight = t.offset;
        }
        for (const Target& t : targets) {
            QKeySequence keys;
            if (t.offset == nearestLeft)
                keys = QKeySequence(Qt::ALT | Qt::Key_Left);
            else if (t.offset == nearestRight)
                keys = QKeySequence(Qt::ALT | Qt::Key_Right);
            // Copied into the closure, since the list of targets is local and gone by the time an
            // entry is chosen.
            const auto move = t.move;
            add(localized("Move &to “%1”").arg(PlainText::withoutMnemonic(t.name)), keys, bool(move),
                [self, rowNow, move] {
                    const int now = rowNow();
                    if (self && now >= 0 && move)
                        move(self->m_windows[now].sources);
                })->setObjectName(QStringLiteral("moveRowToDisplay"));
        }
    }
    if (m_actions.remove) {
        menu->addSeparator();
        add(localized("&Remove from the Layout"), QKeySequence(Qt::Key_Delete), true, [self, rowNow] {
            if (self)
                self->removeRow(rowNow());
        })->setObjectName(QStringLiteral("removeRow"));
    }
    return menu;
}

void DisplayWindowList::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // On macOS arrow keys carry the keypad modifier, which would make the exact comparisons below
    // fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (row >= 0 && modifiers == Qt::AltModifier) {
        switch (event->key()) {
        // Alt with an arrow is taken even when the row cannot move, so at the end of the list the
        // key does not fall through to the view's own navigation.
        case Qt::Key_Up: moveRowBy(row, -1); event->accept(); return;
        case Qt::Key_Down: moveRowBy(row, 1); event->accept(); return;
        case Qt::Key_Left: moveRowToSide(row, -1); event->accept(); return;
        case Qt::Key_Right: moveRowToSide(row, 1); event->accept(); return;
        default: break;
        }
    }
    // If nothing can be removed, the key goes on to the base class.
    if (row >= 0 && modifiers == Qt::NoModifier && event->key() == Qt::Key_Delete && removeRow(row)) {
        event->accept();
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (row >= 0 && menuKey) {
        event->accept();
        // Marked as coming from the keyboard, so that contextMenuEvent takes the current row
        // rather than the one under the position.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, visualRect(currentIndex()).center(),
                                    viewport()->mapToGlobal(visualRect(currentIndex()).center()));
        contextMenuEvent(&menuEvent);
        return;
    }
    QListView::keyPressEvent(event);
}

void DisplayWindowList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid())
        return;
    // Makes the clicked row current, so the row that is marked is the one the menu acts on.
    setCurrentIndex(index);
    QMenu* menu = makeRowMenu(index.row(), this);
    if (!menu)
        return;
    // popup returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// While the list has focus its current row counts as hovered, so tabbing in lights up the matching
// tile.
void DisplayWindowList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (currentIndex().isValid())
        updateHover(m_windows.value(currentIndex().row()).id);
}

// A pointer still inside keeps its hover; it is cleared only when neither focus nor pointer is
// left.
void DisplayWindowList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    if (!m_pointerInside)
        updateHover(std::nullopt);
}

// Also runs when showWindows restores the current row. Without focus the hover is left alone, so
// such an update does not take it from the pointer.
void DisplayWindowList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The keyboard's row lights up its tile, as the pointer's does.
    if (hasFocus() && current.isValid() && current.row() < m_windows.size())
        updateHover(m_windows[current.row()].id);
}

// Four spare pixels are added once for the whole list, so an empty list is 4 high.
int DisplayWindowList::listHeight(qsizetype rows) {
    return int(rowPitch * rows + 4);
}

// Gives the sources of each window in the order after a move. The target is a gap in the list
// before the move, from 0 to its size, and is held to that range. A from outside the list leaves
// the order as it was.
DisplayWindowList::Rows DisplayWindowList::movedRows(const QList<LayoutDiagram::Window>& windows, int from, int to) {
    QList<LayoutDiagram::Window> copy = windows;
    if (from >= 0 && from < copy.size()) {
        const int clampedTo = std::clamp(to, 0, int(copy.size()));
        LayoutDiagram::Window moved = copy.takeAt(from);
        // Taking the row out shifts later gaps down by one. In A, B, C, moving 0 to 2 inserts at 1
        // and gives B, A, C; moving 2 to 0 gives C, A, B. A target of from or from + 1 changes
        // nothing.
        copy.insert(clampedTo > from ? clampedTo - 1 : clampedTo, moved);
    }
    Rows rows;
    for (const auto& w : copy)
        rows.append(w.sources);
    return rows;
}

QString DisplayWindowList::payload(int row) const {
    if (row < 0 || row >= m_windows.size())
        return {};
    return RowPayload::build(m_displayID, m_windows[row].sources);
}

// The gap a drop falls into: the upper half of a row means before it, the lower half after it, and
// no row under the point means the end. The lower half of row 1 gives 2.
int DisplayWindowList::insertionRow(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return int(m_windows.size());
    const QRect r = visualRect(index);
    return pos.y() > r.center().y() ? index.row() + 1 : index.row();
}

// A 16 by 16 square in viewport coordinates, the same ones mouse positions use, starting 22 pixels
// before the row's right edge.
QRect DisplayWindowList::removeButtonRect(int row) const {
    const QRect r = visualRect(m_model->index(row, 0));
    return QRect(r.right() - 4 - 18, r.center().y() - 8, 16, 16);
}

// Takes a dropped payload at a gap of this list. False means the text did not parse, the row is no
// longer here or the needed action is missing.
bool DisplayWindowList::receiveDrop(const QString& text, int row) {
    const auto parsed = RowPayload::parse(text);
    if (!parsed)
        return false;
    if (parsed->displayID == m_displayID) {
        // A row of this list: its own move.
        int from = -1;
        // Finds the row by its sources rather than a number noted at the start, because the list
        // may have been rebuilt during the drag.
        for (int i = 0; i < m_windows.size(); ++i) {
            if (m_windows[i].sources == parsed->rows) {
                from = i;
                break;
            }
        }
        if (from < 0 || !m_actions.reorder)
            return false;
        // The order the user just gave shows at once, pointer or not.
        m_ownMove = true;
        m_actions.reorder(movedRows(m_windows, from, row));
        return true;
    }
    if (!m_actions.moveIn)
        return false;
    scheduleMoveIn(this, m_actions.moveIn, parsed->rows, row);
    return true;
}

void DisplayWindowList::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of text is checked here; whether it is a row's payload is settled on the
    // drop.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DisplayWindowList::dragMoveEvent(QDragMoveEvent* event) {
    // The base class handles the drop indicator and auto scrolling but may refuse the event, as
    // rows are no drop targets. Accepting has to come after it.
    QListView::dragMoveEvent(event);
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DisplayWindowList::dropEvent(QDropEvent* event) {
    // Worked out first, while the rows are still those the user aimed at.
    const int row = insertionRow(event->position().toPoint());
    if (event->mimeData()->hasText() && receiveDrop(event->mimeData()->text(), row)) {
        // The rows are rebuilt from the store; the source list must not delete anything.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The base handler is not called, so its tidying up is done here: scrolling stops, the
    // dragging state ends and the drop indicator is painted away.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

// Replaces the base version, which removes the dragged rows from the model after a move. Here the
// rows change only through the actions and setWindows.
void DisplayWindowList::startDrag(Qt::DropActions) {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(payload(index.row()));
    drag->setMimeData(data);
    const QRect r = visualRect(index);
    drag->setPixmap(viewport()->grab(r));
    ++activeDrags;
    // Runs its own event loop until the drag ends, so updates and other events can arrive before
    // the count goes down again.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    --activeDrags;
}

bool DisplayWindowList::dragInProgress() {
    return activeDrags > 0;
}

// For hover that starts in this list: it repaints and reports the change. The early return keeps
// repeated moves over one row from reporting again.
void DisplayWindowList::updateHover(std::optional<int> id) {
    if (m_hoveredID == id)
        return;
    m_hoveredID = id;
    viewport()->update();
    if (m_actions.hover)
        m_actions.hover(id);
}

// For hover that comes from outside: it repaints but does not report, so two views kept in step do
// not call each other in a loop.
void DisplayWindowList::setHoveredID(std::optional<int> id) {
    if (m_hoveredID == id)
        return;
    m_hoveredID = id;
    viewport()->update();
}

// Also marks the pointer as inside, which covers a move that arrives without an enter event before
// it.
void DisplayWindowList::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Entering a row sets it; leaving the list clears it. A late leave of the previous row
    // cannot clear the new one, since there is only the one value.
    m_pointerInside = true;
    if (index.isValid())
        updateHover(m_windows[index.row()].id);
    QListView::mouseMoveEvent(event);
}

void DisplayWindowList::enterEvent(QEnterEvent* event) {
    m_pointerInside = true;
    QListView::enterEvent(event);
}

void DisplayWindowList::leaveEvent(QEvent* event) {
    updateHover(std::nullopt);
    pointerLeft();
    QListView::leaveEvent(event);
}

// A hidden list may get no leave event, so a state held back is released here too.
void DisplayWindowList::hideEvent(QHideEvent* event) {
    pointerLeft();
    QListView::hideEvent(event);
}

// Goes straight to showWindows, so the state is not held back a second time. The exchange empties
// m_heldBack first, and a second call does nothing.
void DisplayWindowList::pointerLeft() {
    m_pointerInside = false;
    if (auto held = std::exchange(m_heldBack, std::nullopt))
        showWindows(std::move(*held));
}

void DisplayWindowList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The button acts on the press, and the event does not reach the base class, so the click
    // neither selects the row nor starts a drag.
    if (index.isValid() && m_actions.remove && event->button() == Qt::LeftButton &&
        removeButtonRect(index.row()).contains(event->position().toPoint())) {
        const LayoutDiagram::Window w = m_windows[index.row()];
        event->accept();
        m_actions.remove(w);
        return;
    }
    QListView::mousePressEvent(event);
}

EmptyListDropZone::EmptyListDropZone(QString displayID, std::function<void(const QList<int>&, int)> moveIn,
                                     QWidget* parent)
    : QWidget(parent), m_displayID(std::move(displayID)), m_moveIn(std::move(moveIn)) {
    setObjectName(QStringLiteral("emptyListDropZone"));
    setAcceptDrops(true);
    setMinimumHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(40);
}

// A payload from this same display is refused, as there is no row here to reorder. Others go in at
// position 0, the only place in an empty list.
bool EmptyListDropZone::receiveDrop(const QString& text) {
    const auto parsed = RowPayload::parse(text);
    if (!parsed || parsed->displayID == m_displayID || !m_moveIn)
        return false;
    scheduleMoveIn(this, m_moveIn, parsed->rows, 0);
    return true;
}

void EmptyListDropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor stroke = m_targeted ? AppStyle::accent(this) : AppStyle::secondary(this);
    if (!m_targeted)
        stroke.setAlphaF(0.5);
    QPen pen(stroke, 1);
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    // Inset by half a pixel so that the one-pixel line is centred on the edge pixels and not cut
    // off by the widget's border.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(AppStyle::font(AppStyle::TextStyle::caption));
    p.setPen(AppStyle::secondary(this));
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap,
               localized("Drag a window here from another display's list"));
}

void EmptyListDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
        m_targeted = true;
        update();
    }
}

void EmptyListDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    m_targeted = false;
    update();
}

void EmptyListDropZone::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well as
    // in dragLeaveEvent.
    m_targeted = false;
    update();
    if (!event->mimeData()->hasText())
        return;
    // Every plain-text drop is taken, whatever it holds.
    receiveDrop(event->mimeData()->text());
    // Reporting a copy instead of a move tells the source of the drag that it has nothing to
    // delete.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace zenspan
