#include "screens/ColorSwatch.h"

#include "widgets/AppStyle.h"

#include <QPainter>

namespace zenspan {

ColorSwatch::ColorSwatch(WorkspaceColor option, bool isSelected, std::function<void()> select, QWidget* parent)
    : QAbstractButton(parent), m_option(option), m_select(std::move(select)) {
    setObjectName(QStringLiteral("colorSwatch"));
    setProperty("colorRaw", option.rawValue());
    setCheckable(true);
    setChecked(isSelected);
    setFixedSize(cellSize, cellSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(option.label());
    setToolTip(option.label());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_select)
            m_select();
    });
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_option.color(palette());
    const double pad = (cellSize - circleSize) / 2.0;
    const QRectF circle(pad, pad, circleSize, circleSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        // The keyboard focus: a rounded square around the cell, apart from the round selection ring.
        AppStyle::paintFocusRing(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), palette(), 5);
    }
    if (!isChecked())
        return;
    // Rings are stroked inside their shape's edge: the pen's centre line sits 1 point in.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Window), 2));
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(color, 2));
    painter.drawEllipse(QRectF(1, 1, cellSize - 2, cellSize - 2));
}

} // namespace zenspan
