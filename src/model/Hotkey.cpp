#include "model/Hotkey.h"

#include "support/Json.h"

#include <QHashFunctions>
#include <limits>

namespace zenspan {

namespace {

bool isKeyCode(qint64 v)
{
    return v >= 0 && v <= qint64(std::numeric_limits<quint32>::max());
}

} // namespace

QString Hotkey::displayText() const
{
    QString text;
    if (modifiers.contains(Modifiers::control))
        text += QChar(0x2303);
    if (modifiers.contains(Modifiers::option))
        text += QChar(0x2325);
    if (modifiers.contains(Modifiers::shift))
        text += QChar(0x21E7);
    if (modifiers.contains(Modifiers::command))
        text += QChar(0x2318);
    return text + keyLabel;
}

QJsonObject Hotkey::toJson() const
{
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
    if (r.ok() && !isKeyCode(keyCode))
        r.fail(QStringLiteral("Key code %1 is out of range.").arg(keyCode));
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
    const auto value = json::parse(data, error);
    if (!value)
        return std::nullopt;
    return fromJson(*value, error);
}

std::optional<Hotkey> Hotkey::fromStoredFields(std::optional<qint64> keyCode,
                                               const std::optional<QString>& keyLabel,
                                               std::optional<qint64> modifiers)
{
    if (!keyCode || !keyLabel || !modifiers)
        return std::nullopt;
    if (!isKeyCode(*keyCode) || !Modifiers(*modifiers).isKnown())
        return std::nullopt;
    return Hotkey{quint32(*keyCode), *keyLabel, Modifiers(*modifiers)};
}

size_t qHash(const Hotkey& h, size_t seed) noexcept
{
    return qHashMulti(seed, h.keyCode, h.keyLabel, h.modifiers.rawValue());
}

} // namespace zenspan
