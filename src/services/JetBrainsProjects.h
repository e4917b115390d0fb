#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zenspan {

// The recent-project list of the JetBrains IDEs and Android Studio ("options/recentProjects.xml"
// in their versioned configuration folder), and which project folder a window shows. Pure:
// the project provider reads the files and hands their text in.
namespace JetBrainsProjects {

struct Entry {
    QString path;
    std::optional<QString> frameTitle;
    bool isOpen = false;
    qint64 lastUsed = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// " – ", " — ", " - ", tried in this order.
const QStringList& separators();

// "JetBrains/PyCharm" and the like for the IDE's identifier; none for another application.
std::optional<QString> configPrefix(const QString& bundleID);
// `prefix` followed by the first two parts of `version` when that folder exists, else the newest.
std::optional<QString> configFolder(const QString& prefix, const std::optional<QString>& version,
                                    const QStringList& names);
// The newest of the names that are `prefix` followed by a number (numbers compared by value).
std::optional<QString> newestConfigFolder(const QString& prefix, const QStringList& names);
// The entries of the file's text, in document order; empty when it is no well-formed XML. The
// reader loads no external entity, DTD or other resource.
QList<Entry> entries(const QString& xml, const QString& home);

// The path in the title's first bracket, when it starts with "~/" (the home folder) or "/".
std::optional<QString> bracketPath(const QString& title, const QString& home);
// The project name part of a window title: before the first separator (in separator order),
// before any "[", trimmed.
QString titleName(const QString& title);
// The project of a window: a bracketed path, else the deepest project holding the window's
// document, else the entry the title names (open first, then most recently used).
std::optional<QString> project(const QString& title, const std::optional<QString>& document,
                               const QList<Entry>& entries, const QString& home);
// A folder named after the title beside the known projects, else from the search, that passes
// `isProject`.
std::optional<QString> folder(const QString& title, const QList<Entry>& entries,
                              const std::function<bool(const QString&)>& isProject,
                              const std::function<QStringList(const QString&)>& search);

} // namespace JetBrainsProjects

} // namespace zenspan
