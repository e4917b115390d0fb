#pragma once

#include "model/DisplayInfo.h"
#include "workspace/WorkspaceController.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppState;
class ModelContext;
class PlatformWorkspace;
class WindowServer;
class Workspace;

// Small pictures of a workspace's saved windows, for the layout diagram and the timeline:
// taken of the on-screen windows of the workspace's applications (only with the
// "windowThumbnails" setting on and screen capture allowed), matched to the saved windows by
// application, title and position, stored on each WindowEntry and copied into the newest
// snapshot. A refresh never removes a picture.
class ThumbnailMatching {
public:
    ThumbnailMatching() = delete;

    // One saved window as the matching sees it; `frame` is where it belongs on screen now.
    struct Saved {
        QString bundleID;
        QString title;
        QRectF frame;

        friend bool operator==(const Saved& a, const Saved& b);
    };

    // One photographed window; `id` is the window server's number for it.
    struct Shot {
        qint64 id = 0;
        QString bundleID;
        QString title;
        QRectF frame;

        friend bool operator==(const Shot& a, const Shot& b);
    };

    // A shot with its JPEG picture.
    using Picture = std::pair<Shot, QByteArray>;

    // What the pictures are taken through: the window server (on-screen list, single-window
    // capture) and the desktop (which application owns a window; opening the settings page).
    struct Platform {
        WindowServer* windowServer = nullptr;
        PlatformWorkspace* workspace = nullptr;
        // Take the pictures on a pool thread, one window after another, so the GUI thread stays
        // free while windows repaint and pictures are encoded. Tests take them in line.
        bool offMainThread = true;
    };

    // Pictures are this many pixels wide; their height keeps the window's proportions.
    static constexpr int pictureWidth = 320;
    // A picture's height is held to this: a sliver of a window must not cost a huge image.
    static constexpr int maximumPictureHeight = 8 * pictureWidth;
    // JPEG quality (of 100).
    static constexpr int jpegQuality = 70;
    // Windows this size or smaller (either side, in points) get no picture.
    static constexpr double minimumSide = 100;
    // How far (summed distance, in points) a window whose title changed may lie from where its
    // saved window belongs and still take its picture.
    static constexpr double retitledDistanceLimit = 120;

    // Saved position (from 0) -> id of the shot matched to it. First every saved window takes
    // the nearest untaken shot of its application and exact title; then each one still without
    // a shot takes the nearest untaken shot of its application, whatever the title, when that
    // lies within retitledDistanceLimit. Pure.
    static QMap<int, qint64> match(const QList<Saved>& saved, const QList<Shot>& shots);

    // Sum of the absolute differences of the two rectangles' x, y, width and height; infinite
    // when a number is not finite.
    static double distance(const QRectF& a, const QRectF& b);

    // The size of a window's picture: 320 pixels wide, the integer part of height × 320 ÷
    // width high (at most maximumPictureHeight); none for windows of 100 points or less on a
    // side, frames that are not finite, and heights that come out as 0.
    static std::optional<QSize> pictureSize(const QRectF& frame);

    // Photographs the on-screen windows of the workspace's applications and stores the matched
    // pictures on its saved windows (and the newest snapshot when it has as many windows),
    // then saves `context`. Does nothing without the setting or the permission, or when the
    // workspace is gone. Never fails: a failing save is dropped.
    static QCoro::Task<void> refresh(QPointer<Workspace> workspace, AppState& appState,
                                     QList<DisplayInfo> displays, ModelContext& context, Platform platform);

    // Pictures of the on-screen, layer-0 windows larger than 100 × 100 points of the given
    // applications, in the window server's order (front to back). The list is read on the GUI
    // thread; with offMainThread the pictures are then taken on a pool thread. Never fails:
    // failures give fewer pictures.
    static QCoro::Task<QList<Picture>> captureThumbnails(QSet<QString> bundleIDs, Platform platform);

    // Asks the platform for screen-capture access (the General settings page). Where that is
    // still not granted afterwards, opens the system's settings page for it.
    static void requestScreenCaptureAccess(Platform platform);

    // The settings page for screen recording; made once, none when it cannot be made.
    static const std::optional<QUrl>& screenRecordingSettingsURL();

    // The refresh in the form WorkspaceController::setPictureRefresh() takes, bound to
    // `platform`. The platform's objects must outlive the controller.
    static WorkspaceController::PictureRefresh pictureRefresh(Platform platform);
};

} // namespace zenspan
