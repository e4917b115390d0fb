/*
 * Lays a see-through child widget over a target and paints a focus ring in it. showFocusRing
 * creates the child, which starts hidden; its event filter on the target then fits, shows or
 * hides, and raises it when the focus, the size or the children change. The target is the ring's
 * parent and so deletes it.
 */
#include "widgets/FocusRing.h"

#include "widgets/AppStyle.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace zenspan {

namespace {

class Ring final : public QWidget {
public:
    explicit Ring(QWidget* target) : QWidget(target), m_target(target) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Resize:
            // A child added later is stacked above the ring, so the ring has to be raised again.
            case QEvent::ChildAdded:
                setGeometry(m_target->rect());
                setVisible(m_target->hasFocus());
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Painting is clipped to the widget, so the one-pixel inset leaves room for the stroke at
        // the edge.
        AppStyle::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), palette(), 6, 2);
    }

private:
    QWidget* m_target;
};

} // namespace

void showFocusRing(QWidget* target) {
    if (target)
        new Ring(target);
}

} // namespace zenspan
