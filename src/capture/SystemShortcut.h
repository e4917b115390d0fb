#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QtGlobal>

namespace zenspan {

// A keyboard shortcut the desktop itself uses: a virtual key code and the modifier mask of the
// shortcut in the stored system encoding (only the bits 0x1b00; command stands for Super and
// option for Alt). Neither the hot-key plan nor a capture draft's proposal uses a hot key that
// one of these already takes.
struct SystemShortcut {
    // Modifier bits.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;
    static constexpr quint32 modifierMask = command | shift | option | control; // 0x1b00

    quint32 keyCode = 0;
    quint32 carbonModifiers = 0;

    friend bool operator==(const SystemShortcut&, const SystemShortcut&) = default;

    // The shortcuts the system has enabled, modifiers masked to 0x1b00; empty when they cannot
    // be read.
    static QSet<SystemShortcut> enabledSystemShortcuts();
};

inline size_t qHash(const SystemShortcut& s, size_t seed = 0) noexcept {
    return qHashMulti(seed, s.keyCode, s.carbonModifiers);
}

} // namespace zenspan
