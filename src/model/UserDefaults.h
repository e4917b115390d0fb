#pragma once

#include <QDateTime>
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
    // What went wrong while loading, to be told to the user once.
    struct Problem {
        enum class Kind {
            damaged,     // the file did not parse as a JSON object: kept aside, defaults used
            notWritable, // the folder or the file cannot be written: changes last until quit
        };
        Kind kind;
        // damaged: where the old file now is (empty when it could not be moved, in which case
        // nothing is written over it either). notWritable: the folder.
        QString path;
    };

    // Reads the file at `filePath`. A missing or empty file gives empty defaults. A file that
    // does not parse as a JSON object is never written over: it is renamed to
    // "<name>.damaged-<yyyyMMdd-HHmmss>" (the time `now`) and the defaults start empty.
    explicit UserDefaults(const QString& filePath, const QDateTime& now = QDateTime::currentDateTime());

    // "$XDG_CONFIG_HOME/Zenspan/defaults.json".
    static QString standardPath();
    // The store at standardPath(), made on first use and kept for the life of the process.
    static UserDefaults& standard();

    const QString& filePath() const { return m_path; }
    // Set when loading found a damaged file or a folder that cannot be written.
    const std::optional<Problem>& problem() const { return m_problem; }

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

    void keepAside(const QDateTime& now);

    QString m_path;
    QJsonObject m_values;
    std::optional<Problem> m_problem;
    // A damaged file that could not be moved aside stays as it is.
    bool m_writesBlocked = false;
};

} // namespace zenspan
