/*
 * Lays a heading and the caller's widgets out in one column and paints the rounded, bordered card
 * behind them. The title is the layout's first item, so widgets passed to addContent() land below
 * it.
 */
#include "widgets/CardView.h"

#include "widgets/AppStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zenspan {

CardView::CardView(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cardView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(10);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(AppStyle::font(AppStyle::TextStyle::headline, QFont::DemiBold));
    m_layout->addWidget(m_title);
}

QString CardView::title() const { return m_title->text(); }

void CardView::addContent(QWidget* widget) { m_layout->addWidget(widget); }

void CardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px border inside the widget: at width 100 the line runs
    // from 0.5 to 99.5 and covers whole pixels.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(AppStyle::separator(this), 1));
    painter.drawPath(path);
}

} // namespace zenspan
