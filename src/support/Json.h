#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <vector>

// JSON in the shapes the stored values and sync payloads use:
//   - a date is a number: seconds since 2001-01-01T00:00:00Z, with a fraction where it has one
//     (QDateTime keeps milliseconds, so that is the precision that survives);
//   - a UUID is its upper-case 8-4-4-4-12 text; bytes are standard Base64 text with padding;
//   - an absent optional is left out (insertIfPresent), never written as null;
//   - an enum case with a payload is {"case":{"_0":payload}} or {"case":{"label":value,...}};
//   - decoding is strict: a required key that is missing, null or of the wrong type fails, an
//     optional key may be absent or null but not of the wrong type, unknown keys are ignored,
//     integers must be whole and fit their type, non-finite numbers fail.
// write() always emits object keys in ascending character order (by code point), compactly, with "/" written as "\/" and numbers in their shortest text that reads
// back to the same value, so equal content always gives equal bytes. (QJsonObject itself also
// keeps its keys sorted, but by UTF-16 code unit; write() sorts by code point on its own.)
namespace zenspan::json {

// Seconds since 2001-01-01T00:00:00Z; NaN for an invalid date (which then fails to write).
double referenceSeconds(const QDateTime& t);
// The inverse, rounded to the millisecond, in UTC; nothing for a non-finite or absurdly large
// number.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

// The canonical upper-case text of a UUID, without braces.
QString uuidText(const QUuid& id);
// Reads the 36-character 8-4-4-4-12 form (hex digits in either case); anything else fails.
std::optional<QUuid> uuidFromText(const QString& text);

// How a type travels in JSON. Specialize it for a value type to use it with decode<T>(),
// ObjectReader and the list codecs:
//   static QJsonValue encode(const T&);
//   static std::optional<T> decode(const QJsonValue&);
template <typename T>
struct Codec;

template <typename T>
QJsonValue encode(const T& value) {
    return Codec<T>::encode(value);
}
template <typename T>
std::optional<T> decode(const QJsonValue& value) {
    return Codec<T>::decode(value);
}

template <>
struct Codec<bool> {
    static QJsonValue encode(bool v) { return v; }
    static std::optional<bool> decode(const QJsonValue& v);
};
template <>
struct Codec<int> {
    static QJsonValue encode(int v) { return v; }
    static std::optional<int> decode(const QJsonValue& v);
};
template <>
struct Codec<qint64> {
    static QJsonValue encode(qint64 v) { return v; }
    static std::optional<qint64> decode(const QJsonValue& v);
};
template <>
struct Codec<quint32> {
    static QJsonValue encode(quint32 v) { return qint64(v); }
    static std::optional<quint32> decode(const QJsonValue& v);
};
template <>
struct Codec<double> {
    static QJsonValue encode(double v) { return v; }
    static std::optional<double> decode(const QJsonValue& v);
};
template <>
struct Codec<QString> {
    static QJsonValue encode(const QString& v) { return v; }
    static std::optional<QString> decode(const QJsonValue& v);
};
template <>
struct Codec<QUuid> {
    static QJsonValue encode(const QUuid& v) { return uuidText(v); }
    static std::optional<QUuid> decode(const QJsonValue& v);
};
template <>
struct Codec<QDateTime> {
    static QJsonValue encode(const QDateTime& v) { return referenceSeconds(v); }
    static std::optional<QDateTime> decode(const QJsonValue& v);
};
template <>
struct Codec<QByteArray> {
    static QJsonValue encode(const QByteArray& v) { return QString::fromLatin1(v.toBase64()); }
    static std::optional<QByteArray> decode(const QJsonValue& v);
};
template <>
struct Codec<QJsonValue> {
    static QJsonValue encode(const QJsonValue& v) { return v; }
    static std::optional<QJsonValue> decode(const QJsonValue& v) { return v; }
};
template <>
struct Codec<QJsonObject> {
    static QJsonValue encode(const QJsonObject& v) { return v; }
    static std::optional<QJsonObject> decode(const QJsonValue& v) {
        return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
    }
};
template <>
struct Codec<QJsonArray> {
    static QJsonValue encode(const QJsonArray& v) { return v; }
    static std::optional<QJsonArray> decode(const QJsonValue& v) {
        return v.isArray() ? std::optional(v.toArray()) : std::nullopt;
    }
};

namespace detail {
template <typename List>
struct ListCodec {
    using Element = typename List::value_type;
    static QJsonValue encode(const List& list) {
        QJsonArray out;
        for (const auto& e : list)
            out.append(Codec<Element>::encode(e));
        return out;
    }
    static std::optional<List> decode(const QJsonValue& v) {
        if (!v.isArray())
            return std::nullopt;
        const QJsonArray array = v.toArray();
        List out;
        out.reserve(array.size());
        for (const QJsonValue& e : array) {
            auto element = Codec<Element>::decode(e);
            if (!element)
                return std::nullopt;
            out.push_back(std::move(*element));
        }
        return out;
    }
};
} // namespace detail

template <typename T>
struct Codec<QList<T>> : detail::ListCodec<QList<T>> {};
template <typename T>
struct Codec<std::vector<T>> : detail::ListCodec<std::vector<T>> {};
// (QStringList is QList<QString>.)

// An optional as an element (e.g. of an array with null holes): null is "none". Inside an
// object leave absent optionals out with insertIfPresent instead.
template <typename T>
struct Codec<std::optional<T>> {
    static QJsonValue encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : QJsonValue(); }
    static std::optional<std::optional<T>> decode(const QJsonValue& v) {
        if (v.isNull() || v.isUndefined())
            return std::optional<T>();
        auto inner = Codec<T>::decode(v);
        if (!inner)
            return std::nullopt;
        return std::optional<T>(std::move(*inner));
    }
};

template <typename T>
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (value)
        object.insert(key, Codec<T>::encode(*value));
}

// Reads the members of one object, strictly. Every accessor returns a value; the first failure
// is remembered, so a decoder reads everything it needs and then checks ok() once.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonValue& value);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QJsonObject& object() const { return m_object; }
    bool contains(const QString& key) const { return m_object.contains(key); }

    // Missing, null or undecodable: failure, and a default value.
    template <typename T>
    T required(const QString& key) {
        return required(key, [](const QJsonValue& v) { return Codec<T>::decode(v); });
    }
    // Absent or null: nothing. Present but undecodable: failure.
    template <typename T>
    std::optional<T> optional(const QString& key) {
        return optional(key, [](const QJsonValue& v) { return Codec<T>::decode(v); });
    }

    // The same with a decoding function `std::optional<U> f(const QJsonValue&)`.
    template <typename F>
    auto required(const QString& key, F decodeValue) -> typename decltype(decodeValue(QJsonValue()))::value_type {
        using U = typename decltype(decodeValue(QJsonValue()))::value_type;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            fail(QStringLiteral("No value for key \"%1\".").arg(key));
            return U{};
        }
        auto decoded = decodeValue(v);
        if (!decoded) {
            fail(QStringLiteral("Value of the wrong type for key \"%1\".").arg(key));
            return U{};
        }
        return std::move(*decoded);
    }
    template <typename F>
    auto optional(const QString& key, F decodeValue) -> decltype(decodeValue(QJsonValue())) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        auto decoded = decodeValue(v);
        if (!decoded)
            fail(QStringLiteral("Value of the wrong type for key \"%1\".").arg(key));
        return decoded;
    }

    // Records a failure found by the caller (the first one is kept).
    void fail(const QString& message) {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    QJsonObject m_object;
    QString m_error;
};

// Enumerations with payloads.
// {name: fields}; fields is empty for a case without payload.
QJsonObject caseObject(const QString& name, const QJsonObject& fields = {});
// {name: {"_0": payload}}: a case with one unlabeled payload.
QJsonObject unlabeledCase(const QString& name, const QJsonValue& payload);

struct CaseValue {
    QString name;
    QJsonObject fields; // the payload object; an unlabeled payload is fields["_0"]
};
// The case of an enumeration value: `value` must be an object holding exactly one of
// `caseNames` as a key (other keys are ignored and not counted) whose value is an object.
// On failure `error` (if given) receives the reason, e.g. "Invalid number of keys found,
// expected one.".
std::optional<CaseValue> decodeCase(const QJsonValue& value, const QStringList& caseNames, QString* error = nullptr);

struct WriteOptions {
    // "/" as "\/", as the stored files have it; off for JavaScript literals in scripts.
    bool escapeSlashes = true;
};

// Compact UTF-8 JSON of any value (objects, arrays and fragments). Fails on a non-finite
// number, which JSON cannot hold.
std::optional<QByteArray> write(const QJsonValue& value, WriteOptions options = {});

// Parses UTF-8 JSON text of any value, fragments ("42", "\"text\"") included.
std::optional<QJsonValue> parse(const QByteArray& text, QString* error = nullptr);

// Shortcuts: a value to JSON bytes and back, through its Codec.
template <typename T>
std::optional<QByteArray> toJson(const T& value, WriteOptions options = {}) {
    return write(Codec<T>::encode(value), options);
}
template <typename T>
std::optional<T> fromJson(const QByteArray& text) {
    auto value = parse(text);
    if (!value)
        return std::nullopt;
    return Codec<T>::decode(*value);
}

// An object holding every entry of `map` (keys are texts), each value made by `value`. The
// keys go in in QJsonObject's own order, so each one lands at the end: inserted in any other
// order, every key moves all keys after it, which for a map of 100,000 entries takes seconds.
template <typename Map, typename MakeValue>
QJsonObject objectInKeyOrder(const Map& map, MakeValue value) {
    std::vector<typename Map::const_iterator> entries;
    entries.reserve(size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries.push_back(it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    QJsonObject out;
    for (const auto& it : entries)
        out.insert(it.key(), value(it.value()));
    return out;
}

} // namespace zenspan::json
