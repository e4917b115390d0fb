/*
 * Holds the settings and state the application shares and keeps the lasting part in UserDefaults.
 * The constructor loads the stored values, using defaults where settings are missing. Setters
 * update the member, and the defaults where the value lasts, before they signal, so a slot reads
 * the new state; they signal only on a real change. Accessibility trust, connected displays and
 * the capture request live in memory only.
 */
#include "model/AppState.h"

#include "support/Json.h"

#include <algorithm>

namespace zenspan {

// These names are the keys of values already stored on users' machines; a renamed key would make
// its setting fall back to the default.
const QString AppState::activeWorkspaceIDKey = QStringLiteral("activeWorkspaceID");
const QString AppState::captureHotkeyKey = QStringLiteral("captureHotkey");
const QString AppState::keepDisplaysAwakeKey = QStringLiteral("keepDisplaysAwake");
const QString AppState::windowThumbnailsKey = QStringLiteral("windowThumbnails");
const QString AppState::autoSwitchEnabledKey = QStringLiteral("autoSwitchEnabled");
const QString AppState::askBeforeSwitchingKey = QStringLiteral("askBeforeSwitching");
const QString AppState::autoSaveCheckIntervalKey = QStringLiteral("autoSaveCheckInterval");
const QString AppState::hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");
const QString AppState::obsoleteCloseOtherWindowsKey = QStringLiteral("closeOtherWindows");

namespace {

// Stored in place of a hotkey to tell "switched off" from "never set", which has no entry and gets
// the default.
const QString kNoHotkey = QStringLiteral("none");

qint64 clampInterval(qint64 v)
{
    // Used both on loading and on setting, so a stored value outside the range is held to it as
    // well.
    return std::clamp(v, AppState::minimumCheckInterval, AppState::maximumCheckInterval);
}

} // namespace

Hotkey AppState::defaultCaptureHotkey()
{
    return Hotkey{8, QStringLiteral("C"),
                  Hotkey::Modifiers(Hotkey::Modifiers::control | Hotkey::Modifiers::option)};
}

AppState::AppState(TrustCheck permissions, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_permissions(std::move(permissions)), m_defaults(defaults)
{
    // Without a check to call, the application counts as not trusted.
    m_accessibilityTrusted = m_permissions ? m_permissions() : false;
    m_needsOnboarding = !m_defaults.boolValue(hasCompletedOnboardingKey).value_or(false);

    if (auto text = m_defaults.stringValue(activeWorkspaceIDKey))
        m_activeWorkspaceID = json::uuidFromText(*text);

    const std::optional<QString> hotkeyText = m_defaults.stringValue(captureHotkeyKey);
    // No entry gives the default hotkey, "none" gives no hotkey, and text that cannot be decoded
    // gives the default again.
    if (!hotkeyText)
        m_captureHotkey = defaultCaptureHotkey();
    else if (*hotkeyText == kNoHotkey)
        m_captureHotkey = std::nullopt;
    else
        m_captureHotkey = Hotkey::decode(hotkeyText->toUtf8()).value_or(defaultCaptureHotkey());

    m_keepDisplaysAwake = m_defaults.boolValue(keepDisplaysAwakeKey).value_or(true);
    m_autoSwitchEnabled = m_defaults.boolValue(autoSwitchEnabledKey).value_or(true);
    m_windowThumbnails = m_defaults.boolValue(windowThumbnailsKey).value_or(false);
    m_askBeforeSwitching = m_defaults.boolValue(askBeforeSwitchingKey).value_or(true);
    m_autoSaveCheckInterval =
        clampInterval(m_defaults.integerValue(autoSaveCheckIntervalKey).value_or(defaultCheckInterval));

    // Nothing here reads this setting, so a value left under its key is dropped at each
    // construction.
    m_defaults.remove(obsoleteCloseOtherWindowsKey);
}

void AppState::setAccessibilityTrusted(bool v)
{
    if (v == m_accessibilityTrusted)
        return;
    m_accessibilityTrusted = v;
    emit accessibilityTrustedChanged();
}

void AppState::setNeedsOnboarding(bool v)
{
    if (v == m_needsOnboarding)
        return;
    m_needsOnboarding = v;
    emit needsOnboardingChanged();
}

void AppState::setActiveWorkspaceID(const std::optional<QUuid>& v)
{
    // Compared before the assignment, after which the two would be equal. The defaults are written
    // even when nothing changed, and no id removes the entry so that the next start finds none.
    const bool changed = v != m_activeWorkspaceID;
    m_activeWorkspaceID = v;
    if (v)
        m_defaults.set(activeWorkspaceIDKey, json::uuidText(*v));
    else
        m_defaults.remove(activeWorkspaceIDKey);
    if (changed)
        emit activeWorkspaceIDChanged();
}

void AppState::setCaptureHotkey(const std::optional<Hotkey>& v)
{
    const bool changed = v != m_captureHotkey;
    m_captureHotkey = v;
    // Stays "none" when there is no hotkey or its encoding comes out empty.
    QString stored = kNoHotkey;
    if (v) {
        const QByteArray json = v->encoded();
        if (!json.isEmpty())
            stored = QString::fromUtf8(json);
    }
    m_defaults.set(captureHotkeyKey, stored);
    if (changed)
        emit captureHotkeyChanged();
}

// The value is stored even when it equals the current one, so a choice that matches the default is
// still recorded and would outlast a change of that default.
#define ZENSPAN_STORED_BOOL(setter, member, key, signal)                                     \
    void AppState::setter(bool v)                                                            \
    {                                                                                        \
        const bool changed = v != member;                                                    \
        member = v;                                                                          \
        m_defaults.set(key, v);                                                              \
        if (changed)                                                                         \
            emit signal();                                                                   \
    }

ZENSPAN_STORED_BOOL(setKeepDisplaysAwake, m_keepDisplaysAwake, keepDisplaysAwakeKey,
                    keepDisplaysAwakeChanged)
ZENSPAN_STORED_BOOL(setWindowThumbnails, m_windowThumbnails, windowThumbnailsKey,
                    windowThumbnailsChanged)
ZENSPAN_STORED_BOOL(setAutoSwitchEnabled, m_autoSwitchEnabled, autoSwitchEnabledKey,
                    autoSwitchEnabledChanged)
ZENSPAN_STORED_BOOL(setAskBeforeSwitching, m_askBeforeSwitching, askBeforeSwitchingKey,
                    askBeforeSwitchingChanged)

#undef ZENSPAN_STORED_BOOL

void AppState::setAutoSaveCheckInterval(qint64 v)
{
    // Held to the range first, so no observer ever sees a value outside it.
    const qint64 clamped = clampInterval(v);
    // Compares the clamped value: a request above the maximum, while the maximum is already set,
    // gives no signal.
    const bool changed = clamped != m_autoSaveCheckInterval;
    m_autoSaveCheckInterval = clamped;
    m_defaults.set(autoSaveCheckIntervalKey, clamped);
    if (changed)
        emit autoSaveCheckIntervalChanged();
}

void AppState::setConnectedDisplays(const QList<DisplayInfo>& v)
{
    // The lists are compared in order, so the same displays in another order count as a change.
    if (v == m_connectedDisplays)
        return;
    m_connectedDisplays = v;
    emit connectedDisplaysChanged();
}

void AppState::setCaptureRequested(bool v)
{
    // A second request while one is pending gives no signal; the flag must go back to false before
    // a new request is noticed.
    if (v == m_captureRequested)
        return;
    m_captureRequested = v;
    emit captureRequestedChanged();
}

void AppState::refreshAccessibilityTrust()
{
    // Asks the check again, because trust can change outside the application while it runs.
    const bool trusted = m_permissions ? m_permissions() : false;
    if (trusted != m_accessibilityTrusted)
        setAccessibilityTrusted(trusted);
}

void AppState::completeOnboarding()
{
    // Stored before the signal, so a slot already finds onboarding recorded as done.
    // setNeedsOnboarding alone changes only the value in memory.
    m_defaults.set(hasCompletedOnboardingKey, true);
    setNeedsOnboarding(false);
}

} // namespace zenspan
