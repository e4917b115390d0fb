/*
 * Turns a keyboard shortcut into display text and JSON, and back from JSON or from three
 * separately stored fields. Both ways in apply the same two checks, on the key code range and on
 * the modifier bits, before a value is narrowed into a Hotkey. KeyLabels supplies the text for a
 * key, from a fixed table first and from the typed characters second. The tables are built on
 * first use and shared by later calls.
 */
#include "model/Hotkey.h"

#include "support/Json.h"

#include <QHashFunctions>
#include <limits>

namespace zenspan {

namespace {

// Takes the wide value so that the check comes before any narrowing: 4294967296 is refused here,
// while a cast to 32 bits would turn it into 0.
bool isKeyCode(qint64 v)
{
    return v >= 0 && v <= qint64(std::numeric_limits<quint32>::max());
}

} // namespace

QString Hotkey::displayText() const
{
    // Bits other than the four modifiers add nothing to the text. A raw value of 5 is control (1)
    // plus shift (4) and gives "Ctrl+Shift+" before the label.
    QString text;
    if (modifiers.contains(Modifiers::control))
        text += QStringLiteral("Ctrl+");
    if (modifiers.contains(Modifiers::option))
        text += QStringLiteral("Alt+");
    if (modifiers.contains(Modifiers::shift))
        text += QStringLiteral("Shift+");
    if (modifiers.contains(Modifiers::command))
        text += QStringLiteral("Super+");
    return text + keyLabel;
}

const QSet<quint32>& Hotkey::functionKeyCodes()
{
    // These are the same codes that KeyLabels::names() labels F1 to F12, so the two lists must
    // change together.
    static const QSet<quint32> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    return codes;
}

const QHash<quint32, QString>& KeyLabels::names()
{
    static const QHash<quint32, QString> table{
        {122, QStringLiteral("F1")},  {120, QStringLiteral("F2")},  {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},  {96, QStringLiteral("F5")},   {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},   {100, QStringLiteral("F8")},  {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")}, {103, QStringLiteral("F11")}, {111, QStringLiteral("F12")},
        {49, QStringLiteral("Space")},
        {36, QString(QChar(0x21A9))},  // Return
        {48, QString(QChar(0x21E5))},  // Tab
        {51, QString(QChar(0x232B))},  // Delete (backspace)
        {117, QString(QChar(0x2326))}, // Forward Delete
        {53, QString(QChar(0x238B))},  // Escape
        {123, QString(QChar(0x2190))}, {124, QString(QChar(0x2192))},
        {125, QString(QChar(0x2193))}, {126, QString(QChar(0x2191))},
        {115, QString(QChar(0x2196))}, // Home
        {119, QString(QChar(0x2198))}, // End
        {116, QString(QChar(0x21DE))}, // Page Up
        {121, QString(QChar(0x21DF))}, // Page Down
    };
    return table;
}

QString KeyLabels::label(quint32 keyCode, const std::optional<QString>& characters)
{
    // The table has to be asked first: for code 49 the characters may be a single space, which
    // trimming would reduce to nothing. Code 8 is not in the table, so "c" becomes "C", and
    // without characters the result is "Key 8".
    const auto found = names().constFind(keyCode);
    if (found != names().constEnd())
        return *found;
    if (characters) {
        const QString trimmed = characters->trimmed();
        if (!trimmed.isEmpty())
            return trimmed.toUpper();
    }
    return QStringLiteral("Key ") + QString::number(keyCode);
}

QJsonObject Hotkey::toJson() const
{
    // The cast selects the integer constructor of QJsonValue; an unsigned 32-bit value would be
    // ambiguous between its overloads.
    return {{QStringLiteral("keyCode"), qint64(keyCode)},
            {QStringLiteral("keyLabel"), keyLabel},
            {QStringLiteral("modifiers"), modifiers.rawValue()}};
}

std::optional<Hotkey> Hotkey::fromJson(const QJsonValue& value, QString* error)
{
    json::ObjectReader r(value);
    // Read wide, then check: a key code outside UInt32 or a modifier value with unknown bits
    // reads as no hot key rather than as a narrowed or meaningless one.
    const qint64 keyCode = r.required<qint64>(QStringLiteral("keyCode"));
    const QString keyLabel = r.required<QString>(QStringLiteral("keyLabel"));
    const qint64 modifiers = r.required<qint64>(QStringLiteral("modifiers"));
    // The value checks run only while reading has succeeded, so a missing or mistyped field keeps
    // its own error message.
    if (r.ok() && !isKeyCode(keyCode))
        r.fail(QStringLiteral("Key code %1 is out of range.").arg(keyCode));
    // Values from 0 to 15 pass. 16 has an unknown bit, and -1 has every bit set, so both are
    // refused.
    if (r.ok() && !Modifiers(modifiers).isKnown())
        r.fail(QStringLiteral("Unknown modifier bits in %1.").arg(modifiers));
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return Hotkey{quint32(keyCode), keyLabel, Modifiers(modifiers)};
}

QByteArray Hotkey::encoded() const
{
    // Integers and a text only: writing cannot fail.
    return json::write(toJson()).value_or(QByteArray());
}

std::optional<Hotkey> Hotkey::decode(const QByteArray& data, QString* error)
{
    // Text that is not JSON fails here, and JSON of the wrong shape fails in fromJson(); both
    // report through the same `error`.
    const auto value = json::parse(data, error);
    if (!value)
        return std::nullopt;
    return fromJson(*value, error);
}

std::optional<Hotkey> Hotkey::fromStoredFields(std::optional<qint64> keyCode,
                                               const std::optional<QString>& keyLabel,
                                               std::optional<qint64> modifiers)
{
    // A partly filled set of fields counts as no hot key, and unlike fromJson() no reason is
    // given.
    if (!keyCode || !keyLabel || !modifiers)
        return std::nullopt;
    if (!isKeyCode(*keyCode) || !Modifiers(*modifiers).isKnown())
        return std::nullopt;
    return Hotkey{quint32(*keyCode), *keyLabel, Modifiers(*modifiers)};
}

size_t qHash(const Hotkey& h, size_t seed) noexcept
{
    // Covers the three fields that equality compares, the label included.
    return qHashMulti(seed, h.keyCode, h.keyLabel, h.modifiers.rawValue());
}

} // namespace zenspan
