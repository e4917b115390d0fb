#include "services/VSCodeProjects.h"

#include "support/SwiftText.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace zenspan::VSCodeProjects {

std::optional<QString> supportFolder(const QString& bundleID) {
    static const QHash<QString, QString> table{
        {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Code")},
        {QStringLiteral("com.microsoft.VSCodeInsiders"), QStringLiteral("Code - Insiders")},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("Cursor")},
        {QStringLiteral("com.exafunction.windsurf"), QStringLiteral("Windsurf")},
        {QStringLiteral("com.vscodium"), QStringLiteral("VSCodium")},
    };
    const auto found = table.constFind(bundleID);
    if (found == table.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> workspacePath(const QString& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    QJsonValue value = object.value(QLatin1String("folder"));
    if (value.isUndefined())
        value = object.value(QLatin1String("workspace"));
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> match(const QString& title, const QList<Entry>& entries) {
    QStringList parts;
    const QString workspaceSuffix = QStringLiteral(" (Workspace)");
    for (QString part : title.split(titleSeparator)) {
        part.remove(QChar(0x25CF));
        parts.append(text::trimmingWhitespaces(part));
    }
    // A folder name may hold the separator itself ("a - b"): every run of neighbouring parts
    // is a candidate name.
    QSet<QString> names;
    for (qsizetype first = 0; first < parts.size(); ++first) {
        for (qsizetype count = 1; first + count <= parts.size(); ++count) {
            QString name = parts.mid(first, count).join(titleSeparator);
            if (name.endsWith(workspaceSuffix))
                name.chop(workspaceSuffix.size());
            if (!name.isEmpty())
                names.insert(text::canonical(name));
        }
    }
    const Entry* chosen = nullptr;
    for (const Entry& entry : entries) {
        QString name = text::lastPathComponent(entry.path);
        if (name.endsWith(QStringLiteral(".code-workspace")) && name.size() > 15)
            name.chop(15);
        if (!names.contains(text::canonical(name)))
            continue;
        // An unknown date is the distant past.
        const qint64 date = entry.lastUsed.isValid() ? entry.lastUsed.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 best = !chosen ? 0
                            : chosen->lastUsed.isValid() ? chosen->lastUsed.toMSecsSinceEpoch()
                                                         : std::numeric_limits<qint64>::min();
        if (!chosen || date > best)
            chosen = &entry;
    }
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

} // namespace zenspan::VSCodeProjects
