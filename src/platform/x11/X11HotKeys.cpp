/*
 * Turns key combinations into passive grabs on the root window, and the key events that come back
 * into calls of onPressed. loadKeyboard() must run before grabs are made: it reads the key symbols
 * and the Num Lock mask that grabAll() and ungrab() build their requests from. change() and
 * canTake() both go through grabAll(), which sends a batch of requests and then collects the
 * answers. A combination sits either in m_held, with the key codes it was granted on, or in
 * m_lost, never in both. When the keyboard's mapping changes, handleEvent() lets go, reloads and
 * grabs again, in that order.
 */
#include "platform/x11/X11HotKeys.h"

#include "platform/KeySymbols.h"
#include "platform/x11/X11Connection.h"
#include "support/Logging.h"

#include <xcb/xcb_keysyms.h>
#include <cstdlib>

namespace zenspan {

namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;

} // namespace

// Grabs nothing yet; it loads the keyboard so that the first change() can. The three handlers
// capture `this`, which is why the destructor has to end the subscriptions. MappingNotify carries
// no window, so it is subscribed to without one.
X11HotKeys::X11HotKeys(X11Connection& connection) : m_connection(connection) {
    loadKeyboard();
    const xcb_window_t root = m_connection.root();
    m_pressSubscription = m_connection.subscribe(root, XCB_KEY_PRESS, [this](const xcb_generic_event_t* e) { handleEvent(e); });
    m_releaseSubscription = m_connection.subscribe(root, XCB_KEY_RELEASE, [this](const xcb_generic_event_t* e) { handleEvent(e); });
    m_mappingSubscription = m_connection.subscribe(XCB_WINDOW_NONE, XCB_MAPPING_NOTIFY, [this](const xcb_generic_event_t* e) { handleEvent(e); });
}

// Ungrabs first, while m_numLockMask still has the value the grabs were made with. The flush is
// needed because xcb only buffers the ungrab requests.
X11HotKeys::~X11HotKeys() {
    for (const Grab& grab : std::as_const(m_held))
        ungrab(grab);
    m_connection.flush();
    m_connection.unsubscribe(m_pressSubscription);
    m_connection.unsubscribe(m_releaseSubscription);
    m_connection.unsubscribe(m_mappingSubscription);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

// Alt is taken to be Mod1 and Super to be Mod4; the server's modifier mapping isn't consulted.
// Control with Shift, for example, gives 4 | 1 = 5. Other bits in `modifiers` are dropped.
quint16 X11HotKeys::modifierMask(quint32 modifiers) {
    quint16 mask = 0;
    if (modifiers & KeyCombination::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyCombination::alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & KeyCombination::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyCombination::super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Being static, it has no m_symbols to use and builds a symbol table for the one lookup, then
// frees it. Key code 0 is no key in X, and a key without a symbol gives none as well.
std::optional<quint32> X11HotKeys::baseKeysym(quint8 keycode) {
    X11Connection* connection = X11Connection::shared();
    if (!connection || keycode == 0)
        return std::nullopt;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection->xcb());
    if (!symbols)
        return std::nullopt;
    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, keycode, 0);
    xcb_key_symbols_free(symbols);
    if (sym == XCB_NO_SYMBOL)
        return std::nullopt;
    return sym;
}

// Replaces both the symbol table and the Num Lock mask. Existing grabs must be released before
// this runs: ungrab() works out the lock variants from the current mask and would miss those made
// with an old one.
void X11HotKeys::loadKeyboard() {
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_connection_t* c = m_connection.xcb();
    m_symbols = xcb_key_symbols_alloc(c);
    m_numLockMask = 0;

    // Num Lock sits on whichever of the eight modifiers holds a key that types it.
    xcb_keycode_t* numLockCodes = m_symbols ? xcb_key_symbols_get_keycode(m_symbols, kNumLock) : nullptr;
    auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (reply && numLockCodes) {
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The map is eight rows of perModifier key codes. With 4 per modifier and Num Lock on the
        // fifth modifier (mod 4), its code is found among entries 16 to 19 and the mask becomes 1
        // << 4 = 16. The first modifier that matches ends the search.
        for (int mod = 0; mod < 8 && !m_numLockMask; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = map[mod * perModifier + i];
                // Unused places in a modifier's row are filled with 0.
                if (!code)
                    continue;
                for (const xcb_keycode_t* n = numLockCodes; *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        m_numLockMask = quint16(1u << mod);
                }
            }
        }
    }
    std::free(reply);
    std::free(numLockCodes);
}

// With Num Lock on Mod2 (16) and Caps Lock (2) the variants are 0, 2, 16 and 18. Without a Num
// Lock modifier just 0 and 2 remain, which avoids sending the same grab twice.
QList<quint16> X11HotKeys::lockVariants() const {
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask) {
        variants.append(m_numLockMask);
        variants.append(quint16(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// Only queues the requests; callers flush. The server ignores an ungrab for a variant this client
// doesn't hold, so a partly refused grab can be undone with the same loop.
void X11HotKeys::ungrab(const Grab& grab) {
    xcb_connection_t* c = m_connection.xcb();
    for (xcb_keycode_t code : grab.keycodes) {
        for (quint16 lock : lockVariants())
            xcb_ungrab_key(c, code, m_connection.root(), quint16(grab.mask | lock));
    }
}

QList<bool> X11HotKeys::grabAll(const QList<KeyCombination>& combinations, QList<Grab>* grabs) {
    xcb_connection_t* c = m_connection.xcb();
    const xcb_window_t root = m_connection.root();
    const QList<quint16> locks = lockVariants();
    QList<QList<xcb_void_cookie_t>> cookies;
    // `grabs`, `cookies` and the result list stay parallel to `combinations`: one entry each, also
    // for a combination whose key isn't found.
    grabs->clear();
    for (const KeyCombination& combination : combinations) {
        Grab grab;
        grab.mask = modifierMask(combination.modifiers);
        const auto keysym = KeySymbols::keysym(combination.keyCode);
        if (keysym && m_symbols) {
            if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, *keysym)) {
                for (const xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) {
                    // A keysym can sit on several keys, and each is grabbed. One key can also
                    // carry it in more than one column and be listed twice, hence the check.
                    if (!grab.keycodes.contains(*k))
                        grab.keycodes.append(*k);
                }
                std::free(codes);
            }
        }
        QList<xcb_void_cookie_t> sent;
        for (xcb_keycode_t code : grab.keycodes) {
            // The asynchronous modes keep keyboard and pointer events flowing while the grabbed
            // key is down.
            for (quint16 lock : locks)
                sent.append(xcb_grab_key_checked(c, 1, root, quint16(grab.mask | lock), code, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC));
        }
        cookies.append(sent);
        grabs->append(grab);
    }
    QList<bool> results;
    for (int i = 0; i < combinations.size(); ++i) {
        bool ok = !(*grabs)[i].keycodes.isEmpty();
        for (xcb_void_cookie_t cookie : std::as_const(cookies[i])) {
            // Waiting for the first answer sends the whole batch, so later checks seldom wait. The
            // loop goes on after an error so that each cookie's error is claimed and freed.
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                ok = false;
                std::free(error);
            }
        }
        if (!ok && !(*grabs)[i].keycodes.isEmpty())
            ungrab((*grabs)[i]); // the variants that did succeed
        results.append(ok);
    }
    return results;
}

// Releases come before grabs, so a key given up here can be taken again in the same call. The
// result holds only combinations the server was asked for and that failed.
QSet<KeyCombination> X11HotKeys::change(const QList<KeyCombination>& release, const QList<KeyCombination>& take) {
    for (const KeyCombination& combination : release) {
        m_lost.remove(combination);
        const auto found = m_held.constFind(combination);
        if (found == m_held.constEnd())
            continue;
        ungrab(*found);
        m_held.erase(found);
    }
    QList<KeyCombination> wanted;
    for (const KeyCombination& combination : take) {
        // A combination in m_lost is still wanted and waits for the next mapping change, so it is
        // neither tried nor reported as refused here. The last test drops duplicates within
        // `take`.
        if (!m_held.contains(combination) && !m_lost.contains(combination) && !wanted.contains(combination))
            wanted.append(combination);
    }
    QSet<KeyCombination> refused;
    QList<Grab> grabs;
    const QList<bool> ok = grabAll(wanted, &grabs);
    for (int i = 0; i < wanted.size(); ++i) {
        if (ok[i])
            m_held.insert(wanted[i], grabs[i]);
        else
            refused.insert(wanted[i]);
    }
    m_connection.flush();
    if (!refused.isEmpty())
        qCInfo(lcHotkeys) << refused.size() << "hot keys refused by the X server";
    return refused;
}

// Finds out by grabbing and at once ungrabbing. One already held must be answered before that,
// because the ungrab would take away the live grab.
bool X11HotKeys::canTake(const KeyCombination& combination) {
    if (m_held.contains(combination))
        return true;
    QList<Grab> grabs;
    const bool ok = grabAll({combination}, &grabs).value(0, false);
    if (ok)
        ungrab(grabs.first());
    m_connection.flush();
    return ok;
}

void X11HotKeys::handleEvent(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by a client through SendEvent; the type is in the lower
    // seven.
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* e = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (e->request == XCB_MAPPING_POINTER)
            return;
        // Let go with the old key codes and lock masks, then grab the same combinations anew.
        for (const Grab& grab : std::as_const(m_held))
            ungrab(grab);
        if (m_symbols)
            xcb_refresh_keyboard_mapping(m_symbols, const_cast<xcb_mapping_notify_event_t*>(e));
        loadKeyboard();
        // The ones lost at an earlier change are tried again too.
        const QList<KeyCombination> held = m_held.keys() + QList<KeyCombination>(m_lost.cbegin(), m_lost.cend());
        // Both sets are copied before they are cleared: `held` to know what to grab, this one so
        // that onLostChanged runs only when the set of lost combinations differs.
        const QSet<KeyCombination> lostBefore = m_lost;
        m_held.clear();
        m_lost.clear();
        QList<Grab> grabs;
        const QList<bool> ok = grabAll(held, &grabs);
        for (int i = 0; i < held.size(); ++i) {
            if (ok[i])
                m_held.insert(held[i], grabs[i]);
            else
                m_lost.insert(held[i]);
        }
        m_connection.flush();
        if (m_lost != lostBefore) {
            qCInfo(lcHotkeys) << m_lost.size() << "hot keys lost with the keyboard's mapping";
            if (onLostChanged)
                onLostChanged();
        }
        return;
    }
    auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        m_released.insert(e->detail, e->time);
        return;
    }
    if (type != XCB_KEY_PRESS)
        return;
    // The keyboard repeats a held key as a release and a press at one server time.
    if (m_released.value(e->detail, 0) == e->time)
        return;
    const quint16 relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
    // Caps Lock, Num Lock and the pointer buttons also show in the state and must not spoil the
    // comparison. Control and Shift with Num Lock on Mod2 arrive as 21, and the mask leaves 5, as
    // modifierMask() gives.
    const quint16 state = e->state & relevant;
    for (auto it = m_held.constBegin(); it != m_held.constEnd(); ++it) {
        if (it->mask == state && it->keycodes.contains(e->detail)) {
            // Copied because onPressed may call change(), which can remove this entry from m_held.
            // For the same reason the iterator isn't used after the call.
            const KeyCombination pressed = it.key();
            if (onPressed)
                onPressed(pressed);
            return;
        }
    }
}

} // namespace zenspan
