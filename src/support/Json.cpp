/*
 * Converts between JSON text, Qt's JSON values and typed C++ values, giving back nothing when the
 * input does not fit. On the way out, write() walks a value recursively and appends to one buffer,
 * with object keys sorted by their UTF-8 bytes. On the way in, parse() yields a Qt value, which
 * the codecs, the object reader and decodeCase() then narrow to the wanted type. The codecs check
 * types instead of coercing them, so the text "5" is not taken for a number. Integer codecs share
 * one whole-number check, and dates travel as seconds since the start of 2001.
 */
#include "support/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zenspan::json {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMSecs = 978307200000;
// Beyond this a date is nonsense (and its milliseconds would overflow): about 317,000 years.
constexpr double maxReferenceSeconds = 1e13;

// Infinity equals its own truncation, so it has to be ruled out separately.
bool isWhole(double d) { return std::isfinite(d) && std::trunc(d) == d; }

// The value as a 64-bit integer if it is a whole number that fits.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    // The variant shows whether the value is held as an integer. Taking that path keeps
    // 9007199254740993 exact, which as a double would become 9007199254740992.
    const QVariant variant = v.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = v.toDouble();
    // 2^63 is exact as a double; the range check must exclude it.
    if (!isWhole(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // Reached by doubles such as 3.0, which gives 3; 3.5 was turned down above.
    return qint64(d);
}

bool isHex(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

void writeString(QByteArray& out, const QString& s, const WriteOptions& options) {
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or higher. As unsigned values they match
        // no case and pass through unescaped; as signed chars they would be negative and be taken
        // for control characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append(options.escapeSlashes ? "\\/" : "/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

// Shortest digits that read back to the same double, laid out as the stored files have them
// (plain decimals for ordinary magnitudes, d.ddde+XX beyond), without a trailing ".0".
void writeDouble(QByteArray& out, double d) {
    if (d == 0) { // also -0, so that equal values give equal text
        out.append('0');
        return;
    }
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const std::string text(sci, res.ptr);
    const size_t ePos = text.find('e');
    std::string mantissa = text.substr(0, ePos);
    // Traced for 123.456: the text is "1.23456e+02", so the exponent is 2 and the digits without
    // the dot are "123456". Three of them go before the point, giving "123.456".
    const int exponent = std::stoi(text.substr(ePos + 1));
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);
    std::string result = negative ? "-" : "";
    // Exponents from -4 to 15 are written as plain decimals. So 0.0001 stays as it is, while
    // 0.00001 becomes "1e-05" and 1e16 becomes "1e+16".
    if (exponent < -4 || exponent >= 16) {
        result += digits.substr(0, 1);
        if (digits.size() > 1)
            result += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        result += exp;
    } else if (exponent < 0) {
        // For 0.00025 the digits are "25" and the exponent is -4, so three zeros go between the
        // point and the digits.
        result += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intDigits = size_t(exponent) + 1;
        // Too few digits are padded with zeros: 1500 has the digits "15" and needs four before the
        // point.
        if (digits.size() <= intDigits) {
            result += digits + std::string(intDigits - digits.size(), '0');
        } else {
            result += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    }
    out.append(result.data(), qsizetype(result.size()));
}

// Returns false as soon as a nested value cannot be written. By then `out` holds partial text,
// which the caller must discard.
bool writeValue(QByteArray& out, const QJsonValue& v, const WriteOptions& options) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return true;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        return true;
    case QJsonValue::Double: {
        const QVariant variant = v.toVariant();
        if (variant.typeId() == QMetaType::LongLong) {
            // Integers are written directly, since passing through a double could change large
            // ones.
            out.append(QByteArray::number(variant.toLongLong()));
            return true;
        }
        const double d = v.toDouble();
        // JSON has no form for infinity or NaN, so one such number fails the whole write.
        if (!std::isfinite(d))
            return false;
        writeDouble(out, d);
        return true;
    }
    case QJsonValue::String:
        writeString(out, v.toString(), options);
        return true;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue& e : v.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            if (!writeValue(out, e, options))
                return false;
        }
        out.append(']');
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = v.toObject();
        // Each key is kept twice, as UTF-8 for sorting and as a QString for the lookup. Comparing
        // QStrings by UTF-16 unit would put U+1F600, which starts with the surrogate D83D, before
        // U+FF01; by UTF-8 bytes it comes after.
        std::vector<std::pair<QByteArray, QString>> keys;
        keys.reserve(size_t(object.size()));
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.emplace_back(it.key().toUtf8(), it.key());
        // UTF-8 byte order is code point order.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.append('{');
        bool first = true;
        for (const auto& [utf8, key] : keys) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, key, options);
            out.append(':');
            if (!writeValue(out, object.value(key), options))
                return false;
        }
        out.append('}');
        return true;
    }
    }
    return false;
}

} // namespace

// An invalid date gives NaN, which dateFromReferenceSeconds() turns down. One and a half seconds
// past the reference gives 1.5.
double referenceSeconds(const QDateTime& t) {
    if (!t.isValid())
        return std::nan("");
    return double(t.toMSecsSinceEpoch() - referenceEpochMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds) {
    // Checked before multiplying: at the bound the product is 1e16 milliseconds, well inside 64
    // bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxReferenceSeconds)
        return std::nullopt;
    // Rounded, because the product can land just below a whole millisecond and truncation would
    // then lose one.
    const auto msecs = qint64(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs + referenceEpochMSecs, Qt::UTC);
}

// Written in upper case, though uuidFromText() takes either case.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(const QString& text) {
    // Only the plain form with four dashes is accepted; braces or missing dashes are refused here,
    // before Qt's own parser sees the text.
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<bool> Codec<bool>::decode(const QJsonValue& v) {
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<int> Codec<int>::decode(const QJsonValue& v) {
    const auto n = wholeNumber(v);
    // Compared as 64-bit values, so 2147483648 is refused instead of wrapping to a negative int.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

std::optional<qint64> Codec<qint64>::decode(const QJsonValue& v) { return wholeNumber(v); }

std::optional<quint32> Codec<quint32>::decode(const QJsonValue& v) {
    const auto n = wholeNumber(v);
    // Both -1 and 4294967296 are refused, as either would wrap in the conversion.
    if (!n || *n < 0 || *n > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*n);
}

std::optional<double> Codec<double>::decode(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const QVariant variant = v.toVariant();
    // An integer beyond 2^53 is accepted here and may be rounded to the nearest double.
    const double d = variant.typeId() == QMetaType::LongLong ? double(variant.toLongLong()) : v.toDouble();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

std::optional<QString> Codec<QString>::decode(const QJsonValue& v) {
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QUuid> Codec<QUuid>::decode(const QJsonValue& v) {
    return v.isString() ? uuidFromText(v.toString()) : std::nullopt;
}

std::optional<QDateTime> Codec<QDateTime>::decode(const QJsonValue& v) {
    // The date must be a number; a date written as text yields nothing.
    const auto seconds = Codec<double>::decode(v);
    return seconds ? dateFromReferenceSeconds(*seconds) : std::nullopt;
}

std::optional<QByteArray> Codec<QByteArray>::decode(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    // A character outside Latin-1 turns into a question mark, which is not in the Base64 alphabet,
    // so decoding stops at it.
    const QByteArray text = v.toString().toLatin1();
    // Foundation accepts only padded Base64 without whitespace; Qt also takes unpadded text.
    if (text.size() % 4 != 0 || v.toString().size() != text.size())
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
}

// A value of another type leaves the object empty and records an error instead of throwing.
ObjectReader::ObjectReader(const QJsonValue& value) {
    if (value.isObject())
        m_object = value.toObject();
    else
        m_error = QStringLiteral("Expected an object.");
}

QJsonObject caseObject(const QString& name, const QJsonObject& fields) {
    QJsonObject out;
    out.insert(name, fields);
    return out;
}

// A payload of 5 under the name "a" becomes {"a":{"_0":5}}, a shape decodeCase() accepts.
QJsonObject unlabeledCase(const QString& name, const QJsonValue& payload) {
    QJsonObject fields;
    fields.insert(QStringLiteral("_0"), payload);
    return caseObject(name, fields);
}

std::optional<CaseValue> decodeCase(const QJsonValue& value, const QStringList& caseNames, QString* error) {
    auto failWith = [error](const QString& message) -> std::optional<CaseValue> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!value.isObject())
        return failWith(QStringLiteral("Expected an object."));
    const QJsonObject object = value.toObject();
    std::optional<QString> found;
    int count = 0;
    // Only listed names are counted, so unknown keys are ignored. With the names a and b,
    // {"a":{},"x":1} selects a, while {"a":{},"b":{}} is an error. The names must be distinct,
    // since a repeated one would be counted twice.
    for (const QString& name : caseNames) {
        if (object.contains(name)) {
            ++count;
            found = name;
        }
    }
    if (count != 1)
        return failWith(QStringLiteral("Invalid number of keys found, expected one."));
    const QJsonValue inner = object.value(*found);
    if (!inner.isObject())
        return failWith(QStringLiteral("Expected an object for case \"%1\".").arg(*found));
    return CaseValue{*found, inner.toObject()};
}

std::optional<QByteArray> write(const QJsonValue& value, WriteOptions options) {
    QByteArray out;
    if (!writeValue(out, value, options))
        return std::nullopt;
    return out;
}

std::optional<QJsonValue> parse(const QByteArray& text, QString* error) {
    // QJsonDocument reads only objects and arrays; a one-element array carries fragments too.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    // The size check catches what the brackets would otherwise let through: "1,2" becomes a valid
    // array of two elements, and empty text an array of none.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("Not a single JSON value.");
        return std::nullopt;
    }
    return doc.array().at(0);
}

} // namespace zenspan::json
