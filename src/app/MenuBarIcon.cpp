/*
 * Keeps the tray icon in step with the active workspace and a running switch. Change signals from
 * the controller and the app state both lead to update(), which has iconAndProgress() derive a
 * State and redraws only when that differs from the last one shown. The two base images are made
 * once per process and shared, so progress is painted on a copy.
 */
#include "app/MenuBarIcon.h"

#include "model/AppState.h"
#include "workspace/WorkspaceController.h"
#include "support/Localization.h"
#include "widgets/PlainText.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace zenspan {

namespace {

QImage drawAsset() {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A rounded tile in the accent blue with three white panes: readable on light and dark
    // panels alike.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
    painter.fillPath(tile, QColor(10, 132, 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The panes share one grid: gaps of 4 pixels (33 to 37 across, 30 to 34 down), and the two
    // right panes together span 15 to 49, the height of the left one. Moving one means moving the
    // others.
    painter.drawRoundedRect(QRectF(13, 15, 20, 34), 4, 4);
    painter.drawRoundedRect(QRectF(37, 15, 14, 15), 4, 4);
    painter.drawRoundedRect(QRectF(37, 34, 14, 15), 4, 4);
    return image;
}

QImage withProgress(const QImage& base, const QString& text) {
    QImage image = base.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    // "3/7" has three characters and gets 26 pixels; "10/12" has five and drops to 20 to suit the
    // 64-pixel width.
    font.setPixelSize(text.size() > 3 ? 20 : 26);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    const QRectF band(0, 34, 64, 30);
    QPainterPath pill;
    pill.addRoundedRect(band.adjusted(1, 0, -1, -1), 10, 10);
    painter.fillPath(pill, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, text);
    return image;
}

} // namespace

// A running switch takes precedence: the icon is then at full strength even while no workspace is
// active.
MenuBarIcon::State MenuBarIcon::iconAndProgress(const std::optional<QUuid>& activeWorkspaceID,
                                                const std::optional<RestoreStep>& progress, bool hasDimmedCopy) {
    State state;
    const QString appName = QStringLiteral("Zenspan");
    if (!progress) {
        state.dimmed = !activeWorkspaceID.has_value() && hasDimmedCopy;
        state.accessibilityLabel = appName;
        return state;
    }
    state.dimmed = false;
    if (progress->kind() == RestoreStep::Kind::placing)
        // Built from the two numbers, not localized.
        state.progressText = QString::number(progress->done()) + QLatin1Char('/') + QString::number(progress->total());
    else
        state.progressText = QStringLiteral("…");
    state.accessibilityLabel = appName + QStringLiteral(", ") + progress->text();
    return state;
}

const QImage& MenuBarIcon::assetImage() {
    static const QImage asset = drawAsset();
    return asset;
}

const QImage& MenuBarIcon::dimmedIcon() {
    static const QImage dimmed = [] {
        const QImage& asset = assetImage();
        QImage copy(asset.size(), QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(0.35);
        // Painted over transparent pixels, the opacity scales the alpha, so an opaque 255 ends
        // near 89.
        painter.drawImage(copy.rect(), asset);
        return copy;
    }();
    return dimmed;
}

MenuBarIcon::MenuBarIcon(WorkspaceController& controller, AppState& appState, std::function<void()> openMainWindow,
                         OpenMainWindowSink installOpenMainWindow, QObject* parent)
    : QObject(parent), m_controller(&controller), m_appState(&appState) {
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("menuBarIcon"));
    // The activation reason is dropped, so a double click or a context request emits clicked() as
    // well.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) { emit clicked(); });
    connect(&controller, &WorkspaceController::progressChanged, this, &MenuBarIcon::update);
    connect(&appState, &AppState::activeWorkspaceIDChanged, this, &MenuBarIcon::update);
    if (installOpenMainWindow && openMainWindow)
        installOpenMainWindow(std::move(openMainWindow));
    m_state.dimmed = false; // force the first update to draw
    // iconAndProgress() never returns an empty label, so the cleared one differs from whatever
    // state comes next.
    m_state.accessibilityLabel.clear();
    update();
}

MenuBarIcon::~MenuBarIcon() = default;

QIcon MenuBarIcon::icon() const { return m_tray->icon(); }

void MenuBarIcon::show() { m_tray->show(); }

void MenuBarIcon::update() {
    // Both pointers turn null when their object is destroyed; the tray then keeps its last image
    // and tooltip.
    if (!m_controller || !m_appState)
        return;
    const State next = iconAndProgress(m_appState->activeWorkspaceID(), m_controller->progress(),
                                       !dimmedIcon().isNull());
    // Repeated signals that change nothing visible stop here, before any painting; an icon that is
    // still null is drawn regardless.
    if (next == m_state && !m_tray->icon().isNull())
        return;
    m_state = next;
    QImage image = next.dimmed ? dimmedIcon() : assetImage();
    if (next.progressText)
        image = withProgress(image, *next.progressText);
    m_tray->setIcon(QIcon(QPixmap::fromImage(image)));
    m_tray->setToolTip(PlainText::toolTip(next.accessibilityLabel));
}

} // namespace zenspan
