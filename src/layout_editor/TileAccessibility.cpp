/*
 * Gives each window tile of a ScreenArea an accessible element, although no tile has a QObject of
 * its own. The factory wraps a ScreenArea in a ScreenAreaElement, which creates its TileElement
 * children on demand and remembers them by window id. A TileElement keeps only the area and that
 * id and looks the window up again for each query, so it follows changes to the display and
 * becomes invalid once its window is gone. Actions are passed on to the area.
 */
#include "layout_editor/TileAccessibility.h"

#include "layout_editor/DisplayFigure.h"
#include "layout_editor/WindowTile.h"
#include "support/Localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace zenspan {

namespace {

class TileElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TileElement(ScreenArea* area, int id) : m_area(area), m_id(id) {}

    // Null when the area has been destroyed or no window has the id, so callers check before use.
    // The pointer leads into a list and must not be kept across anything that can change it.
    const LayoutDiagram::Window* tile() const {
        if (!m_area)
            return nullptr;
        for (const auto& w : m_area->display().windows)
            if (w.id == m_id)
                return &w;
        return nullptr;
    }

    bool isValid() const override { return tile() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_area ? m_area->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_area.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const auto* w = tile();
        if (!w)
            return {};
        if (t == QAccessible::Name)
            return WindowTile::accessibleLabel(*w);
        if (t == QAccessible::Description)
            return WindowTile::helpText(*w);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* w = tile();
        if (!w)
            return {};
        const QRect local = m_area->tileRect(*w).toAlignedRect();
        // The tile's rectangle is in the area's coordinates, rounded outwards to whole pixels so
        // that it covers the entire tile. Only its corner needs mapping to the screen.
        return QRect(m_area->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = m_area && m_area->isEditable();
        s.focused = m_area && m_area->focusedID() == m_id;
        return s;
    }
    // Qt finds the actions through this cast; without it the element would offer none.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), removeActionName()}; }
    void doAction(const QString& name) override {
        const auto* w = tile();
        if (!w)
            return;
        // The handlers may change the window list, which would leave the looked-up pointer
        // dangling, so they get a copy.
        const LayoutDiagram::Window copy = *w;
        if (name == pressAction())
            m_area->accessibleRaise(copy);
        else if (name == removeActionName())
            m_area->accessibleRemove(copy);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    static QString removeActionName() { return localized("Remove from the layout"); }

private:
    QPointer<ScreenArea> m_area;
    int m_id;
};

class ScreenAreaElement final : public QAccessibleWidget {
public:
    explicit ScreenAreaElement(ScreenArea* area) : QAccessibleWidget(area, QAccessible::Grouping) {}
    // Registered tile elements belong to Qt's accessibility cache, not to this object, so they are
    // deleted by id here; otherwise they would outlive their parent.
    ~ScreenAreaElement() override {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    ScreenArea* area() const { return static_cast<ScreenArea*>(widget()); }

    int childCount() const override { return int(area()->display().windows.size()); }
    // The same window id gives the same element even when its index changes, and indexOfChild
    // relies on that because it compares pointers. An index out of range gives null.
    QAccessibleInterface* child(int index) const override {
        const auto& windows = area()->display().windows;
        if (index < 0 || index >= windows.size())
            return nullptr;
        const int id = windows[index].id;
        auto it = m_children.constFind(id);
        if (it != m_children.constEnd()) {
            // Qt may have deleted the element meanwhile; its id then finds nothing, and a new
            // element replaces the entry below.
            if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*it))
                return existing;
        }
        auto* element = new TileElement(area(), id);
        m_children.insert(id, QAccessible::registerAccessibleInterface(element));
        return element;
    }
    // Goes through child(), so elements not asked for before are created during the search.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return area()->display().name;
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* focusChild() const override {
        const auto id = area()->focusedID();
        const auto& windows = area()->display().windows;
        // Without a focused id the loop does not run, and the widget's own answer is used.
        for (int i = 0; id && i < windows.size(); ++i) {
            if (windows[i].id == *id)
                return child(i);
        }
        return QAccessibleWidget::focusChild();
    }

private:
    // Registered element ids by window id, mutable because the const child() fills it. An entry
    // stays after its window leaves the display.
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // The name must be the fully qualified one from the meta object, since the cast below relies
    // on it.
    if (className == QLatin1String("zenspan::ScreenArea") && object && object->isWidgetType())
        return new ScreenAreaElement(static_cast<ScreenArea*>(object));
    return nullptr;
}

} // namespace

void installTileAccessibility() {
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace zenspan
