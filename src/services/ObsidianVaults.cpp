/*
 * Turns Obsidian's vault list into values, picks the vault a window title names and builds the
 * address that opens it. The text goes through load, whose list vault searches; the path found
 * there can later go to openURL. Nothing is kept between calls, and bad input gives an empty
 * result instead of an error.
 */
#include "services/ObsidianVaults.h"

#include "support/TextRules.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <cmath>

namespace zenspan::ObsidianVaults {

std::optional<Vault> Vault::fromJson(const QJsonObject& json) {
    const QJsonValue path = json.value(QLatin1String("path"));
    if (!path.isString())
        return std::nullopt;
    Vault vault;
    vault.path = path.toString();
    const QJsonValue open = json.value(QLatin1String("open"));
    vault.isOpen = open.isBool() && open.toBool();
    const QJsonValue ts = json.value(QLatin1String("ts"));
    if (ts.isDouble()) {
        const double value = std::trunc(ts.toDouble());
        // As a double this literal rounds up to 2^63, so the strict comparison keeps the cast to
        // qint64 in range. A "ts" of 12.9 becomes 12, and 1e300 becomes 0.
        constexpr double limit = 9223372036854775807.0;
        vault.lastUsed = std::isfinite(value) && std::fabs(value) < limit ? qint64(value) : 0;
    }
    return vault;
}

QList<Vault> load(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue vaults = document.object().value(QLatin1String("vaults"));
    if (!vaults.isObject())
        return {};
    const QJsonObject members = vaults.toObject();
    // One member that is not an object voids the whole list, while an object without a text "path"
    // is only skipped further down.
    for (auto it = members.begin(); it != members.end(); ++it)
        if (!it.value().isObject())
            return {};
    QList<Vault> out;
    for (auto it = members.begin(); it != members.end(); ++it)
        if (auto vault = Vault::fromJson(it.value().toObject()))
            out.append(*vault);
    return out;
}

std::optional<QString> vault(const QString& title, const QList<Vault>& vaults) {
    // "Note - Work - Obsidian" gives the names Note, Work and Obsidian, so a vault at
    // "/home/u/Work" matches.
    QSet<QString> names;
    for (const QString& part : title.split(QStringLiteral(" - ")))
        names.insert(text::canonical(text::trimmingWhitespaces(part)));
    const Vault* chosen = nullptr;
    for (const Vault& candidate : vaults) {
        if (!names.contains(text::canonical(text::lastPathComponent(candidate.path))))
            continue;
        if (!chosen) {
            chosen = &candidate;
            continue;
        }
        // An open vault last used at 5 beats a closed one at 9; on a full tie the earlier vault in
        // the list stays.
        if ((candidate.isOpen && !chosen->isOpen)
            || (candidate.isOpen == chosen->isOpen && candidate.lastUsed > chosen->lastUsed))
            chosen = &candidate;
    }
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

std::optional<QUrl> openURL(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // "/a b&c" becomes "/a%20b%26c".
    const QByteArray encoded = QUrl::toPercentEncoding(path, QByteArrayLiteral("/"));
    const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("obsidian://open?path=") + encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace zenspan::ObsidianVaults
