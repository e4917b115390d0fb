/*
 * Decides which connected display stands for a display that was saved earlier, and converts
 * between saved fractions and screen rectangles. resolve() answers for one reference by trying
 * UUID, then name and size, then either one alone, then the main or first display. resolveAll()
 * runs the same steps for many references at once and hands out each connected display at most
 * once outside the fallback. Both lean on isSameDisplay() and knownApart(), and neither keeps
 * state between calls. The geometry half, absoluteFrame() and bestDisplay(), works only on the
 * rectangles it is given.
 */
#include "model/DisplayResolution.h"

#include "support/TextRules.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace zenspan {

namespace {

// Checks the four stored numbers only. An edge computed from them, such as x plus width, can still
// overflow.
bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

} // namespace

// Membership goes through isSameDisplay(), so a display seen under another UUID still counts when
// its name and size agree.
bool knownApart(const DisplayRef& saved, const DisplayInfo& display) {
    return std::any_of(display.seenWith.begin(), display.seenWith.end(),
                       [&](const DisplayRef& other) { return isSameDisplay(saved, other); });
}

double DisplayResolution::snap(double v)
{
    // std::round rounds halves away from zero and stays a double, so no value can overflow an
    // integer conversion.
    return std::round(v);
}

std::optional<DisplayResolution> DisplayResolution::resolve(const DisplayRef& ref,
                                                            const QList<DisplayInfo>& displays)
{
    if (displays.isEmpty())
        return std::nullopt;

    // Returns a pointer into `displays`, valid only while that list is unchanged. List order
    // breaks ties, since the first qualifying display wins.
    const auto first = [&](auto&& qualifies) -> const DisplayInfo* {
        for (const DisplayInfo& d : displays) {
            if (qualifies(d))
                return &d;
        }
        return nullptr;
    };
    // A display seen connected together with the saved one is another display.
    const auto sameSize = [&](const DisplayInfo& d) {
        return d.ref.width == ref.width && d.ref.height == ref.height && !knownApart(ref, d);
    };
    const auto sameName = [&](const DisplayInfo& d) { return d.ref.name == ref.name && !knownApart(ref, d); };

    // The guard matters: two absent UUIDs compare equal as optionals, so without it a reference
    // with no UUID would match a display with no UUID as exact.
    if (ref.uuid) {
        if (const auto* d = first([&](const DisplayInfo& d) { return d.ref.uuid == ref.uuid; }))
            return DisplayResolution(Kind::exact, *d);
    }
    // Both properties together come before either alone, so of two displays with the same name the
    // one with the saved size is preferred, wherever it stands in the list.
    if (const auto* d = first([&](const DisplayInfo& d) { return sameName(d) && sameSize(d); }))
        return DisplayResolution(Kind::matched, *d);
    if (const auto* d = first(sameName))
        return DisplayResolution(Kind::matched, *d);
    if (const auto* d = first(sameSize))
        return DisplayResolution(Kind::matched, *d);
    // knownApart() is not asked here: a fallback makes no claim to be the saved display.
    if (const auto* d = first([](const DisplayInfo& d) { return d.isMain; }))
        return DisplayResolution(Kind::fallback, *d);
    return DisplayResolution(Kind::fallback, displays.first());
}

std::optional<QRectF> DisplayResolution::absoluteFrame(const UnitRect& unit,
                                                       const QRectF& visibleFrame)
{
    if (!unit.isFinite() || !isFinite(visibleFrame))
        return std::nullopt;
    const double W = visibleFrame.width();
    const double H = visibleFrame.height();
    const double minX = visibleFrame.left();
    const double minY = visibleFrame.top();
    const double maxX = minX + W;
    const double maxY = minY + H;

    // The size is rounded first, then capped. With W = 1001 a width of 0.5 gives 500.5, which
    // becomes 501. The cap matters when W is not whole: 1.0 of 1000.6 rounds to 1001 and is cut
    // back to 1000.6.
    const double w = std::min(snap(unit.width * W), W);
    const double h = std::min(snap(unit.height * H), H);
    // The lower bound is applied first, then the upper one. With minX = 100, W = 1000, unit.x =
    // 0.8 and w = 400, x starts at 900 and is pulled back to 1100 - 400 = 700. Because w is at
    // most W, the second step does not push the window past the left edge.
    double x = std::max(minX, minX + snap(unit.x * W));
    double y = std::max(minY, minY + snap(unit.y * H));
    if (x > maxX - w)
        x = maxX - w;
    if (y > maxY - h)
        y = maxY - h;

    const QRectF result(x, y, w, h);
    // Huge but finite fractions can still overflow to infinity on the way.
    if (!isFinite(result))
        return std::nullopt;
    return result;
}

std::optional<DisplayInfo> DisplayResolution::bestDisplay(const QRectF& rect,
                                                          const QList<DisplayInfo>& displays)
{
    if (displays.isEmpty())
        return std::nullopt;
    // Normalizing turns negative widths and heights into positive ones, so that left is not beyond
    // right in the overlap arithmetic below.
    const QRectF r = rect.normalized();

    const DisplayInfo* best = nullptr;
    double bestOverlap = 0;
    for (const DisplayInfo& d : displays) {
        const QRectF f = d.frame.normalized();
        const double w = std::min(r.right(), f.right()) - std::max(r.left(), f.left());
        const double h = std::min(r.bottom(), f.bottom()) - std::max(r.top(), f.top());
        const double overlap = (w > 0 && h > 0) ? w * h : 0;
        // The strict comparison keeps the earlier display when two overlaps are equal.
        if (!best || overlap > bestOverlap) {
            best = &d;
            bestOverlap = overlap;
        }
    }
    // Rectangles that merely touch have an overlap of 0 and go on to the distance search.
    if (bestOverlap > 0)
        return *best;

    const QPointF c = r.center();
    best = nullptr;
    double bestDistance = 0;
    for (const DisplayInfo& d : displays) {
        const QRectF f = d.frame.normalized();
        // Distance from the centre to the frame along one axis, 0 when the centre lies within its
        // span. For a frame from 0 to 1000 and a centre at 1200 this is max(0, -1200, 200) = 200.
        const double dx = std::max({0.0, f.left() - c.x(), c.x() - f.right()});
        const double dy = std::max({0.0, f.top() - c.y(), c.y() - f.bottom()});
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (!best || distance < bestDistance) {
            best = &d;
            bestDistance = distance;
        }
    }
    return *best;
}

size_t qHash(const DisplayResolution& r, size_t seed) noexcept
{
    // Hashes the same two values that equality compares, so equal resolutions get equal hashes.
    return qHashMulti(seed, int(r.kind()), r.display());
}

bool isSameDisplay(const DisplayRef& a, const DisplayRef& b) {
    // Different UUIDs do not settle the matter; the names and sizes below can still make the two
    // the same display.
    if (a.uuid && b.uuid && *a.uuid == *b.uuid)
        return true;
    return a.width == b.width && a.height == b.height && text::canonical(a.name) == text::canonical(b.name);
}

QList<std::optional<DisplayResolution>> DisplayResolution::resolveAll(const QList<DisplayRef>& refs,
                                                                      const QList<DisplayInfo>& displays) {
    // The entries start out absent, so the early return below already has one absent result per
    // reference.
    QList<std::optional<DisplayResolution>> results(refs.size());
    if (displays.isEmpty())
        return results;

    // Equal references are compared once: a workspace of thousands of windows names a few
    // displays. `distinct` holds each value once, in the order it first occurs.
    QList<DisplayRef> distinct;
    // Maps each reference to its index in `distinct`. For references A, B, A, `distinct` is A, B
    // and this list is 0, 1, 0.
    QList<qsizetype> valueOf(refs.size());
    {
        QHash<DisplayRef, qsizetype> seen;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            auto it = seen.constFind(refs[i]);
            if (it == seen.constEnd()) {
                // The size before the append is the index the new value is about to get, so the
                // insert has to come first.
                it = seen.insert(refs[i], distinct.size());
                distinct.append(refs[i]);
            }
            valueOf[i] = *it;
        }
    }
    // The distinct saved displays, in the order they first occur, with the values of each.
    QList<QList<qsizetype>> groups;
    QList<qsizetype> groupOf(distinct.size());
    for (qsizetype v = 0; v < distinct.size(); ++v) {
        // A value is compared with the first member of each group only, so the order of first
        // occurrence decides which group it joins.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const QList<qsizetype>& g) {
            return isSameDisplay(distinct[g.first()], distinct[v]);
        });
        if (group == groups.end()) {
            groups.append(QList<qsizetype>{v});
            // Appending may move the list's storage and invalidate iterators, so the iterator is
            // taken anew before the index is computed from it.
            group = groups.end() - 1;
        } else {
            group->append(v);
        }
        groupOf[v] = group - groups.begin();
    }

    // The steps of resolve(), each over every saved display still without a display. A saved
    // display qualifies through any of its references.
    using Qualifies = std::function<bool(const DisplayRef& ref, const DisplayInfo& display)>;
    // A display seen connected together with the saved one is another display.
    const auto sameSize = [](const DisplayRef& ref, const DisplayInfo& d) {
        return d.ref.width == ref.width && d.ref.height == ref.height && !knownApart(ref, d);
    };
    const auto sameName = [](const DisplayRef& ref, const DisplayInfo& d) {
        return d.ref.name == ref.name && !knownApart(ref, d);
    };
    // The order of the steps is the order of certainty. If one saved display matches a connected
    // one by size and a later one matches it by UUID, the later one gets it, because the UUID step
    // finishes for all groups first.
    const std::pair<Kind, Qualifies> steps[] = {
        {Kind::exact, [](const DisplayRef& ref, const DisplayInfo& d) { return ref.uuid && d.ref.uuid == ref.uuid; }},
        {Kind::matched, [&](const DisplayRef& ref, const DisplayInfo& d) { return sameName(ref, d) && sameSize(ref, d); }},
        {Kind::matched, sameName},
        {Kind::matched, sameSize},
    };
    QList<bool> taken(displays.size(), false);
    QList<std::optional<DisplayResolution>> ofGroup(groups.size());
    for (const auto& [kind, qualifies] : steps) {
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (ofGroup[g])
                continue;
            // The loop ends as soon as the group has a display, so a group takes no more than one.
            for (qsizetype d = 0; d < displays.size() && !ofGroup[g]; ++d) {
                if (taken[d])
                    continue;
                const bool agrees = std::any_of(groups[g].begin(), groups[g].end(),
                                                [&](qsizetype v) { return qualifies(distinct[v], displays[d]); });
                if (agrees) {
                    ofGroup[g] = DisplayResolution(kind, displays[d]);
                    taken[d] = true;
                }
            }
        }
    }
    // The fallback ignores `taken`: several groups may share it, and it may be a display that
    // another group already holds.
    const auto main = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo& d) { return d.isMain; });
    const DisplayResolution fallback(Kind::fallback, main != displays.end() ? *main : displays.first());
    for (qsizetype i = 0; i < refs.size(); ++i) {
        // Goes from reference to distinct value to group, which gives equal references the same
        // result.
        const qsizetype g = groupOf[valueOf[i]];
        results[i] = ofGroup[g] ? *ofGroup[g] : fallback;
    }
    return results;
}

} // namespace zenspan
