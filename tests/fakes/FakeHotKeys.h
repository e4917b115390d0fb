#pragma once

#include "platform/HotKeys.h"

#include <QList>
#include <QSet>

namespace zenspan {

// In-memory global hot keys: combinations in `refuse` are refused; press() fires a held one.
class FakeHotKeys final : public HotKeys {
public:
    QSet<KeyCombination> change(const QList<KeyCombination>& release, const QList<KeyCombination>& take) override {
        ++changes;
        for (const KeyCombination& k : release) {
            if (held.remove(k))
                ++released;
        }
        QSet<KeyCombination> refused;
        for (const KeyCombination& k : take) {
            if (held.contains(k))
                continue;
            if (refuse.contains(k)) {
                refused.insert(k);
                continue;
            }
            held.insert(k);
            ++taken;
        }
        return refused;
    }
    QSet<KeyCombination> lost() const override { return lostKeys; }
    // The keyboard's mapping changed: `keys` (held or lost before) are lost now.
    void loseKeys(const QSet<KeyCombination>& keys) {
        lostKeys = keys;
        if (onLostChanged)
            onLostChanged();
    }
    bool canTake(const KeyCombination& k) override {
        ++probes;
        return held.contains(k) || !refuse.contains(k);
    }
    // Presses a combination: fires only when it is held, as the desktop would.
    bool press(const KeyCombination& k) {
        if (!held.contains(k) || !onPressed)
            return false;
        onPressed(k);
        return true;
    }

    QSet<KeyCombination> refuse;
    QSet<KeyCombination> held;
    QSet<KeyCombination> lostKeys;
    int changes = 0;
    int taken = 0;
    int released = 0;
    int probes = 0;
};

} // namespace zenspan
