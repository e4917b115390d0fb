#pragma once

#include <QByteArray>
#include "support/Json.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QSet>
#include <QtGlobal>
#include <optional>

namespace zenspan {

// One global keyboard shortcut: a virtual key code, the label shown for the key (fixed when
// recorded) and the modifier keys. Equal and hashed over all three, the label included.
struct Hotkey {
    // Set of modifier flags over a signed 64-bit raw value. Any raw value can be held; only
    // the four defined bits mean anything.
    class Modifiers {
    public:
        static constexpr qint64 control = 1;
        static constexpr qint64 option = 2;
        static constexpr qint64 shift = 4;
        static constexpr qint64 command = 8;
        // The bits that name a modifier key.
        static constexpr qint64 knownBits = control | option | shift | command;

        constexpr Modifiers() = default;
        constexpr explicit Modifiers(qint64 raw) : m_raw(raw) {}

        constexpr qint64 rawValue() const { return m_raw; }
        constexpr bool contains(qint64 member) const { return (m_raw & member) == member; }
        constexpr bool isEmpty() const { return m_raw == 0; }
        constexpr void insert(qint64 member) { m_raw |= member; }
        constexpr void remove(qint64 member) { m_raw &= ~member; }
        constexpr Modifiers operator|(Modifiers o) const { return Modifiers(m_raw | o.m_raw); }
        constexpr Modifiers operator&(Modifiers o) const { return Modifiers(m_raw & o.m_raw); }
        // Only defined bits set (and not negative).
        constexpr bool isKnown() const { return (m_raw & ~knownBits) == 0; }

        friend constexpr bool operator==(Modifiers, Modifiers) = default;

    private:
        qint64 m_raw = 0;
    };

    quint32 keyCode = 0;   // the platform's virtual key code (8 = C, 122 = F1)
    QString keyLabel;      // text shown for the key, e.g. "C", "F5", "Space"
    Modifiers modifiers;

    friend bool operator==(const Hotkey&, const Hotkey&) = default;

    // The hot key as this desktop writes shortcuts: the modifiers held, always in the order
    // Ctrl, Alt, Shift, Super, each followed by "+", then the label ("Ctrl+Alt+C").
    QString displayText() const;

    // The key codes of F1 to F12: keys that may be used without any modifier.
    static const QSet<quint32>& functionKeyCodes();

    // {"keyCode": n, "keyLabel": "…", "modifiers": n}. Decoding needs all three; it fails for a
    // key code that is not an integer in the unsigned 32-bit range and for a modifier value
    // that is not an integer or has bits other than the four modifier keys (a stored or synced
    // value like that reads as no hot key).
    QJsonObject toJson() const;
    static std::optional<Hotkey> fromJson(const QJsonValue& value, QString* error = nullptr);
    // Compact JSON text, as kept in the user defaults.
    QByteArray encoded() const;
    static std::optional<Hotkey> decode(const QByteArray& data, QString* error = nullptr);

    // The hot key of a workspace's three stored fields: present only when all three are
    // present, the key code lies in the unsigned 32-bit range and the modifiers have no
    // unknown bits; otherwise no hot key (never a narrowed value).
    static std::optional<Hotkey> fromStoredFields(std::optional<qint64> keyCode,
                                                  const std::optional<QString>& keyLabel,
                                                  std::optional<qint64> modifiers);
};

size_t qHash(const Hotkey& h, size_t seed = 0) noexcept;

// The labels of keys that produce no printable character, and the label rule for a key press.
struct KeyLabels {
    // Fixed table from key code to label (F1…F12, Space, Return, Tab, Delete, Forward Delete,
    // Escape, the arrows, Home, End, Page Up, Page Down).
    static const QHash<quint32, QString>& names();
    // The label stored with a recorded key: the table's label when the key has one; otherwise
    // `characters` (the key's text without modifiers) trimmed and upper-cased when something
    // remains; otherwise "Key " and the code.
    static QString label(quint32 keyCode, const std::optional<QString>& characters);
};

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<Hotkey> {
    static QJsonValue encode(const Hotkey& v) { return v.toJson(); }
    static std::optional<Hotkey> decode(const QJsonValue& v) { return Hotkey::fromJson(v); }
};
} // namespace zenspan::json
