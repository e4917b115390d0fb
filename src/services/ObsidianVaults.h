#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace zenspan {

// Obsidian's list of vaults (its "obsidian.json"), which vault a window title names, and the
// address that makes Obsidian open a vault. Reads no file itself.
namespace ObsidianVaults {

struct Vault {
    QString path;
    bool isOpen = false;
    qint64 lastUsed = 0;
    friend bool operator==(const Vault&, const Vault&) = default;

    // None without a text "path".
    static std::optional<Vault> fromJson(const QJsonObject& json);
};

// The vaults of the file's text; empty when it is not the expected JSON.
QList<Vault> load(const QString& text);
// The path of the vault the title names (parts split at " - "), the open one first, then the
// most recently used; none when no vault's folder name is one of the parts.
std::optional<QString> vault(const QString& title, const QList<Vault>& vaults);
// "obsidian://open?path=" and the path with everything but unreserved characters and "/"
// percent-encoded, so that no character of a path can change the query; none when the path is
// empty.
std::optional<QUrl> openURL(const QString& path);

} // namespace ObsidianVaults

} // namespace zenspan
