#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// The scripts that read and open terminal windows (Terminal and iTerm2), and the reading of
// their output and of the process and open-file listings that turn a tab's device into a
// folder. Every text value inside a script is written as its JSON literal.
namespace TerminalScripts {

inline const QString terminalID = QStringLiteral("com.apple.Terminal");
inline const QString itermID = QStringLiteral("com.googlecode.iterm2");

// One element of the windows script's output.
struct ScriptWindow {
    QRectF frame;
    std::optional<QString> name;
    // Terminal: each tab's device in tab order, empty entries kept.
    QStringList ttys;
    // iTerm2: each tab's folder in tab order, empty entries dropped.
    QStringList directories;
    friend bool operator==(const ScriptWindow&, const ScriptWindow&) = default;
};

// The script that prints one object per window (bounds, name, and the tabs' devices, or for
// iTerm2 the tabs' folders).
QString windowsScript(const QString& bundleID);
// "cd '<folder>' && clear", then " && <command>" when a command is given. A single quote in
// the folder is closed, escaped and reopened, so the folder is one word to the shell.
QString shellLine(const QString& directory, const std::optional<QString>& command);
// The script that opens a new terminal window running the shell line.
QString openWindow(const QString& bundleID, const QString& directory, const std::optional<QString>& command);
// The windows script's output; none when it is not the expected JSON.
std::optional<QList<ScriptWindow>> decodeWindows(const QString& output);

// The process id of the first shell in a process listing of "pid comm" lines.
std::optional<qint32> shellPID(const QString& psOutput);
// The folder of the first "n" line of an open-file listing in field form.
std::optional<QString> directory(const QString& lsofOutput);

} // namespace TerminalScripts

// The script that reads the file manager's windows (Finder) and the reading of its output.
namespace FinderScripts {

struct ScriptWindow {
    QRectF frame;
    QString name;
    // Never empty; no trailing slash unless it is "/".
    QString path;
    friend bool operator==(const ScriptWindow&, const ScriptWindow&) = default;
};

QString windowsScript();
// The script's output; none when it is not the expected JSON. Windows without a path are
// left out.
std::optional<QList<ScriptWindow>> decodeWindows(const QString& output);
// A path without its trailing slashes (the root stays "/"); none when it is empty.
std::optional<QString> normalizedPath(QString path);

} // namespace FinderScripts

} // namespace zenspan
