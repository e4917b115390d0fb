#pragma once

#include "model/DisplayInfo.h"
#include "model/Hotkey.h"
#include "model/UserDefaults.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

namespace zenspan {

// The application-wide observable state: settings kept in the user defaults, the active
// workspace, the connected displays, the Accessibility trust and the capture request. One
// instance for the life of the process; main thread only.
//
// Each property's signal fires only when the value really changes; the persisted ones still
// write their key on every assignment.
class AppState : public QObject {
    Q_OBJECT
public:
    // Asks whether this process may work with other applications' windows (the permission
    // service's isTrusted()).
    using TrustCheck = std::function<bool()>;

    // Keys in the user defaults.
    static const QString activeWorkspaceIDKey;       // "activeWorkspaceID"
    static const QString captureHotkeyKey;           // "captureHotkey"
    static const QString keepDisplaysAwakeKey;       // "keepDisplaysAwake"
    static const QString windowThumbnailsKey;        // "windowThumbnails"
    static const QString autoSwitchEnabledKey;       // "autoSwitchEnabled"
    static const QString askBeforeSwitchingKey;      // "askBeforeSwitching"
    static const QString autoSaveCheckIntervalKey;   // "autoSaveCheckInterval"
    static const QString hasCompletedOnboardingKey;  // "hasCompletedOnboarding"
    static const QString obsoleteCloseOtherWindowsKey; // "closeOtherWindows", removed at start

    static constexpr qint64 defaultCheckInterval = 30;
    static constexpr qint64 minimumCheckInterval = 10;
    static constexpr qint64 maximumCheckInterval = 600;

    // Control-Option-C (key code 8).
    static Hotkey defaultCaptureHotkey();

    // Reads the settings (see each property) and removes the obsolete key.
    AppState(TrustCheck permissions, UserDefaults& defaults, QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }

    // Not persisted.
    bool isAccessibilityTrusted() const { return m_accessibilityTrusted; }
    void setAccessibilityTrusted(bool v);
    // Not persisted (see completeOnboarding()).
    bool needsOnboarding() const { return m_needsOnboarding; }
    void setNeedsOnboarding(bool v);

    // Stored as its upper-case text; none removes the key.
    const std::optional<QUuid>& activeWorkspaceID() const { return m_activeWorkspaceID; }
    void setActiveWorkspaceID(const std::optional<QUuid>& v);
    // Stored as the hot key's JSON text, or "none".
    const std::optional<Hotkey>& captureHotkey() const { return m_captureHotkey; }
    void setCaptureHotkey(const std::optional<Hotkey>& v);
    bool keepDisplaysAwake() const { return m_keepDisplaysAwake; }
    void setKeepDisplaysAwake(bool v);
    bool windowThumbnails() const { return m_windowThumbnails; }
    void setWindowThumbnails(bool v);
    bool autoSwitchEnabled() const { return m_autoSwitchEnabled; }
    void setAutoSwitchEnabled(bool v);
    bool askBeforeSwitching() const { return m_askBeforeSwitching; }
    void setAskBeforeSwitching(bool v);
    // Seconds between Auto Save checks, always 10…600: a value outside is held to the range
    // before it is stored or announced.
    qint64 autoSaveCheckInterval() const { return m_autoSaveCheckInterval; }
    void setAutoSaveCheckInterval(qint64 v);

    // Not persisted.
    const QList<DisplayInfo>& connectedDisplays() const { return m_connectedDisplays; }
    void setConnectedDisplays(const QList<DisplayInfo>& v);
    bool isCaptureRequested() const { return m_captureRequested; }
    void setCaptureRequested(bool v);

    // Asks the trust check again; assigns only a different answer.
    void refreshAccessibilityTrust();
    // Stores "hasCompletedOnboarding" = true, then clears needsOnboarding.
    void completeOnboarding();

signals:
    void accessibilityTrustedChanged();
    void needsOnboardingChanged();
    void activeWorkspaceIDChanged();
    void captureHotkeyChanged();
    void keepDisplaysAwakeChanged();
    void windowThumbnailsChanged();
    void autoSwitchEnabledChanged();
    void askBeforeSwitchingChanged();
    void autoSaveCheckIntervalChanged();
    void connectedDisplaysChanged();
    void captureRequestedChanged();

private:
    TrustCheck m_permissions;
    UserDefaults& m_defaults;

    bool m_accessibilityTrusted = false;
    bool m_needsOnboarding = true;
    std::optional<QUuid> m_activeWorkspaceID;
    std::optional<Hotkey> m_captureHotkey;
    bool m_keepDisplaysAwake = true;
    bool m_windowThumbnails = false;
    bool m_autoSwitchEnabled = true;
    bool m_askBeforeSwitching = true;
    qint64 m_autoSaveCheckInterval = defaultCheckInterval;
    QList<DisplayInfo> m_connectedDisplays;
    bool m_captureRequested = false;
};

} // namespace zenspan
