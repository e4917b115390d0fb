#pragma once

#include <QWidget>

namespace zenspan {

// Lays a faint rounded background (the foreground colour at 5 % opacity) behind a row while
// the pointer is over it. It ignores the row's enabled state on purpose: a row of disabled
// controls still highlights.
class HoverHighlight {
public:
    HoverHighlight() = delete;

    static qreal fillOpacity(bool hovered) { return hovered ? 0.05 : 0.0; }
    // Gives `row` the highlight with rounded corners of `cornerRadius`.
    static void apply(QWidget* row, qreal cornerRadius);
    static bool isHovered(const QWidget* row);
};

} // namespace zenspan
