#include "widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace zenspan {

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : OneLineLabel(parent) { setText(text); }

ElidedLabel::ElidedLabel(QWidget* parent) : OneLineLabel(parent) {}

namespace {

// Whether the text is one line whose measured bounds are at least as wide as its advance: no
// line breaks, tabs or elision marks inside, no spaces at the end (a line's bounds leave out
// its trailing spaces).
bool boundsCoverAdvance(const QString& text) {
    if (text.isEmpty() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

QString ElidedLabel::shownText() const {
    const int width = contentsRect().width();
    const QString whole = text();
    const QFont& current = font();
    if (m_shown && m_shown->width == width && m_shown->text == whole && m_shown->font == current)
        return m_shown->shown;
    // A text that fits is shown whole: known from the size already measured, without laying
    // the text out once more.
    const std::optional<QSize> size = textSize();
    const QString shown = size && size->width() <= width && boundsCoverAdvance(whole)
                              ? whole
                              : fontMetrics().elidedText(whole, Qt::ElideRight, width);
    m_shown = Shown{whole, current, width, shown};
    return shown;
}

std::optional<QSize> OneLineLabel::textSize() const {
    // Margins, indents, frames and an empty text take the label's own way.
    if (margin() != 0 || indent() >= 0 || frameWidth() != 0 || wordWrap() || textFormat() != Qt::PlainText
        || text().isEmpty())
        return std::nullopt;
    ensurePolished();
    const QString shown = text();
    const QFont& current = font();
    if (!m_hint || m_hint->text != shown || m_hint->font != current) {
        const QRect bounds = fontMetrics().boundingRect(0, 0, 2000, 2000, int(alignment()) | Qt::TextExpandTabs, shown);
        m_hint = Hint{shown, current, bounds.size()};
    }
    return m_hint->size;
}

QSize OneLineLabel::sizeHint() const {
    const std::optional<QSize> size = textSize();
    if (!size)
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    return (*size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
        .expandedTo(minimumSize());
}

QSize OneLineLabel::minimumSizeHint() const {
    // One line is as wide at its narrowest as at its widest.
    return textSize() ? sizeHint() : QLabel::minimumSizeHint();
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
