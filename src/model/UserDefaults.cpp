/*
 * Keeps the settings as one JSON object in memory, read at construction and written back whole on
 * each change. A file that cannot be read as an object is moved aside, so the next write does not
 * replace it; if the move fails, writes are refused instead. The typed getters return nullopt for
 * a missing key or a value of another type.
 */
#include "model/UserDefaults.h"

#include "support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cmath>

namespace zenspan {

UserDefaults::UserDefaults(const QString& filePath, const QDateTime& now) : m_path(filePath)
{
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            keepAside(now);
        } else {
            const QByteArray content = file.readAll();
            file.close();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
            // A file with nothing but whitespace counts as having no settings, not as damaged.
            // Valid JSON that is not an object, such as an array, is kept aside.
            if (error.error == QJsonParseError::NoError && doc.isObject())
                m_values = doc.object();
            else if (!content.trimmed().isEmpty())
                keepAside(now);
        }
    }
    // Damage is the problem to report; the folder check below would otherwise overwrite it.
    if (m_problem)
        return;
    // A folder that cannot take the file is told at start, not found out by lost changes.
    const QString folder = QFileInfo(m_path).absolutePath();
    bool writable = QDir().mkpath(folder);
    if (writable) {
        // Creates a real file in the folder to find out, and removes it again at the end of the
        // block.
        QTemporaryFile probe(folder + QStringLiteral("/.defaults-write-check-XXXXXX"));
        writable = probe.open();
    }
    if (writable && QFileInfo::exists(m_path)) {
        QFile existing(m_path);
        // ReadWrite without Truncate leaves the content as it is, and ExistingOnly keeps the check
        // from creating the file.
        writable = existing.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    }
    if (!writable)
        m_problem = Problem{Problem::Kind::notWritable, folder};
}

void UserDefaults::keepAside(const QDateTime& now)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    // The stamp counts whole seconds, so a name may be taken: the second file gets the ending -2,
    // the third -3.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(m_path, target)) {
        m_problem = Problem{Problem::Kind::damaged, target};
    } else {
        // An empty path says that the file is still in its old place, which is why writing is
        // blocked.
        m_problem = Problem{Problem::Kind::damaged, QString()};
        m_writesBlocked = true;
    }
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
    // For 2.5 the two reads give 0 and 1, so there is no integer; a stored 1 gives 1 both times.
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
    // Memory changes before the write, so after a false result the getters still return the new
    // value.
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
    if (m_writesBlocked)
        return false;
    return bool(AtomicFile::write(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented)));
}

} // namespace zenspan
