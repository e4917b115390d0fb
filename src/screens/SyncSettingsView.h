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
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zenspan {

class Clock;

// The Sync page of the settings window: sync on or off, how often, the sync folder that a
// file-sync program replicates between the user's computers, the state of sync in one line
// with Sync Now, and this computer's name. Every control writes the service at once.
//
// Under them: the sync code, shown in place when the user asks for it with "Show sync code"
// (on a computer that holds the key) and, once, when the user first looks at the page after
// this computer made a new key; "Add this computer", which takes the code typed on another
// computer's page; and how many files of the folder were ignored as not written by the user's
// computers.
//
// Object names: "syncToggle", "syncIntervalPicker", "syncFolderPath", "syncFolderButton",
// "syncStatusText", "syncProgress", "syncNowButton", "syncShowCodeButton", "syncCodeText",
// "syncCodeField", "syncJoinButton", "syncJoinResult", "syncIgnoredText", "deviceNameText".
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
    static QString ignoredText(int files);
    static QString joinedText(SyncAccount::Joined joined);

    // "Sync Now": a full pass, started on its own task.
    void syncNow();
    // "Choose…": asks for a folder and makes it the sync folder.
    void chooseFolder();
    // "Add this computer": joins with the code in the field.
    void join();
    // "Show sync code": shows the code of the key this computer holds, in place.
    void showCode();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showNewCode();
    void showCodeText(const QString& code);
    void hideCode();
    void clearJoinResult();

    QPointer<SyncService> m_sync;
    Clock& m_clock;
    FolderChooser m_chooseFolder;
    QCheckBox* m_toggle = nullptr;
    QComboBox* m_interval = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_syncNow = nullptr;
    QPushButton* m_showCode = nullptr;
    QLabel* m_codeText = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_join = nullptr;
    QLabel* m_joinResult = nullptr;
    bool m_joined = false; // m_joinResult says this computer was added
    QLabel* m_ignored = nullptr;
};

} // namespace zenspan
