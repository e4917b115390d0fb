#pragma once

#include <QRectF>

#include <cmath>

namespace zenspan::testkit {

// Whether a window's frame is where it was saved: every edge within 2 pixels.
inline bool sameFrame(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 2
           && std::abs(a.height() - b.height()) <= 2;
}

// The same for a terminal: its position within 2 pixels, its size within one character cell,
// since some window managers (Xfwm) round a terminal's size to whole cells by its size hints.
inline bool sameTerminalFrame(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) < 12
           && std::abs(a.height() - b.height()) < 20;
}

} // namespace zenspan::testkit
