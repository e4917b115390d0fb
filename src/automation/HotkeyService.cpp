/*
 * Turns lists of hot keys into the smallest change of key grabs and turns presses back into hot
 * keys. m_registered, keyed by physical combination, is the shared record: registerHotkeys()
 * compares the wanted keys with it, canRegister() consults it before trying the desktop, and
 * fire() uses it to find the hot key to report.
 */
#include "automation/HotkeyService.h"

namespace zenspan {

SystemHotkeyService::SystemHotkeyService(HotKeys& keys) : m_keys(keys) {
    m_keys.onPressed = [this](const KeyCombination& combination) { fire(combination); };
    m_keys.onLostChanged = [this] {
        if (onRefusedChanged)
            onRefusedChanged();
    };
}

// The keys object must outlive this service: its grabs are released first, then the callbacks that
// capture `this` are cleared.
SystemHotkeyService::~SystemHotkeyService() {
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
    // The first hot key on a combination wins; an exact repeat is skipped without being refused.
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

    // With A and B held and B and C wanted, A is released, C is taken and the grab on B is left
    // alone.
    QList<KeyCombination> release;
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        if (!wanted.contains(it.key()))
            release.append(it.key());
    }
    QList<KeyCombination> take;
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (!m_registered.contains(it.key()))
            take.append(it.key());
    }
    for (const KeyCombination& k : std::as_const(release))
        m_registered.remove(k);

    // When nothing differs the desktop is not asked at all. A refused combination stays out of
    // m_registered, so the next registration tries it again.
    const QSet<KeyCombination> refusedKeys =
        (release.isEmpty() && take.isEmpty()) ? QSet<KeyCombination>() : m_keys.change(release, take);
    // Read after the change and tested before the refusals, so lost keys stay registered although
    // they are reported as refused.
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
    m_keys.change(m_registered.keys(), {});
    m_registered.clear();
}

// A press whose combination is no longer registered is dropped.
void SystemHotkeyService::fire(const KeyCombination& combination) {
    const auto found = m_registered.constFind(combination);
    if (found == m_registered.constEnd() || !onTrigger)
        return;
    const Hotkey hotkey = *found; // onTrigger may register anew
    onTrigger(hotkey);
}

} // namespace zenspan
