/*
 * Keeps a screen list in memory, counts its reads and converts top-left rectangles to bottom-left
 * ones.
 */
#include "fakes/FakeScreens.h"

namespace zenspan {

void FakeScreens::change(const QList<ScreenInfo>& screens) {
    m_screens = screens;
    emit screenParametersChanged();
}

ScreenInfo FakeScreens::fromTopLeft(std::optional<DisplayID> number, const QString& name, const QRectF& frame,
                                    const QRectF& visibleFrame, double primaryHeight) {
    auto flip = [primaryHeight](const QRectF& r) {
        // With primaryHeight 1000, a rectangle at y 100 and 200 high gets y 700.
        return QRectF(r.x(), primaryHeight - (r.y() + r.height()), r.width(), r.height());
    };
    return ScreenInfo{number, name, flip(frame), flip(visibleFrame)};
}

QList<ScreenInfo> FakeScreens::screens() {
    ++m_reads;
    return m_screens;
}

} // namespace zenspan
