#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace zenspan {

// The application's settings store: typed values under plain keys, kept as one JSON object in
// a file that is rewritten atomically on every change. A value of another type than the one
// asked for reads as absent (a text is no Boolean, a Boolean no number, 2.5 no integer).
// Main thread only.
class UserDefaults {
public:
    // Reads the file at `filePath`; a missing or unreadable file gives empty defaults (it is
    // replaced by the next write).
    explicit UserDefaults(const QString& filePath);

    // "$XDG_CONFIG_HOME/Zenspan/defaults.json".
    static QString standardPath();
    // The store at standardPath(), made on first use and kept for the life of the process.
    static UserDefaults& standard();

    const QString& filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    // The stored JSON value; undefined when absent.
    QJsonValue value(const QString& key) const { return m_values.value(key); }

    std::optional<bool> boolValue(const QString& key) const;
    // A whole number in the signed 64-bit range.
    std::optional<qint64> integerValue(const QString& key) const;
    // A finite number.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;

    // Store (or replace) and write the file. False when the file could not be written (the
    // value is still held in memory).
    bool set(const QString& key, const QJsonValue& value);
    bool remove(const QString& key);

private:
    bool write();

    QString m_path;
    QJsonObject m_values;
};

} // namespace zenspan
