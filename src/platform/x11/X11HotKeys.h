#pragma once

#include "platform/HotKeys.h"

#include <QHash>
#include <QList>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>



namespace zenspan {

class X11Connection;

// Global hot keys as passive key grabs on the root window of the shared X connection. Each
// combination is grabbed once for every state of the lock modifiers (Caps Lock, Num Lock), so
// that it works whichever of them is on; a grab the server refuses (BadAccess: another client
// holds the key) counts as refused. Presses arrive with the connection's other events on the
// main thread. A change of the keyboard mapping grabs every held combination anew; one the new
// mapping can't grab is lost until a later change of the mapping grabs it again.
class X11HotKeys final : public HotKeys {
public:
    explicit X11HotKeys(X11Connection& connection);
    ~X11HotKeys() override;

    QSet<KeyCombination> change(const QList<KeyCombination>& release, const QList<KeyCombination>& take) override;
    QSet<KeyCombination> lost() const override { return m_lost; }
    bool canTake(const KeyCombination& combination) override;

    // The X modifier mask of a combination (without lock modifiers).
    static quint16 modifierMask(quint32 modifiers);
    // The keysym of a keycode at level 0 (no modifiers) on the shared connection's keyboard.
    static std::optional<quint32> baseKeysym(quint8 keycode);

private:
    struct Grab {
        QList<xcb_keycode_t> keycodes;
        quint16 mask = 0;
    };
    void loadKeyboard();
    // Grabs one combination with every lock variant; false (and nothing left grabbed) when the
    // server refused any of them or the key is not on this keyboard. Batched: the requests go
    // out first and the answers are read together.
    QList<bool> grabAll(const QList<KeyCombination>& combinations, QList<Grab>* grabs);
    void ungrab(const Grab& grab);
    QList<quint16> lockVariants() const;
    void handleEvent(const xcb_generic_event_t* event);

    X11Connection& m_connection;
    xcb_key_symbols_t* m_symbols = nullptr;
    quint16 m_numLockMask = 0;
    QHash<KeyCombination, Grab> m_held;
    QSet<KeyCombination> m_lost;
    int m_pressSubscription = 0;
    int m_releaseSubscription = 0;
    int m_mappingSubscription = 0;
    // The last release per keycode: a press at the same server time is the keyboard repeating.
    QHash<xcb_keycode_t, xcb_timestamp_t> m_released;
};

} // namespace zenspan
