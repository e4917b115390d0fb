#pragma once

#include "model/DisplayInfo.h"
#include "model/DisplayRef.h"
#include "model/UnitRect.h"

#include <QList>
#include <QRectF>
#include <optional>

namespace zenspan {

// Which connected display stands for a saved display, and how sure that is; plus the two
// conversions between saved unit frames and screen space.
class DisplayResolution {
public:
    // In this order: the UUID agrees; name and/or size agree; nothing agrees (main or first
    // display stands in).
    enum class Kind { exact, matched, fallback };

    DisplayResolution(Kind kind, DisplayInfo display) : m_kind(kind), m_display(std::move(display)) {}

    Kind kind() const { return m_kind; }
    // The chosen display, whatever the kind.
    const DisplayInfo& display() const { return m_display; }
    // exact or matched: the saved display (or one of its kind) is connected.
    bool isFound() const { return m_kind != Kind::fallback; }

    friend bool operator==(const DisplayResolution&, const DisplayResolution&) = default;

    // The display that stands for `ref` among `displays` (listed main display first). Absent
    // only when the list is empty.
    static std::optional<DisplayResolution> resolve(const DisplayRef& ref,
                                                    const QList<DisplayInfo>& displays);

    // The screen rectangle of `unit` in `visibleFrame`, in whole points (halves away from
    // zero), no larger than the visible frame and pushed inside it. Absent when a number is not
    // finite: such a window cannot be placed.
    // A `matched` result for `ref` whose display is, by its UUID, the display of another of
    // `saved` (the references of one workspace's windows): that display is connected as
    // itself, so it does not stand in for `ref` as the same kind of display. Callers that ask
    // whether a workspace's saved display is connected treat such a result as a fallback.
    static bool standsInForAnother(const DisplayRef& ref, const DisplayResolution& resolution,
                                   const QList<DisplayRef>& saved);

    static std::optional<QRectF> absoluteFrame(const UnitRect& unit, const QRectF& visibleFrame);

    // The display a window with screen frame `rect` lies on: largest overlap with a display's
    // whole frame, else the display nearest to the rectangle's centre; earliest wins ties.
    // Absent only when the list is empty.
    static std::optional<DisplayInfo> bestDisplay(const QRectF& rect,
                                                  const QList<DisplayInfo>& displays);

    // Nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
    static double snap(double v);

private:
    Kind m_kind;
    DisplayInfo m_display;
};

size_t qHash(const DisplayResolution& r, size_t seed = 0) noexcept;

} // namespace zenspan
