#pragma once

#include "model/UnitRect.h"

#include <QString>

namespace zenspan {

// Coarse, labelled place of a unit rectangle on its display ("left 50%", "top right", ...).
class WindowPosition {
public:
    enum class Kind { fullScreen, left, right, top, bottom, area };
    enum class Vertical { top, middle, bottom };
    enum class Horizontal { left, center, right };

    static WindowPosition fullScreen() { return WindowPosition(Kind::fullScreen, 0); }
    static WindowPosition left(int percent) { return WindowPosition(Kind::left, percent); }
    static WindowPosition right(int percent) { return WindowPosition(Kind::right, percent); }
    static WindowPosition top(int percent) { return WindowPosition(Kind::top, percent); }
    static WindowPosition bottom(int percent) { return WindowPosition(Kind::bottom, percent); }
    static WindowPosition area(Vertical v, Horizontal h);

    // Classifies a unit rectangle by the edges it touches, else by its centre.
    explicit WindowPosition(const UnitRect& unitRect);

    Kind kind() const { return m_kind; }
    // The percent (1…100) of left/right/top/bottom; 0 for the other kinds.
    int percent() const { return m_percent; }
    // Row and column of an area; top/left for the other kinds.
    Vertical vertical() const { return m_vertical; }
    Horizontal horizontal() const { return m_horizontal; }

    // Localized text: "left 50%", "full screen", "top right", "center", ...
    QString label() const;

    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;

private:
    WindowPosition(Kind kind, int percent) : m_kind(kind), m_percent(percent) {}

    Kind m_kind = Kind::fullScreen;
    int m_percent = 0;
    Vertical m_vertical = Vertical::top;
    Horizontal m_horizontal = Horizontal::left;
};

size_t qHash(const WindowPosition& p, size_t seed = 0) noexcept;

} // namespace zenspan
