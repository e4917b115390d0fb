#include "automation/HotkeyService.h"

namespace zenspan {

SystemHotkeyService::SystemHotkeyService(HotKeys& keys) : m_keys(keys) {
    m_keys.onPressed = [this](const KeyCombination& combination) { fire(combination); };
    m_keys.onLostChanged = [this] {
        if (onRefusedChanged)
            onRefusedChanged();
    };
}

SystemHotkeyService::~SystemHotkeyService() {
    releaseKeys();
    unregisterAll();
    m_keys.onPressed = nullptr;
    m_keys.onLostChanged = nullptr;
}

KeyCombination SystemHotkeyService::combination(const Hotkey& hotkey) {
    // The two vocabularies share their modifier bits.
    return KeyCombination{hotkey.keyCode, quint32(hotkey.modifiers.rawValue()) & KeyCombination::modifierBits};
}

bool SystemHotkeyService::canRegister(const Hotkey& hotkey) {
    const KeyCombination k = combination(hotkey);
    return m_registered.contains(k) || m_keys.canTake(k);
}

QSet<Hotkey> SystemHotkeyService::registerHotkeys(const QList<Hotkey>& hotkeys) {
    QSet<Hotkey> refused;
    QHash<KeyCombination, Hotkey> wanted;
    for (const Hotkey& hotkey : hotkeys) {
        const KeyCombination k = combination(hotkey);
        const auto earlier = wanted.constFind(k);
        if (earlier != wanted.constEnd()) {
            if (*earlier != hotkey)
                refused.insert(hotkey); // the same keys under another label
            continue;
        }
        wanted.insert(k, hotkey);
    }

    // Keys taken for a while are held already, and stay held when no hot key wants them (they
    // are no hot key's any more all the same).
    QList<KeyCombination> dropped, release;
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        if (wanted.contains(it.key()))
            continue;
        dropped.append(it.key());
        if (!m_taken.contains(it.key()))
            release.append(it.key());
    }
    QList<KeyCombination> take;
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (!m_registered.contains(it.key()) && !m_taken.contains(it.key()))
            take.append(it.key());
    }
    for (const KeyCombination& k : std::as_const(dropped))
        m_registered.remove(k);

    const QSet<KeyCombination> refusedKeys =
        (release.isEmpty() && take.isEmpty()) ? QSet<KeyCombination>() : m_keys.change(release, take);
    const QSet<KeyCombination> lost = m_keys.lost();
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (lost.contains(it.key())) {
            refused.insert(it.value());
            m_registered.insert(it.key(), it.value()); // still wanted: taken when the keys come back
        } else if (refusedKeys.contains(it.key()))
            refused.insert(it.value());
        else
            m_registered.insert(it.key(), it.value()); // a new label on a held combination too
    }
    return refused;
}

void SystemHotkeyService::unregisterAll() {
    if (m_registered.isEmpty())
        return;
    QList<KeyCombination> release;
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        if (!m_taken.contains(it.key()))
            release.append(it.key());
    }
    if (!release.isEmpty())
        m_keys.change(release, {});
    m_registered.clear();
}

QSet<KeyCombination> SystemHotkeyService::takeKeys(const QList<KeyCombination>& keys,
                                                  std::function<void(const KeyCombination&)> pressed) {
    releaseKeys();
    QList<KeyCombination> take;
    for (const KeyCombination& k : keys) {
        if (!m_registered.contains(k) && !take.contains(k))
            take.append(k);
    }
    const QSet<KeyCombination> refused = take.isEmpty() ? QSet<KeyCombination>() : m_keys.change({}, take);
    for (const KeyCombination& k : std::as_const(take)) {
        if (!refused.contains(k))
            m_taken.insert(k);
    }
    m_takenPressed = std::move(pressed);
    return refused;
}

void SystemHotkeyService::releaseKeys() {
    m_takenPressed = nullptr;
    if (m_taken.isEmpty())
        return;
    QList<KeyCombination> release;
    for (const KeyCombination& k : std::as_const(m_taken)) {
        if (!m_registered.contains(k))
            release.append(k);
    }
    m_taken.clear();
    if (!release.isEmpty())
        m_keys.change(release, {});
}

void SystemHotkeyService::fire(const KeyCombination& combination) {
    const auto found = m_registered.constFind(combination);
    if (found == m_registered.constEnd() && m_taken.contains(combination)) {
        // A copy: the handler may let go of the keys (and of itself).
        const auto pressed = m_takenPressed;
        if (pressed)
            pressed(combination);
        return;
    }
    if (found == m_registered.constEnd() || !onTrigger)
        return;
    const Hotkey hotkey = *found; // onTrigger may register anew
    onTrigger(hotkey);
}

} // namespace zenspan
