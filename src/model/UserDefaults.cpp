#include "model/UserDefaults.h"

#include "support/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cmath>

namespace zenspan {

UserDefaults::UserDefaults(const QString& filePath) : m_path(filePath)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject())
        m_values = doc.object();
}

QString UserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Zenspan/defaults.json");
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardPath());
    return defaults;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() gives its fallback for a fraction or a number out of range; two different
    // fallbacks tell that apart from a stored 0 or 1.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool UserDefaults::set(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        return remove(key);
    m_values.insert(key, value);
    return write();
}

bool UserDefaults::remove(const QString& key)
{
    m_values.remove(key);
    return write();
}

bool UserDefaults::write()
{
    return bool(AtomicFile::write(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented)));
}

} // namespace zenspan
