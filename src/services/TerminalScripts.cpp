/*
 * Builds automation scripts as plain text and turns what they print back into typed windows;
 * nothing here runs a script or a process. In TerminalScripts, windowsScript() and decodeWindows()
 * are two ends of one JSON format, so a key renamed in one must be renamed in the other, while
 * shellPID() and then directory() pick a process and its folder out of listing text. FinderScripts
 * repeats the script and decoder pair for file manager windows. The decoders give up on the whole
 * output at the first malformed element instead of returning part of it.
 */
#include "services/TerminalScripts.h"

#include "platform/linux/TerminalShells.h"
#include "services/BrowserScripts.h"

#include "support/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zenspan {

namespace {

// Binds `app`, the name the later lines of both terminal scripts rely on, so this has to stay
// their first line.
QString firstLine(const QString& bundleID) {
    return QStringLiteral("const app = Application(") + BrowserScripts::jsLiteral(bundleID) + QStringLiteral(");");
}

std::optional<QRectF> bounds(const QJsonObject& object) {
    const QJsonValue value = object.value(QLatin1String("bounds"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject b = value.toObject();
    for (const char* key : {"x", "y", "width", "height"})
        if (!b.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    return QRectF(b.value(QLatin1String("x")).toDouble(), b.value(QLatin1String("y")).toDouble(),
                  b.value(QLatin1String("width")).toDouble(), b.value(QLatin1String("height")).toDouble());
}

// An optional list of texts: absent or null is an empty list; anything else must be one.
bool textList(const QJsonObject& object, QLatin1String key, QStringList& out) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    // Entries before a bad one are already in `out` when this returns false; the caller then drops
    // the whole result.
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    return true;
}

std::optional<QJsonArray> jsonArray(const QString& output) {
    QJsonParseError error;
    // Empty output is a parse error and gives none, while "[]" is a valid answer with no windows.
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

} // namespace

namespace TerminalScripts {

QString windowsScript(const QString& bundleID) {
    QStringList lines{firstLine(bundleID)};
    lines << QStringLiteral("JSON.stringify(app.windows().map(w => ({")
          << QStringLiteral("  bounds: w.bounds(), name: w.name(),");
    // Each tab has its own try, so one that throws yields '' and keeps its place instead of
    // failing the whole script. iTerm2 tells the folder itself; Terminal gives only a device,
    // which still has to be looked up.
    if (bundleID == itermID)
        lines << QStringLiteral("  dirs: w.tabs().map(t => { try { return t.currentSession().variable({named: 'path'}) || '' } catch (e) { return '' } })");
    else
        lines << QStringLiteral("  ttys: w.tabs().map(t => { try { return t.tty() } catch (e) { return '' } })");
    lines << QStringLiteral("})));");
    return lines.join(u'\n');
}

QString shellLine(const QString& directory, const std::optional<QString>& command) {
    QString escaped = directory;
    // For the folder /a/it's and the command ls the finished line is: cd '/a/it'\''s' && clear &&
    // ls. The command is appended as it stands, and the && chain keeps it from running when the
    // folder cannot be entered.
    escaped.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    QString line = QStringLiteral("cd '") + escaped + QStringLiteral("' && clear");
    if (command)
        line += QStringLiteral(" && ") + *command;
    return line;
}

QString openWindow(const QString& bundleID, const QString& directory, const std::optional<QString>& command) {
    // Two layers of quoting, from the inside out: shellLine() quotes the folder for the shell,
    // then jsLiteral() quotes the whole line for the script. Swapping them would break folders
    // with quotes or backslashes.
    const QString line = BrowserScripts::jsLiteral(shellLine(directory, command));
    QStringList lines{firstLine(bundleID)};
    if (bundleID == itermID) {
        lines << QStringLiteral("const w = app.createWindowWithDefaultProfile();")
              << QStringLiteral("w.currentSession().write({text: ") + line + QStringLiteral("});");
    } else {
        lines << QStringLiteral("app.doScript(") + line + QStringLiteral(");");
    }
    lines << QStringLiteral("'ok';");
    return lines.join(u'\n');
}

std::optional<QList<ScriptWindow>> decodeWindows(const QString& output) {
    const auto array = jsonArray(output);
    if (!array)
        return std::nullopt;
    QList<ScriptWindow> windows;
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const auto frame = bounds(object);
        if (!frame)
            return std::nullopt;
        ScriptWindow window;
        window.frame = *frame;
        const QJsonValue name = object.value(QLatin1String("name"));
        // A null or absent name stays unset, which is not the same as an empty name; a name of
        // another type rejects the whole output.
        if (!name.isUndefined() && !name.isNull()) {
            if (!name.isString())
                return std::nullopt;
            window.name = name.toString();
        }
        QStringList dirs;
        if (!textList(object, QLatin1String("ttys"), window.ttys) || !textList(object, QLatin1String("dirs"), dirs))
            return std::nullopt;
        // The script writes '' for a tab it could not read, so a window whose tabs all failed ends
        // with an empty list here.
        for (const QString& dir : dirs)
            if (!dir.isEmpty())
                window.directories.append(dir);
        windows.append(window);
    }
    return windows;
}

std::optional<qint32> shellPID(const QString& psOutput) {
    for (const QString& rawLine : psOutput.split(u'\n', Qt::SkipEmptyParts)) {
        // Process ids can be padded on the left, so the leading blanks go before the split: "  501
        // -zsh" gives 501 and "-zsh".
        const QString line = trimmedBlanks(rawLine);
        // Split at the first blank: the number, then the rest of the line.
        const qsizetype blank = line.indexOf(u' ');
        // A line of one word has no blank (-1) and so no command; it is passed over, like a line
        // whose number does not parse, and the search goes on.
        if (blank <= 0)
            continue;
        const auto pid = text::int32(line.left(blank));
        if (!pid)
            continue;
        const QString command = trimmedBlanks(line.mid(blank + 1));
        if (command.isEmpty())
            continue;
        if (TerminalShells::isShellCommand(command))
            return pid;
    }
    return std::nullopt;
}

std::optional<QString> directory(const QString& lsofOutput) {
    for (const QString& line : lsofOutput.split(u'\n', Qt::SkipEmptyParts)) {
        // The field form puts each value on its own line behind a one-letter tag: "p812" is passed
        // over and "n/Users/me" gives /Users/me.
        if (line.startsWith(u'n'))
            return line.mid(1);
    }
    return std::nullopt;
}

} // namespace TerminalScripts

namespace FinderScripts {

QString windowsScript() {
    return QStringList{
        QStringLiteral("const app = Application('com.apple.finder');"),
        QStringLiteral("JSON.stringify(app.finderWindows().map(w => {"),
        QStringLiteral("  let path = '';"),
        QStringLiteral(R"(  try { path = decodeURIComponent(w.target().url().replace(/^file:\/\//, '')) } catch (e) {})"),
        QStringLiteral("  return { bounds: w.bounds(), name: w.name(), path: path };"),
        QStringLiteral("}));"),
    }.join(u'\n');
}

std::optional<QString> normalizedPath(QString path) {
    // The length test spares the last character: "/a//" becomes "/a", and both "//" and "/" end as
    // "/".
    while (path.size() >= 2 && path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QList<ScriptWindow>> decodeWindows(const QString& output) {
    const auto array = jsonArray(output);
    if (!array)
        return std::nullopt;
    QList<ScriptWindow> windows;
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const auto frame = bounds(object);
        const QJsonValue name = object.value(QLatin1String("name"));
        const QJsonValue path = object.value(QLatin1String("path"));
        // Stricter than the terminal decoder: a null or missing name rejects the whole output
        // here.
        if (!frame || !name.isString() || !path.isString())
            return std::nullopt;
        // Windows can be skipped at this point, so a position in the result may differ from the
        // position in the script's output.
        if (const auto normalized = normalizedPath(path.toString()))
            windows.append(ScriptWindow{*frame, name.toString(), *normalized});
    }
    return windows;
}

} // namespace FinderScripts

} // namespace zenspan
