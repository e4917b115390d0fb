#include "screens/SyncSettingsView.h"

#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/RelativeDateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zenspan {

namespace {

const QList<SyncSchedule::Interval> kIntervals{SyncSchedule::Interval::hourly, SyncSchedule::Interval::fourHours,
                                               SyncSchedule::Interval::daily, SyncSchedule::Interval::manual};

} // namespace

QString SyncSettingsView::intervalLabel(SyncSchedule::Interval interval) {
    switch (interval) {
    case SyncSchedule::Interval::hourly: return localized("Every hour");
    case SyncSchedule::Interval::fourHours: return localized("Every 4 hours");
    case SyncSchedule::Interval::daily: return localized("Daily");
    case SyncSchedule::Interval::manual: return localized("Manually");
    }
    return {};
}

QString SyncSettingsView::statusText(const SyncService::Status& status, const std::optional<QDateTime>& lastSync,
                                     const QDateTime& now) {
    using Kind = SyncService::Status::Kind;
    switch (status.kind) {
    case Kind::failed: return localized("Last sync failed: %1").arg(status.message);
    case Kind::off: return localized("Sync is off — workspaces stay on this computer.");
    case Kind::unavailable: return localized("Choose a sync folder to sync with your other computers.");
    case Kind::notSignedIn: return localized("The sync folder can't be reached — check that it's there.");
    case Kind::idle:
        if (!lastSync)
            return localized("Not synced yet.");
        return localized("Last synced %1").arg(RelativeDateText::named(*lastSync, now));
    case Kind::syncing: return localized("Syncing…");
    }
    return {};
}

SyncSettingsView::StatusColor SyncSettingsView::statusColor(const SyncService::Status& status) {
    using Kind = SyncService::Status::Kind;
    switch (status.kind) {
    case Kind::failed:
    case Kind::unavailable:
    case Kind::notSignedIn: return StatusColor::orange;
    default: return StatusColor::secondary;
    }
}

bool SyncSettingsView::isSyncNowDisabled(bool enabled, const SyncService::Status& status) {
    if (!enabled)
        return true;
    return status.kind == SyncService::Status::Kind::syncing || status.kind == SyncService::Status::Kind::unavailable;
}

SyncSettingsView::SyncSettingsView(SyncService& sync, Clock& clock, FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent), m_sync(&sync), m_clock(clock), m_chooseFolder(std::move(chooseFolder)) {
    setObjectName(QStringLiteral("syncSettingsView"));
    if (!m_chooseFolder)
        m_chooseFolder = [](QWidget* parent, const QString& current) {
            return QFileDialog::getExistingDirectory(parent, localized("Choose the Sync Folder"),
                                                     current.isEmpty() ? QDir::homePath() : current);
        };
    auto* page = new QVBoxLayout(this);
    page->setSpacing(10);

    auto* box = new QGroupBox(this);
    auto* form = new QFormLayout(box);
    m_toggle = new QCheckBox(localized("Sync with your other computers"), box);
    m_toggle->setObjectName(QStringLiteral("syncToggle"));
    form->addRow(m_toggle);

    m_interval = new QComboBox(box);
    m_interval->setObjectName(QStringLiteral("syncIntervalPicker"));
    for (SyncSchedule::Interval i : kIntervals)
        m_interval->addItem(intervalLabel(i));
    form->addRow(localized("Sync"), m_interval);

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLabel(box);
    m_folder->setObjectName(QStringLiteral("syncFolderPath"));
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = new QPushButton(localized("Choose…"), box);
    choose->setObjectName(QStringLiteral("syncFolderButton"));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(choose);
    form->addRow(localized("Sync folder"), folderRow);

    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(box);
    m_status->setObjectName(QStringLiteral("syncStatusText"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_progress = new QProgressBar(box);
    m_progress->setObjectName(QStringLiteral("syncProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 10);
    m_syncNow = new QPushButton(localized("Sync Now"), box);
    m_syncNow->setObjectName(QStringLiteral("syncNowButton"));
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_progress, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_syncNow, 0, Qt::AlignVCenter);
    form->addRow(statusRow);
    page->addWidget(box);

    auto* footer = new QLabel(localized("Also syncs when Zenspan opens and before it quits. Workspaces, their apps, rules, "
                                        "what each window shows and the time statistics are shared; where windows stand "
                                        "and the snapshots stay on each computer. The sync folder must be one that a file "
                                        "sync program keeps the same on all your computers."),
                              this);
    AppStyle::makeCaption(footer);
    page->addWidget(footer);

    auto* deviceBox = new QGroupBox(this);
    auto* deviceForm = new QFormLayout(deviceBox);
    auto* device = new QLabel(sync.deviceName(), deviceBox);
    device->setObjectName(QStringLiteral("deviceNameText"));
    device->setTextFormat(Qt::PlainText);
    deviceForm->addRow(localized("This Computer"), device);
    page->addWidget(deviceBox);
    page->addStretch(1);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_sync)
            m_sync->setEnabled(on);
    });
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        if (m_sync && index >= 0 && index < kIntervals.size())
            m_sync->setInterval(kIntervals[index]);
    });
    connect(choose, &QPushButton::clicked, this, &SyncSettingsView::chooseFolder);
    connect(m_syncNow, &QPushButton::clicked, this, &SyncSettingsView::syncNow);
    for (auto signal : {&SyncService::statusChanged, &SyncService::lastSyncChanged, &SyncService::enabledChanged,
                        &SyncService::intervalChanged, &SyncService::syncFolderChanged})
        connect(&sync, signal, this, &SyncSettingsView::refresh);
    refresh();
}

void SyncSettingsView::showEvent(QShowEvent* event) {
    refresh(); // the relative time of the last sync
    QWidget::showEvent(event);
}

void SyncSettingsView::refresh() {
    if (!m_sync)
        return;
    const SyncService::Status status = m_sync->status();
    {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(m_sync->isEnabled());
    }
    m_interval->setCurrentIndex(int(kIntervals.indexOf(m_sync->interval())));
    m_interval->setEnabled(m_sync->isEnabled());
    m_folder->setText(m_sync->syncFolder().isEmpty() ? localized("None chosen")
                                                     : QDir::toNativeSeparators(m_sync->syncFolder()));
    m_status->setText(statusText(status, m_sync->lastSync(), m_clock.now()));
    AppStyle::setTextColor(m_status, statusColor(status) == StatusColor::orange ? AppStyle::orange()
                                                                                : AppStyle::secondary(this));
    m_progress->setVisible(status.kind == SyncService::Status::Kind::syncing);
    m_syncNow->setEnabled(!isSyncNowDisabled(m_sync->isEnabled(), status));
}

void SyncSettingsView::syncNow() {
    QPointer<SyncService> sync = m_sync;
    startMainActorTask([sync]() -> QCoro::Task<> {
        if (sync)
            co_await sync->syncNow(false);
    });
}

void SyncSettingsView::chooseFolder() {
    if (!m_sync)
        return;
    const QString folder = m_chooseFolder(this, m_sync->syncFolder());
    if (!folder.isEmpty() && m_sync)
        m_sync->setSyncFolder(QDir::cleanPath(folder));
}

} // namespace zenspan
