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
    // In this order: the UUID agrees; name and/or size agree (a display known apart from the
    // saved one never agrees by name or size); nothing agrees (main or first display stands in).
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

    // The displays that stand for the saved displays of one workspace (`refs`, one per saved
    // window), resolved together and one to one: one result per reference, in the same order.
    // References of the same display (isSameDisplay) share one result. Each step of resolve()
    // runs over all saved displays before the next step, in the order they first occur, and a
    // connected display that one saved display got is not given to another: so a display found
    // exactly for one saved display never stands in for a second one of its size, which then
    // resolves as a fallback (missing). For a single reference this is resolve(). Every result
    // is absent when `displays` is empty.
    static QList<std::optional<DisplayResolution>> resolveAll(const QList<DisplayRef>& refs,
                                                              const QList<DisplayInfo>& displays);

    // The screen rectangle of `unit` in `visibleFrame`, in whole points (halves away from
    // zero), no larger than the visible frame and pushed inside it. Absent when a number is not
    // finite: such a window cannot be placed.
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

// Two saved displays are the same display when both UUIDs are present and equal, or when their
// names, widths and heights are all equal (a display that came back under a new UUID).
bool isSameDisplay(const DisplayRef& a, const DisplayRef& b);

// The connected `display` was seen connected at the same time as the `saved` display (its
// seenWith holds it): it is another display and never stands in for it by name or size. A
// window saved there and shown here would be recorded under the wrong display.
bool knownApart(const DisplayRef& saved, const DisplayInfo& display);

} // namespace zenspan
