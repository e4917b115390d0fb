#pragma once

#include "model/WindowLayout.h"

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

namespace zenspan {

// A 48 × 30 miniature of a snapshot's windows on the display of its first window: a dark
// rounded screen with one tile per window there (its picture when the snapshot has a readable
// one at that position, else an accent-coloured tile), later windows above earlier ones.
// Pictures are decoded when first painted; a miniature made with a loader reads its windows and
// pictures only then too, so one that never comes on screen reads nothing.
//
// Object name: "miniLayout".
class MiniLayout final : public QWidget {
    Q_OBJECT
public:
    MiniLayout(QList<WindowLayout> windows, QList<std::optional<QByteArray>> thumbnails, QWidget* parent = nullptr);
    // Fills in the windows and the pictures.
    using Loader = std::function<void(QList<WindowLayout>& windows, QList<std::optional<QByteArray>>& thumbnails)>;
    explicit MiniLayout(Loader load, QWidget* parent = nullptr);

    // The positions of the windows drawn: those on the first window's display.
    static QList<int> shownWindows(const QList<WindowLayout>& windows);
    // A tile in an area of `width` × `height` pixels: max(2, W·w − 1) by max(2, H·h − 1) at
    // (W·x, H·y), a negative x or y counting as 0. Values that are not finite count as 0 and
    // every result is held to the int range.
    static QRect tileRect(const UnitRect& frame, int width, int height);
    // `value` as an int: not finite -> 0, beyond the int range -> its nearest end.
    static int checkedInt(double value);

    QSize sizeHint() const override { return QSize(48, 30); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Loader m_load;
    QList<WindowLayout> m_windows;
    QList<std::optional<QByteArray>> m_thumbnails;
    QList<int> m_shown;
    QHash<int, QPixmap> m_pictures;   // decoded pictures by position (null: none readable)
    bool m_decoded = false;
};

} // namespace zenspan
