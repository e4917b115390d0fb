#pragma once

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QtGlobal>
#include <functional>

namespace zenspan {

// One physical key combination: a virtual key code (see KeySymbols) and the modifier keys held,
// in the same bits as a stored hot key: 1 Control, 2 Alt, 4 Shift, 8 Super. Lock keys (Caps
// Lock, Num Lock) never take part.
struct KeyCombination {
    static constexpr quint32 control = 1;
    static constexpr quint32 alt = 2;
    static constexpr quint32 shift = 4;
    static constexpr quint32 super = 8;
    static constexpr quint32 modifierBits = control | alt | shift | super;

    quint32 keyCode = 0;
    quint32 modifiers = 0;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

inline size_t qHash(const KeyCombination& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.keyCode, k.modifiers);
}

// The desktop's global hot keys: key combinations that reach this application whichever
// application is in front. Main thread only.
class HotKeys {
public:
    virtual ~HotKeys() = default;

    // Releases `release`, then takes `take`, in one go. Returns the combinations of `take` that
    // the desktop refused (another program holds them, or the keyboard has no such key); the
    // others are held from now on. Releasing a combination that is not held does nothing.
    virtual QSet<KeyCombination> change(const QList<KeyCombination>& release, const QList<KeyCombination>& take) = 0;

    // The combinations taken that are not held now: a change of the keyboard's mapping took their
    // key away (or another program took it meanwhile). They stay wanted, are taken again at the
    // next change of the mapping, and count as refused meanwhile.
    virtual QSet<KeyCombination> lost() const { return {}; }
    // Called on the main thread when lost() changed by itself (not by change()).
    std::function<void()> onLostChanged;
    // Whether `combination` could be taken now: true when this application holds it already;
    // otherwise it is taken and let go at once, and false when the desktop refused it (another
    // program holds it, or the keyboard has no such key). Without a desktop: true.
    virtual bool canTake(const KeyCombination& combination) { return true; }

    // Called on the main thread, once per press (not for the keyboard's auto-repeat), with a
    // combination that is held.
    std::function<void(const KeyCombination&)> onPressed;
};

} // namespace zenspan
