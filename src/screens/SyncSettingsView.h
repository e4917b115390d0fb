#pragma once

#include "sync/SyncService.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zenspan {

class Clock;

// The Sync page of the settings window: sync on or off, how often, the sync folder that a
// file-sync program replicates between the user's computers, the state of sync in one line
// with Sync Now, and this computer's name. Every control writes the service at once.
//
// Object names: "syncToggle", "syncIntervalPicker", "syncFolderPath", "syncFolderButton",
// "syncStatusText", "syncProgress", "syncNowButton", "deviceNameText".
class SyncSettingsView final : public QWidget {
    Q_OBJECT
public:
    enum class StatusColor { secondary, orange };
    // Asks the user for a folder; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;

    SyncSettingsView(SyncService& sync, Clock& clock, FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    static QString statusText(const SyncService::Status& status, const std::optional<QDateTime>& lastSync,
                              const QDateTime& now);
    static StatusColor statusColor(const SyncService::Status& status);
    static bool isSyncNowDisabled(bool enabled, const SyncService::Status& status);
    static QString intervalLabel(SyncSchedule::Interval interval);

    // "Sync Now": a full pass, started on its own task.
    void syncNow();
    // "Choose…": asks for a folder and makes it the sync folder.
    void chooseFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<SyncService> m_sync;
    Clock& m_clock;
    FolderChooser m_chooseFolder;
    QCheckBox* m_toggle = nullptr;
    QComboBox* m_interval = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_syncNow = nullptr;
};

} // namespace zenspan
