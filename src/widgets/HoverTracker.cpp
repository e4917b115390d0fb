/*
 * Turns a widget's enter, leave and paint events into an eased hover progress and calls to
 * paintWidget. eventFilter passes pointer events to setHovered, which starts the animation; each
 * step stores m_progress and requests a repaint, and the resulting paint event comes back through
 * the filter to the subclass.
 */
#include "widgets/HoverTracker.h"

#include <QEvent>
#include <QPainter>

namespace zenspan {

HoverTracker::HoverTracker(QWidget* widget, const QString& name) : QObject(widget), m_widget(widget) {
    setObjectName(name);
    m_animation.setDuration(120);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        if (m_widget)
            m_widget->update();
    });
    // Makes Qt send the HoverEnter and HoverLeave events that the filter listens for.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
    if (widget->underMouse())
        setHovered(true);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    case QEvent::Paint:
        // A true result stops the paint event here, so the widget does not draw itself.
        return paintWidget();
    default:
        break;
    }
    return false;
}

void HoverTracker::setHovered(bool hovered) {
    // Enter and HoverEnter can both arrive for one crossing; the second must not restart the
    // animation.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_animation.stop();
    // Starting from the present progress avoids a jump: leaving at 0.4 eases from 0.4 to 0.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(hovered ? 1.0 : 0.0);
    m_animation.start();
}

void HoverTracker::fadeAndScale(QPainter& painter, qreal opacity, qreal scale) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    if (!m_widget)
        return;
    // Taken as QRectF because QRect's centre is in whole pixels: a width of 23 gives 11.5 here,
    // not 11. Moving this point to the origin, scaling and moving back keeps it in place.
    const QPointF centre = QRectF(m_widget->rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

} // namespace zenspan
