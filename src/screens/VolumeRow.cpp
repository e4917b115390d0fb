/*
 * Shows one application's stored volume as an icon, a percentage and a slider, and writes slider
 * moves back to the workspace. A slider change runs setVolume, which stores and saves the value,
 * may hand the volumes to the sound service, and then calls refresh to redraw from what is stored.
 * The service's soundChanged signal leads to refresh as well, so the widgets take their state from
 * the workspace and not from each other.
 */
#include "screens/VolumeRow.h"

#include "model/AppState.h"
#include "model/Workspace.h"
#include "services/AppVolumeService.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <cmath>

namespace zenspan {

// The workspace is held weakly and the service may be null, so both are tested before use. The
// application state is a plain reference and must outlive the row.
VolumeRow::VolumeRow(Workspace* workspace, const QString& bundleID, std::function<void()> save, AppState& appState,
                     AppVolumeService* volumes, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_bundleID(bundleID), m_save(std::move(save)), m_appState(appState),
      m_volumes(volumes) {
    setObjectName(QStringLiteral("volumeRow"));
    setToolTip(localized("Volume of this app while the workspace is active"));
    setAccessibleName(localized("Volume"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("volumeIcon"));
    m_icon->setFixedWidth(16);
    row->addWidget(m_icon);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("volumePercent"));
    m_percent->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_percent, AppStyle::secondary(this));
    m_percent->setFixedWidth(40);
    row->addWidget(m_percent);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("volumeSlider"));
    m_slider->setAccessibleName(localized("Volume"));
    m_slider->setRange(0, steps);
    m_slider->setFixedWidth(160);
    row->addWidget(m_slider);
    // Without a sound server no volume has an effect: the row says so beside the slider.
    m_noServer = new QLabel(localized("No sound server answers: no effect until one runs"), this);
    m_noServer->setObjectName(QStringLiteral("volumeNoServer"));
    m_noServer->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_noServer, AppStyle::secondary(this));
    row->addWidget(m_noServer);
    row->addStretch(1);
    refresh();
    // Connected after the first refresh, so filling in the stored value does not count as an edit.
    // The cast matters: 250 gives 0.25, while integer division would give 0 for every position
    // below 1000.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setVolume(double(value) / steps); });
    if (m_volumes)
        connect(m_volumes, &AppVolumeService::soundChanged, this, &VolumeRow::refresh);
}

double VolumeRow::volume() const {
    if (!m_workspace)
        return 1;
    return m_workspace->appVolumes().value(m_bundleID, 1.0);
}

QString VolumeRow::percentText(double volume) {
    const QLocale locale;
    return locale.toString(qRound(std::clamp(volume, 0.0, 1.0) * 100)) + locale.percent();
}

void VolumeRow::refresh() {
    const double v = volume();
    // Only a stored 0 is muted; a missing entry reads as 1. A stored 0.001 is shown as 0 percent
    // but keeps the sound wave symbol.
    const bool muted = m_workspace && m_workspace->appVolumes().value(m_bundleID, 1.0) == 0.0 &&
                       m_workspace->appVolumes().contains(m_bundleID);
    const QString symbol = muted ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2");
    m_icon->setProperty("symbol", symbol);
    m_icon->setPixmap(SymbolIcons::pixmap(symbol, 14, AppStyle::secondary(this), devicePixelRatioF()));
    m_percent->setText(percentText(v));
    m_noServer->setVisible(m_volumes && m_volumes->server() == AppVolumeService::Server::notFound);
    const int position = int(std::lround(std::clamp(v, 0.0, 1.0) * steps));
    // A handle the user is holding is left alone. The blocker keeps setValue from running
    // setVolume, which would store and save again on a mere redraw.
    if (m_slider->value() != position && !m_slider->isSliderDown()) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(position);
    }
}

void VolumeRow::setVolume(double value) {
    if (!m_workspace || m_workspace->isDeleted())
        return;
    m_workspace->setVolume(value, m_bundleID);
    if (m_save)
        m_save();
    // The service gets the volumes of the active workspace only; for another workspace the edit is
    // just stored.
    if (m_volumes && m_appState.activeWorkspaceID() == m_workspace->id())
        m_volumes->apply(m_workspace->appVolumes());
    refresh();
}

} // namespace zenspan
