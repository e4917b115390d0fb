#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QWidget>

namespace zenspan {

// A snapshot's windows in their saved order: number, app icon, app name, title, and the display
// name when the windows lie on two displays or more.
//
// Object names: "snapshotWindowList", "snapshotWindowRow" (one per window).
class SnapshotWindowList final : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotWindowList(const QList<WindowLayout>& windows, QWidget* parent = nullptr);

    // Distinct display UUID texts among the windows, an absent UUID counting as one more value.
    static int displayCount(const QList<WindowLayout>& windows);
};

} // namespace zenspan
