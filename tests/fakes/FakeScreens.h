#pragma once

#include "platform/Screens.h"

namespace zenspan {

// An in-memory screen list. Frames are given in the screen list's own bottom-left coordinates,
// or converted from top-left ones with fromTopLeft().
class FakeScreens : public Screens {
    Q_OBJECT
public:
    using Screens::Screens;

    void setScreens(const QList<ScreenInfo>& screens) { m_screens = screens; }
    void addScreen(const ScreenInfo& screen) { m_screens.append(screen); }
    // setScreens(), then screenParametersChanged().
    void change(const QList<ScreenInfo>& screens);
    int readCount() const { return m_reads; }

    // A screen from top-left global rectangles, for a desktop whose primary screen is
    // `primaryHeight` points high.
    static ScreenInfo fromTopLeft(std::optional<DisplayID> number, const QString& name, const QRectF& frame,
                                  const QRectF& visibleFrame, double primaryHeight);

    QList<ScreenInfo> screens() override;

private:
    QList<ScreenInfo> m_screens;
    int m_reads = 0;
};

} // namespace zenspan
