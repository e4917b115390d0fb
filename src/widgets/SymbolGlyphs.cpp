/*
 * Draws each symbol in code as an area to be filled, on a grid of about 24 by 24 units with y
 * pointing down and the middle at (12, 12). Small helpers make shapes and turn lines into
 * outlines, and the builders in the table join them with unite() or cut holes with subtracted().
 * The order of these steps matters: a gap is cut from the back part before the front part is
 * added. The builders share no mutable state, and each call draws its path anew.
 */
#include "widgets/SymbolGlyphs.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtMath>
#include <cmath>
#include <initializer_list>

namespace zenspan {

namespace {

// Turns a centre line into the area a pen would cover, so that it can be filled, joined and cut
// like a solid shape. Half the width falls on each side: a frame starting at x = 2.5 reaches out
// to 1.55. simplified() merges the overlaps within the outline.
QPainterPath stroke(const QPainterPath& path, qreal width = 1.9,
                    Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

// Gives the bare line, without thickness. `closed` matters when it is stroked: a closed corner
// gets a round join, while an open line gets caps at its two ends.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// The round caps add half the width at each end, so a line from y = 16.5 to 19.5 covers 15.55 to
// 20.45.
QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = 1.9) {
    return stroke(polyline({{x1, y1}, {x2, y2}}), width);
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// `r` is the middle of the band: radius 10 with the default width covers 9.05 to 10.95.
QPainterPath ring(qreal cx, qreal cy, qreal r, qreal width = 1.9) {
    return stroke(circle(cx, cy, r), width);
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath arc(qreal cx, qreal cy, qreal r, qreal startDegrees, qreal sweepDegrees) {
    QPainterPath path;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Without this move, arcTo() would first draw a straight line from the path's current position
    // to the start of the arc. Angles start at three o'clock and grow counter-clockwise.
    path.arcMoveTo(box, startDegrees);
    path.arcTo(box, startDegrees, sweepDegrees);
    return path;
}

// A true union: where parts overlap they become one area, while subpaths merely added to an
// odd-even path would cancel out there.
QPainterPath unite(std::initializer_list<QPainterPath> parts) {
    QPainterPath result;
    result.setFillRule(Qt::WindingFill);
    for (const QPainterPath& part : parts)
        result = result.united(part);
    return result;
}

// An arrowhead whose tip is at `tip`, pointing along `direction` (degrees, Qt's counter-clockwise
// angles with y down as drawn).
QPainterPath arrowhead(QPointF tip, qreal directionDegrees, qreal size = 4.2) {
    const qreal a = qDegreesToRadians(directionDegrees);
    // y grows downwards, hence the sign of the sine. For 90 degrees and size 4.2, `back` is (0,
    // 4.2) and `side` is (2.52, 0): the tip points up and the base lies 4.2 below it, 5.04 wide.
    const QPointF back(-std::cos(a) * size, std::sin(a) * size);
    const QPointF side(std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    QPolygonF triangle({tip, tip + back + side, tip + back - side});
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    return path;
}

// Returns an open centre line that callers must stroke. Points are scaled first and shifted
// afterwards, so the offset is in final grid units.
QPainterPath checkMark(qreal scale = 1.0, QPointF offset = {}) {
    auto p = [&](qreal x, qreal y) { return QPointF(x * scale, y * scale) + offset; };
    return polyline({p(5, 12.5), p(10, 17.5), p(19, 7)});
}

// The bar's round caps reach half of `width` beyond `top` and `bottom`, which has to be counted in
// when placing the dot.
QPainterPath exclamation(qreal top, qreal bottom, qreal dotY, qreal width, qreal dotRadius) {
    return unite({line(12, top, 12, bottom, width), circle(12, dotY, dotRadius)});
}

// Only the closed contour; callers choose between a hollow outline and a filled body.
QPainterPath speaker() {
    return polyline({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}}, true);
}

QPainterPath display() {
    // The stand starts at y = 16.5, the middle of the frame's lower edge (4 + 12.5), so the two
    // merge without a seam.
    return unite({stroke(roundedRect(2.5, 4, 19, 12.5, 2)), line(12, 16.5, 12, 19.5),
                  line(8, 20, 16, 20)});
}

QPainterPath gear() {
    QPainterPath path;
    const int teeth = 8;
    const qreal outer = 10.5, inner = 8.0;
    QPolygonF points;
    for (int i = 0; i < teeth * 4; ++i) {
        // 32 points lie 11.25 degrees apart, four to a tooth, shifted back by half a step. Points
        // 1 and 2 of each four are on the outer radius: the first tooth's top runs from 5.625 to
        // 16.875 degrees.
        const qreal angle = (i / (teeth * 4.0)) * 2 * M_PI - M_PI / (teeth * 4.0);
        const bool onTooth = (i % 4) == 1 || (i % 4) == 2;
        const qreal r = onTooth ? outer : inner;
        points << QPointF(12 + r * std::cos(angle), 12 + r * std::sin(angle));
    }
    path.addPolygon(points);
    path.closeSubpath();
    path = path.united(stroke(path, 1.2)); // soften the tooth corners
    // Cut last, so the widening above can't shrink the hole.
    return path.subtracted(circle(12, 12, 3.6));
}

QPainterPath cloud() {
    // The circles and the base are joined before stroking. Stroked one by one, their inner arcs
    // would show inside the cloud.
    const QPainterPath shape = unite({circle(8, 14.5, 4.5), circle(13, 10.5, 5.5),
                                      circle(17.5, 14.5, 4), roundedRect(8, 12, 9.5, 7, 1)});
    return stroke(shape.simplified());
}

QPainterPath bolt() {
    QPainterPath path = polyline({{13.5, 2}, {4.5, 13.5}, {10.5, 13.5}, {9.5, 22}, {18.5, 10.5},
                                  {12.5, 10.5}, {13.5, 2}},
                                 true);
    return path;
}

} // namespace

// The table is made on the first call and then kept, so the reference stays valid. It holds
// functions, not paths: looking up a name draws nothing until its builder is called.
const std::map<QString, SymbolGlyphs::Builder>& SymbolGlyphs::builders() {
    static const std::map<QString, Builder> table = {
        {"app.badge",
         [] {
             const QPainterPath body = stroke(roundedRect(3, 5, 16, 16, 4));
             // The hole of radius 5.5 is larger than the dot of 3.6 at the same centre, which
             // leaves a clear gap of 1.9 around the badge.
             return unite({body.subtracted(circle(18.5, 5.5, 5.5)), circle(18.5, 5.5, 3.6)});
         }},
        {"arrow.triangle.2.circlepath",
         [] {
             // The arcs run from 25 to 165 and from 205 to 345 degrees, leaving 40 degrees open on
             // each side for the arrowheads.
             const QPainterPath upper = stroke(arc(12, 12, 7.5, 25, 140));
             const QPainterPath lower = stroke(arc(12, 12, 7.5, 205, 140));
             const QPointF upperEnd(12 + 7.5 * std::cos(qDegreesToRadians(165.0)),
                                    12 - 7.5 * std::sin(qDegreesToRadians(165.0)));
             const QPointF lowerEnd(12 + 7.5 * std::cos(qDegreesToRadians(345.0)),
                                    12 - 7.5 * std::sin(qDegreesToRadians(345.0)));
             // Each tip lies 2.5 beyond its arc's end. The head is 4.2 long, so it overlaps the
             // arc by 1.7 and no crack appears.
             return unite({upper, lower, arrowhead(upperEnd + QPointF(0, 2.5), -90),
                           arrowhead(lowerEnd + QPointF(0, -2.5), 90)});
         }},
        {"bolt.badge.automatic",
         [] {
             const QPainterPath badge = unite({stroke(polyline({{15, 22}, {18.5, 13}, {22, 22}}), 1.6),
                                               line(16.2, 19, 20.8, 19, 1.5)});
             // The room is taken from the bolt alone, before the badge joins; cutting afterwards
             // would remove the badge too.
             return unite({bolt().subtracted(roundedRect(13, 11, 11, 13, 2)), badge});
         }},
        {"book",
         [] {
             return unite({stroke(polyline({{12, 6.5}, {6, 4.5}, {2.5, 4.5}, {2.5, 18}, {6, 18},
                                            {12, 20}, {18, 18}, {21.5, 18}, {21.5, 4.5}, {18, 4.5}},
                                           true)),
                           line(12, 6.5, 12, 20)});
         }},
        {"briefcase",
         [] {
             // The handle is left open and ends on the case's top edge at y = 7, where the strokes
             // merge.
             return unite({stroke(roundedRect(2.5, 7, 19, 13, 2.5)),
                           stroke(polyline({{9, 7}, {9, 4.5}, {15, 4.5}, {15, 7}})),
                           line(2.5, 12.5, 21.5, 12.5)});
         }},
        {"chart.bar",
         [] {
             // All bars stand on y = 20.5: 13 + 7.5, 8 + 12.5 and 3.5 + 17.
             return unite({stroke(roundedRect(3.5, 13, 4, 7.5, 1)), stroke(roundedRect(10, 8, 4, 12.5, 1)),
                           stroke(roundedRect(16.5, 3.5, 4, 17, 1))});
         }},
        {"checkmark", [] { return stroke(checkMark(), 2.6); }},
        {"checkmark.circle.fill",
         [] {
             // The mark is a hole that shows the background. Scaled and shifted, its first point
             // (5, 12.5) becomes (7.7, 12.05), which keeps it inside the disc.
             return circle(12, 12, 10.5).subtracted(
                 stroke(checkMark(0.62, QPointF(4.6, 4.3)), 2.3));
         }},
        {"chevron.left.forwardslash.chevron.right",
         [] {
             return unite({stroke(polyline({{7.5, 7}, {2.5, 12}, {7.5, 17}}), 2.1),
                           stroke(polyline({{16.5, 7}, {21.5, 12}, {16.5, 17}}), 2.1),
                           line(13.8, 4.5, 10.2, 19.5, 2.1)});
         }},
        {"chevron.right", [] { return stroke(polyline({{9, 4.5}, {16.5, 12}, {9, 19.5}}), 2.6); }},
        {"clock",
         [] { return unite({ring(12, 12, 10), stroke(polyline({{12, 6.5}, {12, 12}, {15.5, 14.5}}))}); }},
        {"clock.arrow.circlepath",
         [] {
             // The negative sweep runs clockwise for 310 degrees and leaves 50 open. The arrowhead
             // sits at the arc's start, not at its end.
             const QPainterPath circlePath = stroke(arc(12.5, 12, 9, 200, -310));
             const QPointF start(12.5 + 9 * std::cos(qDegreesToRadians(200.0)),
                                 12 - 9 * std::sin(qDegreesToRadians(200.0)));
             return unite({circlePath, arrowhead(start + QPointF(0, 3), -90, 3.8),
                           stroke(polyline({{12.5, 7.5}, {12.5, 12}, {15.5, 14}}))});
         }},
        {"display", [] { return display(); }},
        {"display.trianglebadge.exclamationmark",
         [] {
             QPainterPath triangle = polyline({{17.5, 12}, {23.5, 22.5}, {11.5, 22.5}}, true);
             triangle = triangle.united(stroke(triangle, 1.6));
             // A second, wider outline makes the cut 1.75 larger than the triangle all round, so
             // the display stops short of it.
             const QPainterPath cut = triangle.united(stroke(triangle, 3.5));
             return unite({display().subtracted(cut),
                           triangle.subtracted(exclamation(15.5, 19, 21, 1.4, 0.8))});
         }},
        {"envelope",
         [] {
             return unite({stroke(roundedRect(2.5, 5, 19, 14, 2.5)),
                           stroke(polyline({{3.5, 6.5}, {12, 13}, {20.5, 6.5}}))});
         }},
        {"exclamationmark.circle.fill",
         [] { return circle(12, 12, 10.5).subtracted(exclamation(6.5, 13.2, 17.2, 2.5, 1.5)); }},
        {"exclamationmark.triangle.fill",
         [] {
             QPainterPath triangle = polyline({{12, 3}, {22, 20.5}, {2, 20.5}}, true);
             // Adding the stroke rounds the corners and grows the shape by 1.2 on each side, so
             // the base ends at y = 21.7.
             triangle = triangle.united(stroke(triangle, 2.4));
             return triangle.subtracted(exclamation(9, 14.5, 17.6, 2.3, 1.4));
         }},
        {"film",
         [] {
             return unite({stroke(roundedRect(3, 3, 18, 18, 2.5)), line(7.5, 3, 7.5, 21),
                           line(16.5, 3, 16.5, 21), line(3, 8, 7.5, 8), line(3, 12, 7.5, 12),
                           line(3, 16, 7.5, 16), line(16.5, 8, 21, 8), line(16.5, 12, 21, 12),
                           line(16.5, 16, 21, 16)});
         }},
        {"gamecontroller",
         [] {
             const QPainterPath body = unite({roundedRect(3, 7.5, 18, 9, 4.5), circle(6.5, 15, 3.8),
                                              circle(17.5, 15, 3.8)});
             // Only the joined body is stroked, so the seams between grips and middle don't show.
             return unite({stroke(body.simplified()), line(5.5, 12, 9.5, 12, 1.6), line(7.5, 10, 7.5, 14, 1.6),
                           circle(16, 10.8, 1.2), circle(18, 13.2, 1.2)});
         }},
        {"gearshape", [] { return gear(); }},
        {"house",
         [] {
             return unite({stroke(polyline({{2.5, 11.5}, {12, 3.5}, {21.5, 11.5}})),
                           stroke(polyline({{5.5, 9.5}, {5.5, 20.5}, {18.5, 20.5}, {18.5, 9.5}})),
                           stroke(polyline({{10, 20.5}, {10, 14.5}, {14, 14.5}, {14, 20.5}}))});
         }},
        {"icloud", [] { return cloud(); }},
        {"info.circle",
         [] { return unite({ring(12, 12, 10), line(12, 11, 12, 17, 2.2), circle(12, 7.4, 1.4)}); }},
        {"keyboard",
         [] {
             QPainterPath keys;
             for (int row = 0; row < 2; ++row)
                 for (int key = 0; key < 5; ++key)
                     keys.addRoundedRect(QRectF(4.6 + key * 3.2, 8.6 + row * 3.1, 2, 1.9), 0.4, 0.4);
             return unite({stroke(roundedRect(2, 6, 20, 13, 2.5)), keys, roundedRect(7.5, 15, 9, 1.9, 0.6)});
         }},
        {"line.3.horizontal",
         [] { return unite({line(4, 7, 20, 7), line(4, 12, 20, 12), line(4, 17, 20, 17)}); }},
        // One window with its title bar.
        {"macwindow", [] { return unite({stroke(roundedRect(2.5, 4, 19, 16, 2.5)), line(2.5, 8.5, 21.5, 8.5, 1.6)}); }},
        {"macwindow.on.rectangle",
         [] {
             const QPainterPath front = roundedRect(2.5, 9, 14, 12, 2);
             const QPainterPath back = stroke(roundedRect(7.5, 3, 14, 12, 2));
             // The front window's whole area plus a margin of 1.75 is cut from the back one.
             // Cutting only its outline would leave lines of the back window inside the front.
             return unite({back.subtracted(front.united(stroke(front, 3.5))), stroke(front),
                           line(2.5, 12.5, 16.5, 12.5, 1.6)});
         }},
        {"magnifyingglass", [] { return unite({ring(10, 10, 6.5, 2.1), line(15, 15, 20.5, 20.5, 2.7)}); }},
        {"minus.circle", [] { return unite({ring(12, 12, 10), line(7.5, 12, 16.5, 12, 2.1)}); }},
        {"minus.circle.fill",
         // The bar is cut wide enough to stay visible at small sizes.
         [] { return circle(12, 12, 10.5).subtracted(line(6.5, 12, 17.5, 12, 3.4)); }},
        {"music.note",
         [] {
             QPainterPath head;
             head.addEllipse(QPointF(8, 17.5), 3.6, 2.8);
             return unite({head, line(11.2, 17.5, 11.2, 3.5, 1.9),
                           stroke(polyline({{11.2, 3.5}, {17.5, 6}, {17.5, 9.5}, {11.2, 7.5}}), 1.9)});
         }},
        {"paintbrush",
         [] {
             QPainterPath tip = polyline({{11, 11.5}, {14, 14.5}, {9.5, 19.5}, {3.5, 21}, {5, 15.5}}, true);
             tip = tip.united(stroke(tip, 1.2));
             return unite({line(20.5, 3.5, 13, 12.5, 2.6), tip});
         }},
        {"pause.circle",
         [] { return unite({ring(12, 12, 10), line(9.8, 8.5, 9.8, 15.5, 2.1), line(14.2, 8.5, 14.2, 15.5, 2.1)}); }},
        {"pencil.and.ruler",
         [] {
             return unite({stroke(roundedRect(2.5, 15, 19, 6, 1)), line(6.5, 15, 6.5, 17.5, 1.5),
                           line(10.5, 15, 10.5, 18, 1.5), line(14.5, 15, 14.5, 17.5, 1.5),
                           line(18.5, 15, 18.5, 18, 1.5), line(6.5, 11.5, 15.5, 2.5, 2.6),
                           stroke(polyline({{5, 13}, {4.3, 10.2}, {6.6, 11.4}}, true), 1.2)});
         }},
        {"person",
         [] {
             QPainterPath body;
             body.moveTo(4.5, 20.5);
             // The curve rises only three quarters of the way to its control points, to y = 15.25.
             // With the stroke it tops out at 14.3, clear of the head, which ends at 12.95.
             body.cubicTo(4.5, 13.5, 19.5, 13.5, 19.5, 20.5);
             body.closeSubpath();
             return unite({ring(12, 8, 4), stroke(body)});
         }},
        {"plus", [] { return unite({line(12, 4.5, 12, 19.5, 2.5), line(4.5, 12, 19.5, 12, 2.5)}); }},
        {"questionmark",
         [] {
             QPainterPath hook;
             hook.moveTo(7.5, 8.5);
             hook.cubicTo(7.5, 3.5, 16.5, 3.5, 16.5, 8.5);
             // Continues from the end of the first curve at (16.5, 8.5) and ends at the stem's
             // foot. The round cap reaches y = 16.25 and the dot starts at 17.9, so they stay
             // apart.
             hook.cubicTo(16.5, 12, 12, 11.5, 12, 15);
             return unite({stroke(hook, 2.5), circle(12, 19.5, 1.6)});
         }},
        {"rectangle.3.group",
         [] {
             return unite({stroke(roundedRect(2.5, 4, 10.5, 16, 2)), stroke(roundedRect(15, 4, 6.5, 7, 2)),
                           stroke(roundedRect(15, 13, 6.5, 7, 2))});
         }},
        {"rectangle.dashed",
         [] {
             QPainterPathStroker stroker;
             stroker.setWidth(1.9);
             stroker.setCapStyle(Qt::FlatCap);
             // Dash lengths count in pen widths: 2.2 gives 4.18 units of line and 1.4 gives 2.66
             // of gap. Flat caps keep that; round ones would narrow each gap to 0.76.
             stroker.setDashPattern(QList<qreal>{2.2, 1.4});
             return stroker.createStroke(roundedRect(2.5, 5, 19, 14, 2)).simplified();
         }},
        {"server.rack",
         [] {
             return unite({stroke(roundedRect(3, 3.5, 18, 5, 1.5), 1.6), stroke(roundedRect(3, 9.5, 18, 5, 1.5), 1.6),
                           stroke(roundedRect(3, 15.5, 18, 5, 1.5), 1.6), circle(6.5, 6, 0.9),
                           circle(6.5, 12, 0.9), circle(6.5, 18, 0.9)});
         }},
        {"speaker.slash",
         [] {
             const QPainterPath slash = line(3, 3, 21, 21, 1.9);
             // The cut is 4.5 wide and the slash 1.9, which leaves 1.3 clear on either side. The
             // slash is added after the cut, or it would vanish with it.
             return unite({stroke(speaker()).subtracted(line(3, 3, 21, 21, 4.5)), slash});
         }},
        {"speaker.wave.2",
         [] {
             // Both waves are centred on the speaker's right edge and open evenly above and below
             // the horizontal.
             return unite({speaker().united(stroke(speaker(), 1.2)), stroke(arc(12, 12, 4, -45, 90)),
                           stroke(arc(12, 12, 8, -50, 100))});
         }},
        {"terminal",
         [] {
             return unite({stroke(roundedRect(2.5, 4, 19, 16, 3)),
                           stroke(polyline({{6.5, 9}, {9.5, 12}, {6.5, 15}})), line(11.5, 15.5, 16.5, 15.5)});
         }},
        {"trash",
         [] {
             return unite({line(3.5, 6.5, 20.5, 6.5), stroke(polyline({{9, 6.5}, {9, 3.5}, {15, 3.5}, {15, 6.5}})),
                           stroke(polyline({{5.5, 6.5}, {6.8, 20.5}, {17.2, 20.5}, {18.5, 6.5}})),
                           line(10, 10, 10, 17, 1.6), line(14, 10, 14, 17, 1.6)});
         }},
        {"viewfinder",
         [] {
             return unite({stroke(polyline({{3, 8.5}, {3, 3}, {8.5, 3}}), 2.1),
                           stroke(polyline({{15.5, 3}, {21, 3}, {21, 8.5}}), 2.1),
                           stroke(polyline({{21, 15.5}, {21, 21}, {15.5, 21}}), 2.1),
                           stroke(polyline({{8.5, 21}, {3, 21}, {3, 15.5}}), 2.1)});
         }},
        {"wifi",
         [] {
             // The arcs share the dot's centre and are symmetric about straight up. The outermost
             // sweeps 84 degrees instead of 90, which keeps its ends near x = 2.1 and 21.9.
             return unite({stroke(arc(12, 19.5, 5.2, 45, 90), 2.1), stroke(arc(12, 19.5, 10, 45, 90), 2.1),
                           stroke(arc(12, 19.5, 14.8, 48, 84), 2.1), circle(12, 19.5, 1.7)});
         }},
        {"xmark", [] { return unite({line(6, 6, 18, 18, 2.4), line(18, 6, 6, 18, 2.4)}); }},
        {"xmark.circle.fill",
         [] {
             return circle(12, 12, 10.5).subtracted(unite({line(8.3, 8.3, 15.7, 15.7, 2.3),
                                                           line(15.7, 8.3, 8.3, 15.7, 2.3)}));
         }},
        {"xmark.octagon.fill",
         [] {
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i) {
                 // The half step puts the first corner at 22.5 degrees, so the octagon has flat
                 // sides at the top, bottom, left and right instead of corners.
                 const qreal a = (i + 0.5) * M_PI / 4;
                 octagon << QPointF(12 + 10.8 * std::cos(a), 12 + 10.8 * std::sin(a));
             }
             QPainterPath shape;
             shape.addPolygon(octagon);
             shape.closeSubpath();
             return shape.subtracted(unite({line(8.3, 8.3, 15.7, 15.7, 2.3), line(15.7, 8.3, 8.3, 15.7, 2.3)}));
         }},
    };
    return table;
}

// Kept outside the table, so no name leads to it; a caller has to ask for it directly.
QPainterPath SymbolGlyphs::unknown() { return stroke(roundedRect(4, 4, 16, 16, 4)); }

} // namespace zenspan
