#include "services/VSCodeProjects.h"

#include "support/TextRules.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <limits>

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

namespace {

const QString workspaceSuffix = QStringLiteral(" (Workspace)");
const QString workspaceExtension = QStringLiteral(".code-workspace");

// The name an entry is known by in titles: its folder's name, or its workspace file's name
// without the extension.
QString entryName(const Entry& entry) {
    QString name = text::lastPathComponent(entry.path);
    if (name.endsWith(workspaceExtension) && name.size() > workspaceExtension.size())
        name.chop(workspaceExtension.size());
    return text::canonical(name);
}

} // namespace

std::optional<QString> match(const QString& title, const QList<Entry>& entries) {
    if (entries.isEmpty())
        return std::nullopt;
    // The entries' names first: they bound which runs of title parts can name one.
    QList<QString> names;
    names.reserve(entries.size());
    QSet<QString> wanted;
    qsizetype longestName = 0;
    qsizetype mostSeparators = 0;
    for (const Entry& entry : entries) {
        QString name = entryName(entry);
        longestName = std::max(longestName, name.size());
        mostSeparators = std::max(mostSeparators, name.count(titleSeparator));
        wanted.insert(name);
        names.append(std::move(name));
    }
    // Which lengths a name has: a run of another length is not looked up.
    QList<bool> nameLength(longestName + 1, false);
    for (const QString& name : std::as_const(names))
        nameLength[name.size()] = true;

    // The parts in canonical form: the separator and the suffix begin and end with a blank,
    // which composes with nothing, so a run of canonical parts is the canonical run.
    QStringList parts;
    for (QString part : title.split(titleSeparator)) {
        part.remove(QChar(0x25CF));
        parts.append(text::canonical(text::trimmingWhitespaces(part)));
    }

    // A folder name may hold the separator itself ("a - b"): runs of neighbouring parts are
    // candidate names too. A run of k parts holds k - 1 separators where they were joined, and
    // dropping " (Workspace)" can cut at most the last of them, so only runs of up to two parts
    // more than the most separators in a name, and no longer than the longest name with the
    // suffix, can be one. That keeps the work linear in the title.
    const qsizetype longestRun = longestName + workspaceSuffix.size();
    const qsizetype partsPerRun = mostSeparators + 2;
    QSet<QString> found;
    QString run;
    for (qsizetype first = 0; first < parts.size(); ++first) {
        run.clear();
        for (qsizetype count = 1; count <= partsPerRun && first + count <= parts.size(); ++count) {
            if (count > 1)
                run += titleSeparator;
            run += parts[first + count - 1];
            if (run.size() > longestRun)
                break;
            qsizetype length = run.size();
            if (run.endsWith(workspaceSuffix))
                length -= workspaceSuffix.size();
            if (length == 0 || length > longestName || !nameLength[length])
                continue;
            const QString name = run.first(length);
            if (wanted.contains(name))
                found.insert(name);
        }
    }

    const Entry* chosen = nullptr;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!found.contains(names[i]))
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
