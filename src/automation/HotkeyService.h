#pragma once

#include "model/Hotkey.h"
#include "platform/HotKeys.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

namespace zenspan {

// Where global hot keys meet the desktop: registers a list of hot keys (replacing every earlier
// registration), reports those refused, and hands a pressed one to onTrigger on the main thread.
class HotkeyService {
public:
    virtual ~HotkeyService() = default;
    // Replaces every earlier registration with `hotkeys`; returns those refused.
    virtual QSet<Hotkey> registerHotkeys(const QList<Hotkey>& hotkeys) = 0;
    virtual void unregisterAll() = 0;
    // Whether the desktop would let `hotkey` be registered now (one registered already counts
    // as yes). Tries it: call it on a key press or a proposal, not on every redraw.
    virtual bool canRegister(const Hotkey& hotkey) { return true; }

    std::function<void(const Hotkey&)> onTrigger;
    // Called when hot keys registered earlier became refused, or refused ones became held again,
    // without a registration (the keyboard changed): register again to learn which.
    std::function<void()> onRefusedChanged;
};

// The hot-key service over the desktop's global hot keys. A registration keeps the grabs that
// stay wanted and changes only the difference (the store saves often, and every save registers
// the plan again). Two hot keys on one physical combination (they differ in their label only)
// cannot both be registered: the second is refused. A registered hot key whose keys the keyboard
// lost stays registered, and is reported refused until the keyboard has its keys again.
class SystemHotkeyService final : public HotkeyService {
public:
    explicit SystemHotkeyService(HotKeys& keys);
    ~SystemHotkeyService() override;

    QSet<Hotkey> registerHotkeys(const QList<Hotkey>& hotkeys) override;
    void unregisterAll() override;
    bool canRegister(const Hotkey& hotkey) override;

    static KeyCombination combination(const Hotkey& hotkey);
    // The hot keys registered now.
    QList<Hotkey> registered() const { return m_registered.values(); }

private:
    void fire(const KeyCombination& combination);

    HotKeys& m_keys;
    QHash<KeyCombination, Hotkey> m_registered;
};

} // namespace zenspan
