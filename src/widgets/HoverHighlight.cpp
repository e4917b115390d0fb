/*
 * Paints a translucent rounded fill behind a row, as strong as the hover progress it inherits from
 * HoverTracker. apply attaches a highlighter as a child of the row, or finds the one already there
 * by its object name and only changes its radius. The tracker calls paintWidget before the row
 * paints.
 */
#include "widgets/HoverHighlight.h"

#include "widgets/HoverTracker.h"

#include <QPainter>
#include <QPainterPath>

namespace zenspan {

namespace {

class HoverHighlighter final : public HoverTracker {
public:
    HoverHighlighter(QWidget* row, qreal cornerRadius)
        : HoverTracker(row, QStringLiteral("hoverHighlight")), m_cornerRadius(cornerRadius) {}

    void setCornerRadius(qreal radius) { m_cornerRadius = radius; }

protected:
    // Drawn before the row's own painting and its children, so it lies behind them.
    bool paintWidget() override {
        QWidget* row = widget();
        if (progress() > 0) {
            QPainter painter(row);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = row->palette().color(QPalette::WindowText);
            // Replaces the palette colour's own alpha: at progress 0.5 it is 0.05 × 0.5 = 0.025.
            fill.setAlphaF(HoverHighlight::fillOpacity(true) * progress());
            QPainterPath path;
            path.addRoundedRect(QRectF(row->rect()), m_cornerRadius, m_cornerRadius);
            painter.fillPath(path, fill);
        }
        // False lets the row paint itself over the fill; the painter above has ended by then,
        // since a widget takes only one active painter at a time.
        return false;
    }

private:
    qreal m_cornerRadius;
};

HoverHighlighter* highlighterOf(const QWidget* row) {
    return HoverTracker::find<HoverHighlighter>(row, QStringLiteral("hoverHighlight"));
}

} // namespace

void HoverHighlight::apply(QWidget* row, qreal cornerRadius) {
    if (!row)
        return;
    if (auto* existing = highlighterOf(row)) {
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
