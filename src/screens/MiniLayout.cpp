/*
 * Paints a tiny map of a window arrangement and puts off the costly work until the first paint.
 * paintEvent() runs the loader if there is one, decodes the pictures once, then draws;
 * shownWindows() tells which windows to draw and tileRect() where. A window's position in
 * m_windows is also its index in m_thumbnails and its key in m_pictures, so the lists must keep
 * the same order.
 */
#include "screens/MiniLayout.h"

#include "widgets/AppStyle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace zenspan {

MiniLayout::MiniLayout(QList<WindowLayout> windows, QList<std::optional<QByteArray>> thumbnails, QWidget* parent)
    : QWidget(parent), m_windows(std::move(windows)), m_thumbnails(std::move(thumbnails)) {
    setObjectName(QStringLiteral("miniLayout"));
    setFixedSize(48, 30);
    setAccessibleName(QString());
    m_shown = shownWindows(m_windows);
}

// Starts with empty lists, so m_shown stays empty until the loader has run in paintEvent().
MiniLayout::MiniLayout(Loader load, QWidget* parent) : MiniLayout({}, {}, parent) { m_load = std::move(load); }

// Returns positions in the full list, not a shortened list: windows on displays A, B, A give 0 and
// 2. All four display fields must match, so the same uuid at another size counts as a different
// display.
QList<int> MiniLayout::shownWindows(const QList<WindowLayout>& windows) {
    QList<int> shown;
    if (windows.isEmpty())
        return shown;
    const DisplayRef& first = windows.first().display;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const DisplayRef& d = windows[i].display;
        if (d.uuid == first.uuid && d.name == first.name && d.width == first.width && d.height == first.height)
            shown.append(int(i));
    }
    return shown;
}

// The range is tested before rounding because converting an out-of-range value is not defined.
// Halves round away from zero: 2.5 gives 3.
int MiniLayout::checkedInt(double value) {
    if (!std::isfinite(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::lround(value));
}

// In the 44 × 26 area used for painting, a frame with x 0.5, y 0, width 0.5 and height 1 becomes a
// 21 × 25 tile at (22, 0). The subtracted pixel leaves a gap between neighbours.
QRect MiniLayout::tileRect(const UnitRect& frame, int width, int height) {
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double w = std::max(2.0, width * finite(frame.width) - 1);
    const double h = std::max(2.0, height * finite(frame.height) - 1);
    const double x = width * std::max(0.0, finite(frame.x));
    const double y = height * std::max(0.0, finite(frame.y));
    // Held well inside the int range so that the corner cannot overflow either.
    const int limit = std::numeric_limits<int>::max() / 4;
    auto held = [limit](double v) { return std::clamp(checkedInt(v), -limit, limit); };
    return QRect(held(x), held(y), held(w), held(h));
}

void MiniLayout::paintEvent(QPaintEvent*) {
    if (m_load) {
        // Moved out and cleared before the call, so the loader runs only once. The explicit null
        // is needed because a moved-from std::function is not guaranteed to be empty.
        const Loader load = std::move(m_load);
        m_load = nullptr;
        load(m_windows, m_thumbnails);
        m_shown = shownWindows(m_windows);
    }
    if (!m_decoded) {
        // Set before decoding, so unreadable pictures are not tried again on every paint.
        m_decoded = true;
        for (int i : m_shown) {
            // The thumbnail list may be shorter than the window list or have gaps; such windows
            // get the accent tile.
            if (i < m_thumbnails.size() && m_thumbnails[i]) {
                QImage image;
                // Keeps a reduced copy instead of the full picture. It covers 88 × 52 and may
                // exceed it on one side: 1600 × 900 becomes 92 × 52.
                if (image.loadFromData(*m_thumbnails[i]))
                    m_pictures.insert(i, QPixmap::fromImage(image.scaled(88, 52, Qt::KeepAspectRatioByExpanding,
                                                                         Qt::SmoothTransformation)));
            }
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath screen;
    screen.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(screen);
    painter.fillPath(screen, QColor::fromRgbF(0.15, 0.15, 0.15));
    const QRect area = rect().adjusted(2, 2, -2, -2);
    QColor accent = AppStyle::accent(this);
    accent.setAlphaF(0.7);
    for (int i : m_shown) {
        const QRect tile = tileRect(m_windows[i].frame, area.width(), area.height()).translated(area.topLeft());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), 1.5, 1.5);
        // Paired with restore() below; otherwise each tile's clip would also cut off the tiles
        // after it.
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        const QPixmap picture = m_pictures.value(i);
        if (!picture.isNull()) {
            // Scaled to fill the tile, keeping its aspect ratio.
            const QSizeF size = QSizeF(picture.size()).scaled(QSizeF(tile.size()), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(), size);
            target.moveCenter(QRectF(tile).center());
            painter.drawPixmap(target, picture, QRectF(picture.rect()));
        } else {
            painter.fillPath(shape, accent);
        }
        painter.restore();
    }
    // Its edge, so the dark screen stands out from the window around it.
    painter.setClipping(false);
    painter.setPen(QPen(AppStyle::outline(this), 1));
    painter.setBrush(Qt::NoBrush);
    // The one-pixel pen is centred on its path, so the half-pixel inset keeps the whole line
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

} // namespace zenspan
