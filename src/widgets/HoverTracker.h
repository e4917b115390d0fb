#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace zenspan {

// Follows the pointer over one widget and eases a hover progress from 0 (resting) to 1 (under
// the pointer) and back over 0.12 s, repainting the widget on every step. A child of the widget,
// so it goes with it; the widget's hover styles derive from it and paint in paintWidget.
class HoverTracker : public QObject {
public:
    // Starts tracking `widget` (hovered at once when the pointer is already over it). `name` is
    // the tracker's object name, by which find recognises it among the widget's children.
    HoverTracker(QWidget* widget, const QString& name);

    bool hovered() const { return m_hovered; }
    // 0 at rest, 1 under the pointer, in between while the hover eases in or out.
    qreal progress() const { return m_progress; }

    // The tracker named `name` that `widget` carries, or null.
    template <typename Tracker>
    static Tracker* find(const QWidget* widget, const QString& name) {
        return widget ? widget->findChild<Tracker*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }

protected:
    // Null once the widget is gone.
    QWidget* widget() const { return m_widget; }
    // Called on each paint event of the widget (widget() is set then), before the widget paints
    // itself; returns whether it painted the widget whole (the widget's own painting is skipped).
    virtual bool paintWidget() { return false; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Readies an antialiased `painter` on the widget to draw at `opacity`, grown or shrunk by
    // `scale` about the widget's centre.
    void fadeAndScale(QPainter& painter, qreal opacity, qreal scale) const;

private:
    void setHovered(bool hovered);

    QPointer<QWidget> m_widget;
    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

} // namespace zenspan
