#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <variant>

namespace zenspan {

// A property-list value: integer, boolean, text, array or dictionary (keys in the order given).
class PropertyListValue {
public:
    using Array = QList<PropertyListValue>;
    using Dictionary = QList<std::pair<QString, PropertyListValue>>;

    PropertyListValue(qint64 v) : m_value(v) {}
    PropertyListValue(int v) : m_value(qint64(v)) {}
    PropertyListValue(bool v) : m_value(v) {}
    PropertyListValue(const QString& v) : m_value(v) {}
    PropertyListValue(const char* v) : m_value(QString::fromUtf8(v)) {}
    static PropertyListValue array(Array items) { return PropertyListValue(std::make_shared<Array>(std::move(items))); }
    static PropertyListValue dictionary(Dictionary entries) {
        return PropertyListValue(std::make_shared<Dictionary>(std::move(entries)));
    }

    using Value = std::variant<qint64, bool, QString, std::shared_ptr<Array>, std::shared_ptr<Dictionary>>;
    const Value& value() const { return m_value; }

private:
    explicit PropertyListValue(std::shared_ptr<Array> v) : m_value(std::move(v)) {}
    explicit PropertyListValue(std::shared_ptr<Dictionary> v) : m_value(std::move(v)) {}
    Value m_value;
};

// Writes a property list in the binary format, version 1.0 ("bplist00"): every value an object
// of its own, references and offsets as narrow as the counts allow.
QByteArray binaryPropertyList(const PropertyListValue& root);

} // namespace zenspan
