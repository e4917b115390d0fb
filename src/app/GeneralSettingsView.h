#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace zenspan {

class AppDependencies;
class AppState;
class Clock;
class PermissionPolling;
class UserDefaults;
class WindowServer;

// The General page of the settings window: opening at login, keeping displays awake, window
// pictures, the countdown before automatic switches, the Auto Save check interval, the
// confirmation before deleting snapshots, the permissions and the version. Every control
// writes its setting at once (AppState stores each of its settings in its setter; the page's
// own key goes to the user defaults); there is no Apply.
//
// Rows of components that do not exist yet (the per-app volume's audio permission, the
// Automation permissions list, the update controller) are left out until they exist.
//
// Object names: "openAtLoginToggle", "loginApprovalCaption", "loginErrorText",
// "keepDisplaysAwakeToggle", "windowThumbnailsToggle", "screenRecordingWarning",
// "screenRecordingButton", "askBeforeSwitchingToggle", "autoSaveIntervalPicker",
// "askBeforeDeletingSnapshotsToggle", "accessibilityGranted", "accessibilityGrantButton",
// "versionText", "automaticUpdatesToggle", "checkForUpdatesButton".
class GeneralSettingsView final : public QWidget {
    Q_OBJECT
public:
    static const QString askBeforeDeletingSnapshotsKey; // "askBeforeDeletingSnapshots"

    // The update controller's part of the page; absent until the updater exists.
    struct Updates {
        std::function<bool()> automaticallyChecks;
        std::function<void(bool)> setAutomaticallyChecks;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> checkForUpdates;
    };

    struct Environment {
        // Whether screen capture is allowed (preflight, never asks); none: always allowed.
        std::function<bool()> screenCaptureAllowed;
        // Asks for screen-capture access (and opens its settings page where needed).
        std::function<void()> requestScreenCaptureAccess;
        // The application's version keys; values that are not text read as "?".
        QVariant shortVersion;
        QVariant buildVersion;
        std::optional<Updates> updates;
    };

    GeneralSettingsView(AppState& appState, AppDependencies& dependencies, UserDefaults& defaults, Clock& clock,
                        Environment environment, QWidget* parent = nullptr);

    // Applies the login toggle's new value: nothing when the system already agrees (the last
    // error stays); otherwise registers or unregisters, clearing the error on success; on
    // failure shows the system's message and puts the toggle back to the system's state.
    void setOpenAtLogin(bool on);
    bool openAtLogin() const { return m_openAtLogin; }
    const std::optional<QString>& loginError() const { return m_loginError; }

    // "Check Again" of the window-manager row: the platform's trust check with its prompt, its
    // settings page where there is one (none on X11), then the trust read anew.
    void promptForAccessibility();

    // "15 s", "30 s", "1 min", "2 min", "5 min".
    static QString intervalLabel(qint64 seconds);
    static const QList<qint64>& intervalOptions();
    // "<short version> (<build>)", "?" for a value that is not text.
    static QString versionText(const QVariant& shortVersion, const QVariant& buildVersion);

    PermissionPolling* polling() const { return m_polling; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateFromSources();
    // The sound-server row, from what the volume service last found.
    void updateSoundServer();

    AppState& m_appState;
    AppDependencies& m_dependencies;
    UserDefaults& m_defaults;
    Environment m_environment;
    bool m_openAtLogin = false;
    std::optional<QString> m_loginError;

    QCheckBox* m_loginToggle = nullptr;
    QLabel* m_approvalCaption = nullptr;
    QLabel* m_loginErrorLabel = nullptr;
    QCheckBox* m_keepAwakeToggle = nullptr;
    QCheckBox* m_thumbnailsToggle = nullptr;
    QWidget* m_screenRecordingWarning = nullptr;
    QCheckBox* m_askSwitchToggle = nullptr;
    QComboBox* m_intervalPicker = nullptr;
    QCheckBox* m_askDeleteToggle = nullptr;
    QLabel* m_accessibilityGranted = nullptr;
    QWidget* m_accessibilityGrant = nullptr;
    QLabel* m_soundServerIcon = nullptr;
    QLabel* m_soundServerState = nullptr;
    QLabel* m_soundServerCaption = nullptr;
    QCheckBox* m_automaticUpdatesToggle = nullptr;
    QWidget* m_checkForUpdatesButton = nullptr;
    PermissionPolling* m_polling = nullptr;
};

} // namespace zenspan
