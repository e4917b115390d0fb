#pragma once

#include "platform/WindowServer.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <optional>

namespace zenspan {

// One screen as the desktop's screen list describes it. Both rectangles are in the screen
// list's own coordinates: origin at the bottom-left corner of the primary screen (the one whose
// frame starts at (0, 0)), y growing upwards, points.
struct ScreenInfo {
    // The window server's display number of this screen; absent when the screen has none.
    std::optional<DisplayID> displayNumber;
    QString localizedName;
    QRectF frame;
    // The frame without the system's own bars (menu bar, dock, panels that reserve space).
    QRectF visibleFrame;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The desktop's list of screens, and the notice that it changed.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override;

    // The screens in the desktop's order; empty when none is known.
    virtual QList<ScreenInfo> screens() = 0;

signals:
    // Displays were connected, disconnected, rearranged, or changed resolution or reserved
    // space. Emitted on the main thread, once per change the platform reports.
    void screenParametersChanged();
};

} // namespace zenspan
