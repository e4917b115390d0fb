#pragma once

#include "model/DisplayInfo.h"
#include "model/DisplayRef.h"
#include "model/UnitRect.h"
#include "model/WindowLayout.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace zenspan::LayoutDiagram {

// One window drawn in a display box: one saved window, or one native tab group.
struct Window {
    int id = 0;                 // place in the folded list over all boxes, from 0
    QString appName;
    QString title;
    UnitRect frame;             // the saved frame with every edge clamped into 0...1
    QString positionLabel;      // classified from the saved, unclamped frame
    int appIndex = 0;           // index of the application among the folded list's applications
    int tabCount = 1;
    QList<int> sources;         // positions of the saved windows it stands for
    std::optional<QByteArray> thumbnail;
    friend bool operator==(const Window&, const Window&) = default;
};

// One display box.
struct Display {
    QString id;                 // display key; "saved:" + key for a display that is not connected
    DisplayRef ref;
    QString name;
    QSizeF size;
    bool isMain = false;
    bool isConnected = false;
    QList<Window> windows;      // back to front
    friend bool operator==(const Display&, const Display&) = default;

    // The windows' sources front to back (the box's list order).
    QList<QList<int>> rowSources() const;
};

// The key of a display reference: its UUID, else "name|<width>x<height>" with the sizes
// written as doubles ("1512.0").
QString displayKey(const DisplayRef& ref);

// The boxes for the saved windows (front to back) on the connected displays, with pictures
// parallel to the windows (may be shorter or empty). Connected displays come first, left to
// right; then one box per saved display that is not connected, in order of first use. Box ids
// are unique: a repeated key gets " #2", " #3", ... appended.
QList<Display> build(const QList<WindowLayout>& windows, const QList<DisplayInfo>& displays,
                     const QList<std::optional<QByteArray>>& pictures = {});

} // namespace zenspan::LayoutDiagram
