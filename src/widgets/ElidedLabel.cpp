#include "widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace zenspan {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    // Margins, indents, frames and an empty text take the label's own way.
    if (margin() != 0 || indent() >= 0 || frameWidth() != 0 || wordWrap() || textFormat() != Qt::PlainText
        || text().isEmpty())
        return QLabel::sizeHint();
    ensurePolished();
    const QString shown = text();
    const QFont& current = font();
    if (!m_hint || m_hint->text != shown || m_hint->font != current) {
        const QRect bounds = fontMetrics().boundingRect(0, 0, 2000, 2000, int(alignment()) | Qt::TextExpandTabs, shown);
        m_hint = Hint{shown, current, bounds.size()};
    }
    const QMargins margins = contentsMargins();
    return (m_hint->size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
        .expandedTo(minimumSize());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, text().isEmpty() ? QLabel::minimumSizeHint().height() : sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace zenspan
