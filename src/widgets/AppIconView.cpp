/*
 * Shows an application's icon in a fixed square label, trying one source after another until an
 * icon is not null. The constructor and setBundleID() share the static icon(), which reads the
 * workspace at that moment, so a view made before setWorkspace() keeps its picture until
 * setBundleID() runs again.
 */
#include "widgets/AppIconView.h"

#include "platform/PlatformWorkspace.h"

#include <QPointer>
#include <QApplication>
#include <QStyle>

namespace zenspan {

namespace {
// Not owned: once the workspace is destroyed this reads as null, and lookups fall through to the
// theme icon.
QPointer<PlatformWorkspace>& sharedWorkspace() {
    static QPointer<PlatformWorkspace> workspace;
    return workspace;
}
} // namespace

AppIconView::AppIconView(const QString& bundleID, int size, QWidget* parent) : QLabel(parent), m_size(size) {
    setFixedSize(size, size);
    setScaledContents(true);
    // Decorative: the application's name always stands beside it.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setBundleID(bundleID);
}

void AppIconView::setBundleID(const QString& bundleID) {
    m_bundleID = bundleID;
    const qreal ratio = devicePixelRatioF();
    // At size 32 and ratio 2 this asks for 64 × 64 device pixels; scaled contents stretch a
    // smaller pixmap to fill the label.
    setPixmap(icon(bundleID).pixmap(QSize(m_size, m_size), ratio));
}

void AppIconView::setWorkspace(PlatformWorkspace* workspace) { sharedWorkspace() = workspace; }

PlatformWorkspace* AppIconView::workspace() { return sharedWorkspace().data(); }

QIcon AppIconView::icon(const QString& bundleID) {
    if (PlatformWorkspace* ws = workspace()) {
        if (const auto url = ws->urlForApplication(bundleID)) {
            const QIcon own = ws->iconForApplication(*url);
            if (!own.isNull())
                return own;
        }
        const QIcon generic = ws->genericApplicationIcon();
        if (!generic.isNull())
            return generic;
    }
    QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // The theme may lack that name, so the style's own icon is the last resort.
    if (fallback.isNull())
        fallback = QApplication::style() ? QApplication::style()->standardIcon(QStyle::SP_DesktopIcon) : QIcon();
    return fallback;
}

} // namespace zenspan
