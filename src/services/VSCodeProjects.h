#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zenspan {

// The recent folders and workspace files of the VS Code family, read from their per-workspace
// storage ("User/workspaceStorage/<id>/workspace.json"), and which of them a window shows.
namespace VSCodeProjects {

struct Entry {
    QString path;
    // The storage folder's modification date; invalid (the distant past) when unknown.
    QDateTime lastUsed;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The editor's folder in the configuration folder ("Code", "Code - Insiders", "Cursor",
// "Windsurf", "VSCodium"); none for another application.
std::optional<QString> supportFolder(const QString& bundleID);
// The local folder or workspace file one "workspace.json" names; none for remote locations,
// malformed JSON or values of the wrong type ("folder" first, "workspace" only without it).
std::optional<QString> workspacePath(const QString& json);
// The entry whose name (folder name, or workspace file without ".code-workspace") is one of the
// title's parts (split at `titleSeparator`, unsaved marks removed, " (Workspace)" dropped; runs
// of neighbouring parts count too, for names that hold the separator); the latest used
// one wins, the earlier on a tie.
// What the editors of the family put between the parts of a window title on Linux
// ("main.ts - myproj - Visual Studio Code").
inline const QString titleSeparator = QStringLiteral(" - ");
std::optional<QString> match(const QString& title, const QList<Entry>& entries);

} // namespace VSCodeProjects

} // namespace zenspan
