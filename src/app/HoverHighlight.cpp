/*
 * Fades a rounded, translucent fill in and out behind a widget as the pointer enters and leaves
 * it. A helper object, child of the row, filters the row's events: enter and leave start an
 * animation, each step of it asks for a repaint, and the paint event draws the fill at the current
 * progress before the row paints itself. The helper is found again by its object name, which keeps
 * it to one per row.
 */
#include "app/HoverHighlight.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace zenspan {

namespace {

class HoverHighlighter final : public QObject {
public:
    HoverHighlighter(QWidget* row, qreal cornerRadius) : QObject(row), m_row(row), m_cornerRadius(cornerRadius) {
        setObjectName(QStringLiteral("hoverHighlight"));
        m_animation.setDuration(120);
        m_animation.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toReal();
            if (m_row)
                m_row->update();
        });
        row->setAttribute(Qt::WA_Hover);
        row->installEventFilter(this);
        // The pointer may already be inside the row, in which case no enter event would come to
        // start the fade.
        if (row->underMouse())
            setHovered(true);
    }

    bool hovered() const { return m_hovered; }
    void setCornerRadius(qreal radius) { m_cornerRadius = radius; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_row)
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
            // Drawn before the row's own painting and its children, so it lies behind them.
            if (m_progress > 0) {
                QPainter painter(m_row);
                painter.setRenderHint(QPainter::Antialiasing);
                QColor fill = m_row->palette().color(QPalette::WindowText);
                fill.setAlphaF(HoverHighlight::fillOpacity(true) * m_progress);
                QPainterPath path;
                path.addRoundedRect(QRectF(m_row->rect()), m_cornerRadius, m_cornerRadius);
                painter.fillPath(path, fill);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Enter and HoverEnter can both report one crossing, so a repeated state is ignored instead of
    // restarting the fade. A turn halfway starts from the progress reached: leaving at 0.4 runs
    // from 0.4 to 0, with no jump to 1.
    void setHovered(bool hovered) {
        if (m_hovered == hovered)
            return;
        m_hovered = hovered;
        m_animation.stop();
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(hovered ? 1.0 : 0.0);
        m_animation.start();
    }

    QPointer<QWidget> m_row;
    qreal m_cornerRadius;
    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

HoverHighlighter* highlighterOf(const QWidget* row) {
    return row ? row->findChild<HoverHighlighter*>(QStringLiteral("hoverHighlight"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

} // namespace

void HoverHighlight::apply(QWidget* row, qreal cornerRadius) {
    if (!row)
        return;
    if (auto* existing = highlighterOf(row)) {
        // A second call only changes the radius, which the next paint picks up.
        existing->setCornerRadius(cornerRadius);
        return;
    }
    new HoverHighlighter(row, cornerRadius);
}

bool HoverHighlight::isHovered(const QWidget* row) {
    auto* highlighter = highlighterOf(row);
    return highlighter && highlighter->hovered();
}

} // namespace zenspan
