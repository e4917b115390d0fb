/*
 * Registers a program to start at login by writing a desktop entry, and reads that entry back to
 * tell whether it is enabled. The status, register and unregister calls all work on the path that
 * filePath() gives, and no state is cached, so a change made to the file by the desktop shows at
 * the next status call. The command passes through three layers of encoding on its way into the
 * file, and their order matters.
 */
#include "platform/linux/XdgAutostartLoginItems.h"

#include "support/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zenspan {

namespace {

// Characters that make an Exec argument need quotes.
bool needsQuoting(const QString& argument) {
    // Without quotes an empty argument would vanish between the separating spaces; quoted it is
    // written as "".
    if (argument.isEmpty())
        return true;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

QString quoteArgument(const QString& argument) {
    if (!needsQuoting(argument))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // These four keep a special meaning even inside double quotes, so each gets a backslash:
        // a$b becomes "a\$b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// A desktop-entry string value: backslash and control characters escaped.
QString escapeString(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // This also doubles the backslashes that quoting added, so "a\$b" is stored as "a\\$b" and
        // a reader that undoes the string escapes gets the quoted form back.
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The values of the "Desktop Entry" group that decide whether the entry runs.
struct AutostartFlags {
    // Both start as false, so an entry that lacks these keys counts as enabled.
    bool hidden = false;
    bool disabled = false;
};

AutostartFlags readFlags(const QByteArray& content) {
    AutostartFlags flags;
    bool inGroup = false;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other group header ends the section, so the same keys in a later group have no
            // effect.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // The match is exact: "true" hides the entry, "True" does not. When a key is repeated in
        // the group, its last value counts.
        if (key == "Hidden")
            flags.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            flags.disabled = value == "false";
    }
    return flags;
}

} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString appID, QString appName, QStringList command)
    : m_appID(std::move(appID)), m_appName(std::move(appName)), m_command(std::move(command)) {}

QString XdgAutostartLoginItems::filePath() const {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are ignored, as the base directory rules require.
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart/") + m_appID + QStringLiteral(".desktop");
}

QString XdgAutostartLoginItems::execValue(const QStringList& command) {
    QStringList quoted;
    for (const QString& argument : command)
        quoted.append(quoteArgument(argument));
    QString exec = quoted.join(u' ');
    // A single % starts a field code in Exec, so an argument 50% is written as 50%%. Escaping
    // comes last because it belongs to the file's string format, not to the command line.
    exec.replace(u'%', QLatin1String("%%"));
    return escapeString(exec);
}

QByteArray XdgAutostartLoginItems::entryText() const {
    QString text;
    text += QLatin1String("[Desktop Entry]\n");
    text += QLatin1String("Type=Application\n");
    text += QLatin1String("Name=") + escapeString(m_appName) + u'\n';
    // execValue() has already escaped its result; escaping it again here would double every
    // backslash once more.
    text += QLatin1String("Exec=") + execValue(m_command) + u'\n';
    text += QLatin1String("Terminal=false\n");
    text += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItems::Status XdgAutostartLoginItems::mainAppStatus() const {
    QFile file(filePath());
    // A file that cannot be opened, whether absent or unreadable, is reported as not registered.
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotRegistered;
    const AutostartFlags flags = readFlags(file.readAll());
    return flags.hidden || flags.disabled ? Status::NotRegistered : Status::Enabled;
}

void XdgAutostartLoginItems::registerMainApp() {
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() also succeeds when the folder is already there, so registering again is no error.
    if (!QDir().mkpath(folder))
        throw LoginItemsError(QCoreApplication::translate("Zenspan", "Couldn't create the folder %1.").arg(folder));
    // In place of a link someone put there, never through it.
    const AtomicFile::Result written = AtomicFile::write(path, entryText());
    // Both texts go into one arg() call, so a "%2" inside the path is not replaced by the error
    // text.
    if (!written)
        throw LoginItemsError(
            QCoreApplication::translate("Zenspan", "Couldn't save the login item %1: %2").arg(path, written.error));
}

void XdgAutostartLoginItems::unregisterMainApp() {
    const QString path = filePath();
    QFile file(path);
    // Having no entry is already the wanted result, so a repeated call does nothing.
    if (!file.exists())
        return;
    if (!file.remove())
        throw LoginItemsError(QCoreApplication::translate("Zenspan", "Couldn't remove the login item %1: %2")
                                  .arg(path, file.errorString()));
}

} // namespace zenspan
