#include "workspace/ThumbnailMatching.h"

#include "model/AppState.h"
#include "model/DisplayResolution.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/PlatformWorkspace.h"
#include "platform/WindowServer.h"
#include "support/OffThread.h"
#include "support/TextRules.h"
#include "workspace/WorkspaceDisplays.h"

#include <QBuffer>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace zenspan {

namespace {

bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool isGone(const QPointer<Workspace>& workspace) { return !workspace || workspace->isDeleted(); }

// Still the same saved window of the same workspace (an Auto Save pass may have rewritten the
// workspace's windows while the pictures were taken).
bool stillBelongs(const QPointer<WindowEntry>& entry, const Workspace* workspace) {
    return entry && !entry->isDeleted() && entry->workspace() == workspace;
}

// The nearest untaken shot that `accepts`, earliest of equal distances; -1 when none.
template <typename Accept>
int nearestShot(const ThumbnailMatching::Saved& saved, const QList<ThumbnailMatching::Shot>& shots,
                const QSet<qint64>& taken, Accept accepts, double* bestDistance) {
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (int j = 0; j < shots.size(); ++j) {
        const ThumbnailMatching::Shot& shot = shots[j];
        if (taken.contains(shot.id) || !accepts(shot))
            continue;
        const double d = ThumbnailMatching::distance(saved.frame, shot.frame);
        if (best < 0 || d < bestD) {
            best = j;
            bestD = d;
        }
    }
    *bestDistance = bestD;
    return best;
}

QByteArray encodeJpeg(QImage image, const QSize& size) {
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(ThumbnailMatching::jpegQuality);
    if (!writer.write(image))
        return {};
    return data;
}

struct CaptureJob {
    ThumbnailMatching::Shot shot;
    QSize size;
};

// Takes the pictures one window after another. Runs on a pool thread or in line; touches
// nothing but the window server's capture, which may be called from any thread.
QList<ThumbnailMatching::Picture> takePictures(WindowServer* server, const QList<CaptureJob>& jobs) {
    QList<ThumbnailMatching::Picture> out;
    for (const CaptureJob& job : jobs) {
        try {
            const QImage image = server->captureWindow(WindowNumber(job.shot.id), job.size);
            if (image.isNull())
                continue;
            QByteArray jpeg = encodeJpeg(image, job.size);
            if (jpeg.isEmpty())
                continue;
            out.append({job.shot, std::move(jpeg)});
        } catch (...) {
            // One window's failure loses that window's picture only.
        }
    }
    return out;
}

} // namespace

bool operator==(const ThumbnailMatching::Saved& a, const ThumbnailMatching::Saved& b) {
    return a.bundleID == b.bundleID && a.title == b.title && sameRect(a.frame, b.frame);
}

bool operator==(const ThumbnailMatching::Shot& a, const ThumbnailMatching::Shot& b) {
    return a.id == b.id && a.bundleID == b.bundleID && a.title == b.title && sameRect(a.frame, b.frame);
}

double ThumbnailMatching::distance(const QRectF& a, const QRectF& b) {
    const double d = std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) + std::abs(a.width() - b.width())
                     + std::abs(a.height() - b.height());
    // A frame read from another application may hold anything; NaN must not win a comparison.
    return std::isfinite(d) ? d : std::numeric_limits<double>::infinity();
}

QMap<int, qint64> ThumbnailMatching::match(const QList<Saved>& saved, const QList<Shot>& shots) {
    QMap<int, qint64> result;
    QSet<qint64> taken;
    // Pass 1 runs over every saved window before pass 2, so a window whose title still matches
    // is never robbed by a retitled window of the same application.
    for (int i = 0; i < saved.size(); ++i) {
        const Saved& s = saved[i];
        double d = 0;
        const int best = nearestShot(s, shots, taken, [&](const Shot& shot) {
            return text::equal(shot.bundleID, s.bundleID) && text::equal(shot.title, s.title);
        }, &d);
        if (best < 0)
            continue;
        result.insert(i, shots[best].id);
        taken.insert(shots[best].id);
    }
    for (int i = 0; i < saved.size(); ++i) {
        if (result.contains(i))
            continue;
        const Saved& s = saved[i];
        double d = 0;
        const int best = nearestShot(s, shots, taken, [&](const Shot& shot) {
            return text::equal(shot.bundleID, s.bundleID);
        }, &d);
        if (best < 0 || !(d <= retitledDistanceLimit))
            continue;
        result.insert(i, shots[best].id);
        taken.insert(shots[best].id);
    }
    return result;
}

std::optional<QSize> ThumbnailMatching::pictureSize(const QRectF& frame) {
    const double w = frame.width();
    const double h = frame.height();
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    if (!(w > minimumSide) || !(h > minimumSide))
        return std::nullopt;
    const double height = std::floor(h * pictureWidth / w);
    if (!(height >= 1))
        return std::nullopt;
    return QSize(pictureWidth, int(std::min(height, double(maximumPictureHeight))));
}

QCoro::Task<QList<ThumbnailMatching::Picture>> ThumbnailMatching::captureThumbnails(QSet<QString> bundleIDs,
                                                                                  Platform platform) {
    WindowServer* server = platform.windowServer;
    if (!server || !server->isScreenCaptureAllowed())
        co_return QList<Picture>{};
    const std::optional<QList<WindowServerWindow>> content = server->onScreenWindows(true);
    if (!content)
        co_return QList<Picture>{};

    QHash<qint32, QString> owners; // process id -> bundle identifier ("" when none)
    QList<CaptureJob> jobs;
    for (const WindowServerWindow& window : *content) {
        if (window.layer.value_or(-1) != 0 || !window.bounds)
            continue;
        const std::optional<QSize> size = pictureSize(*window.bounds);
        if (!size || !window.ownerPid || !platform.workspace)
            continue;
        auto owner = owners.constFind(*window.ownerPid);
        if (owner == owners.constEnd()) {
            const auto app = platform.workspace->runningApplication(*window.ownerPid);
            owner = owners.insert(*window.ownerPid, app ? app->bundleIdentifier : QString());
        }
        if (owner->isEmpty() || !bundleIDs.contains(*owner))
            continue;
        jobs.append({Shot{qint64(window.number), *owner, window.name.value_or(QString()), *window.bounds}, *size});
    }
    if (jobs.isEmpty())
        co_return QList<Picture>{};
    if (!platform.offMainThread)
        co_return takePictures(server, jobs);
    // The work is a named object: g++ 12 destroys a temporary lambda handed to a coroutine in
    // a co_await expression twice.
    auto work = [server, jobs] { return takePictures(server, jobs); };
    QList<Picture> pictures = co_await onPoolThread<QList<Picture>>(std::move(work));
    co_return pictures;
}

QCoro::Task<void> ThumbnailMatching::refresh(QPointer<Workspace> workspace, AppState& appState,
                                             QList<DisplayInfo> displays, ModelContext& context, Platform platform) {
    if (!appState.windowThumbnails())
        co_return;
    if (!platform.windowServer || !platform.windowServer->isScreenCaptureAllowed())
        co_return;
    if (isGone(workspace))
        co_return;

    QList<QPointer<WindowEntry>> entries;
    QList<Saved> saved;
    QSet<QString> bundleIDs;
    const QList<WindowEntry*> inOrder = workspace->windowsInOrder();
    const QList<std::optional<DisplayResolution>> resolutions = resolveWindows(inOrder, displays);
    for (qsizetype i = 0; i < inOrder.size(); ++i) {
        WindowEntry* entry = inOrder[i];
        QRectF frame;
        if (const std::optional<DisplayResolution>& resolved = resolutions[i]) {
            if (const auto absolute = DisplayResolution::absoluteFrame(entry->frame(), resolved->display().visibleFrame))
                frame = *absolute;
        }
        entries.append(entry);
        saved.append({entry->bundleID(), entry->title(), frame});
        bundleIDs.insert(entry->bundleID());
    }

    QPointer<ModelContext> contextGuard(&context);
    const QList<Picture> pictures = co_await captureThumbnails(bundleIDs, platform);
    if (pictures.isEmpty() || isGone(workspace) || !contextGuard)
        co_return;

    QHash<qint64, QByteArray> pictureOf;
    QList<Shot> shots;
    shots.reserve(pictures.size());
    for (const Picture& picture : pictures) {
        if (!pictureOf.contains(picture.first.id))
            pictureOf.insert(picture.first.id, picture.second);
        shots.append(picture.first);
    }

    const QMap<int, qint64> matches = match(saved, shots);
    for (auto it = matches.constBegin(); it != matches.constEnd(); ++it) {
        const int position = it.key();
        if (position < 0 || position >= entries.size() || !stillBelongs(entries[position], workspace))
            continue;
        entries[position]->setThumbnailData(pictureOf.value(it.value()));
    }

    // The newest snapshot gets the pictures as a list parallel to the saved windows, but only
    // when it has as many windows and those saved windows are all still the workspace's.
    Snapshot* newest = nullptr;
    for (Snapshot* snapshot : workspace->snapshots()) {
        if (!newest || snapshot->createdAt() > newest->createdAt())
            newest = snapshot;
    }
    const bool entriesIntact = std::all_of(entries.begin(), entries.end(),
                                           [&](const QPointer<WindowEntry>& e) { return stillBelongs(e, workspace); });
    if (newest && entriesIntact && newest->windows().size() == entries.size()) {
        QList<std::optional<QByteArray>> thumbnails;
        thumbnails.reserve(entries.size());
        for (const QPointer<WindowEntry>& entry : entries)
            thumbnails.append(entry->thumbnailData());
        newest->setThumbnails(thumbnails);
    }

    (void)contextGuard->save();
}

void ThumbnailMatching::requestScreenCaptureAccess(Platform platform) {
    WindowServer* server = platform.windowServer;
    if (!server)
        return;
    const bool granted = server->requestScreenCaptureAccess();
    // Asking for the window list once is what makes the system list this application among
    // those that may record the screen; the answer itself is not needed. The list is a quick
    // read here, so it is asked at once rather than from a task that could outlive the server.
    (void)server->onScreenWindows(true);
    // Where access is granted without asking (an X server lets every local client read the
    // screen) there is no settings page to send the user to.
    if (granted || !platform.workspace)
        return;
    if (const std::optional<QUrl>& url = screenRecordingSettingsURL())
        platform.workspace->openURL(*url);
}

const std::optional<QUrl>& ThumbnailMatching::screenRecordingSettingsURL() {
    static const std::optional<QUrl> url = []() -> std::optional<QUrl> {
        const QUrl u(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
        return u.isValid() ? std::optional(u) : std::nullopt;
    }();
    return url;
}

WorkspaceController::PictureRefresh ThumbnailMatching::pictureRefresh(Platform platform) {
    return [platform](QPointer<Workspace> workspace, AppState& appState, QList<DisplayInfo> displays,
                      ModelContext& context) -> QCoro::Task<void> {
        return refresh(std::move(workspace), appState, std::move(displays), context, platform);
    };
}

} // namespace zenspan
