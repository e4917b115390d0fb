#include "widgets/WrappedLabel.h"

#include <QEvent>

namespace zenspan {

namespace {

// The widths remembered: a few layouts' worth.
constexpr qsizetype kRemembered = 8;

} // namespace

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

WrappedLabel::Look WrappedLabel::look() const {
    return Look{text(),    font(),         contentsMargins(), margin(),        indent(), frameWidth(),
                minimumWidth(), alignment(), textFormat(),      layoutDirection(), wordWrap()};
}

int WrappedLabel::heightForWidth(int width) const {
    Look now = look();
    if (!(now == m_look)) {
        m_look = std::move(now);
        m_heights.clear();
    }
    for (const auto& [known, height] : std::as_const(m_heights)) {
        if (known == width)
            return height;
    }
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == kRemembered)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    // A new style, screen or palette may measure the same text otherwise.
    m_heights.clear();
    QLabel::changeEvent(event);
}

} // namespace zenspan
