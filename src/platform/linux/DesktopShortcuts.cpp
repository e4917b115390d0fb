/*
 * Keeps the set of key combinations that GNOME or KDE has bound, and says when it changes. A
 * touched settings file or folder starts m_settle; when that fires, settingsTouched() compares a
 * fingerprint of the files and calls reload() only when it differs and an earlier read has been
 * started. reload() parses KDE's file on the spot, but on GNOME it starts child processes whose
 * output is gathered until finishRead() takes over the result and emits changed(). m_reading and
 * m_again keep reads from overlapping.
 */
#include "platform/linux/DesktopShortcuts.h"

#include "platform/KeySymbols.h"
#include "support/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace zenspan {

namespace {

// Each watcher event restarts this delay, so events less than 200 ms apart end in a single check.
constexpr int kSettleMs = 200;
constexpr int kReadTimeoutMs = 3000;

// Every schema gets a process of its own, so one that isn't installed fails alone and the others
// still count.
const char* const kGnomeSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

// Combinations are held by key code rather than by symbol, so a symbol without a key code can't be
// represented and is dropped.
std::optional<KeyCombination> combinationOf(quint32 keysym, quint32 modifiers) {
    const auto code = KeySymbols::keyCode(keysym);
    if (!code)
        return std::nullopt;
    return KeyCombination{*code, modifiers};
}

} // namespace

DesktopShortcuts& DesktopShortcuts::shared() {
    // Never deleted: its timer and watcher aren't torn down during static destruction, when the
    // application object may already be gone.
    static DesktopShortcuts* instance =
        new DesktopShortcuts(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return *instance;
}

DesktopShortcuts::DesktopShortcuts(const QString& configFolder, QObject* parent)
    : QObject(parent),
      m_dconfUser(configFolder + QStringLiteral("/dconf/user")),
      m_kdeShortcuts(configFolder + QStringLiteral("/kglobalshortcutsrc")) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DesktopShortcuts::settingsTouched);
    // A folder is watched too, for a file that is made or replaced.
    const auto touched = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, touched);
    // The first call registers the paths, and its result is the baseline: an event that leaves
    // both files as they are starts no read.
    m_seen = watch();
}

// The fingerprint holds size and time in milliseconds for the dconf file, then for KDE's:
// "4096:5000;-;" means that the second one is missing.
QString DesktopShortcuts::watch() {
    QString seen;
    for (const QString& file : {m_dconfUser, m_kdeShortcuts}) {
        const QFileInfo info(file);
        const QString folder = info.absolutePath();
        // A dconf folder missing at first is taken up later: its creation is an event in the
        // configuration folder, which is watched for KDE's file, and leads back here.
        if (QFileInfo::exists(folder) && !m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
        if (info.exists() && !m_watcher.files().contains(file))
            m_watcher.addPath(file);
        seen += info.exists() ? QStringLiteral("%1:%2;").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch())
                              : QStringLiteral("-;");
    }
    return seen;
}

void DesktopShortcuts::settingsTouched() {
    // Other programs' files come and go in the same folders: only a change of ours counts.
    const QString seen = watch();
    if (seen == m_seen)
        return;
    m_seen = seen;
    // Before the first read there is nothing to refresh; that read will find the new settings by
    // itself.
    if (m_reads > 0)
        reload();
}

// Without GNOME the first call reads synchronously, and changed() may be emitted from inside it.
// With GNOME it returns an empty set, and changed() follows once bindings were found.
QSet<KeyCombination> DesktopShortcuts::current() {
    if (m_reads == 0)
        reload();
    return m_current;
}

std::optional<KeyCombination> DesktopShortcuts::parseGnomeAccelerator(const QString& accelerator) {
    quint32 modifiers = 0;
    QString rest = accelerator.trimmed();
    static const QRegularExpression modifier(QStringLiteral("^<([A-Za-z0-9_]+)>"));
    // Takes one leading modifier off per round: "<Primary><Alt>t" gives control, then alt, and
    // leaves "t" as the key name.
    for (auto match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("primary") || name == QLatin1String("control") || name == QLatin1String("ctrl") ||
            name == QLatin1String("ctl"))
            modifiers |= KeyCombination::control;
        else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
            modifiers |= KeyCombination::alt;
        else if (name == QLatin1String("shift") || name == QLatin1String("shft"))
            modifiers |= KeyCombination::shift;
        else if (name == QLatin1String("super") || name == QLatin1String("mod4") || name == QLatin1String("meta") ||
                 name == QLatin1String("hyper"))
            modifiers |= KeyCombination::super;
        else
            return std::nullopt; // a modifier we cannot grab with: not one of ours
        rest = rest.mid(match.capturedLength());
    }
    // An empty text, or modifiers without a key such as "<Super>", binds nothing.
    if (rest.isEmpty())
        return std::nullopt;
    const auto keysym = KeySymbols::keysymOfName(rest);
    if (!keysym)
        return std::nullopt;
    return combinationOf(*keysym, modifiers);
}

// Only texts in single quotes are looked at, so "@as []", numbers and booleans give nothing. A
// quoted text that doesn't parse as an accelerator is passed over without losing the rest of the
// list.
QList<KeyCombination> DesktopShortcuts::parseGnomeValue(const QString& value) {
    QList<KeyCombination> out;
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    for (auto it = quoted.globalMatch(value); it.hasNext();) {
        if (const auto k = parseGnomeAccelerator(it.next().captured(1)))
            out.append(*k);
    }
    return out;
}

QList<KeyCombination> DesktopShortcuts::parseGsettingsListing(const QString& output) {
    QList<KeyCombination> out;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "schema key value"
        const int first = line.indexOf(QLatin1Char(' '));
        // The value can hold spaces between its list items, so the line is cut at its first two
        // spaces only.
        const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0)
            continue;
        out += parseGnomeValue(line.mid(second + 1));
    }
    return out;
}

QList<KeyCombination> DesktopShortcuts::parseKdeShortcuts(const QString& text) {
    QList<KeyCombination> out;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char('#')))
            continue;
        // For "Close=Alt+F4,Alt+F3,Close Window" only Alt+F4 counts. The default in the second
        // field must stay out, or a shortcut the user has changed or turned off would still be
        // reported.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1String("_k_friendly_name")))
            continue;
        // "active,default,description": the active shortcuts, separated by tabs ("\t" as written).
        const QString active = line.mid(equals + 1).section(QLatin1Char(','), 0, 0);
        QString list = active;
        list.replace(QLatin1String("\\t"), QLatin1String("\t"));
        for (const QString& one : list.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
            if (one.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
                continue;
            // Portable text keeps the parsing independent of the user's language.
            const QKeySequence sequence = QKeySequence::fromString(one, QKeySequence::PortableText);
            // A sequence of several strokes has no single combination to report.
            if (sequence.count() != 1)
                continue;
            const QKeyCombination combination = sequence[0];
            const auto keysym = KeySymbols::keysymOfQtKey(combination.key());
            if (!keysym)
                continue;
            quint32 modifiers = 0;
            const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
            if (mods & Qt::ControlModifier)
                modifiers |= KeyCombination::control;
            if (mods & Qt::AltModifier)
                modifiers |= KeyCombination::alt;
            if (mods & Qt::ShiftModifier)
                modifiers |= KeyCombination::shift;
            // Qt's Meta modifier is the Super key on Linux.
            if (mods & Qt::MetaModifier)
                modifiers |= KeyCombination::super;
            if (const auto k = combinationOf(*keysym, modifiers))
                out.append(*k);
        }
    }
    return out;
}

void DesktopShortcuts::reload() {
    if (m_reading) {
        // Any number of requests during one read lead to one further read.
        m_again = true;
        return;
    }
    // Counted at the start, so that current() doesn't ask for another read while the first is
    // still running.
    ++m_reads;
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const QStringList desktops = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The variable is a list: "ubuntu:GNOME" counts as GNOME.
    const bool gnome = desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive) ||
                       desktops.contains(QLatin1String("Unity"), Qt::CaseInsensitive);
    const bool kde = desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive);

    QSet<KeyCombination> read;
    if (kde) {
        QFile file(m_kdeShortcuts);
        // A file that can't be opened leaves the set empty, and that empty set replaces what was
        // known.
        if (file.open(QIODevice::ReadOnly)) {
            for (const KeyCombination& k : parseKdeShortcuts(QString::fromUtf8(file.readAll())))
                read.insert(k);
        }
    }
    if (!gnome) {
        finishRead(read);
        return;
    }

    // One child process per schema; whatever has not answered in time is left out.
    m_reading = true;
    struct Pending {
        QSet<KeyCombination> read;
        int left = 0;
        bool done = false;
    };
    // Shared by the handlers below, which outlive this call.
    auto pending = std::make_shared<Pending>();
    pending->read = read;
    QPointer<DesktopShortcuts> self = this;
    auto complete = [self, pending] {
        if (pending->done || pending->left > 0)
            return;
        pending->done = true;
        if (self)
            self->finishRead(pending->read);
    };
    for (const char* schema : kGnomeSchemas) {
        auto* process = new QProcess(this);
        ++pending->left;
        // Output counts only after a normal exit with code 0, so a partial listing from a killed
        // process is dropped.
        connect(process, &QProcess::finished, this, [process, pending, complete](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0) {
                for (const KeyCombination& k : parseGsettingsListing(QString::fromUtf8(process->readAllStandardOutput())))
                    pending->read.insert(k);
            }
            process->deleteLater();
            --pending->left;
            complete();
        });
        // A process that fails to start never emits finished(), so it is counted off here.
        // Otherwise `left` would not reach 0, m_reading would stay set and later reads would never
        // start.
        connect(process, &QProcess::errorOccurred, this, [process, pending, complete](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return; // a crash or a kill also ends in finished()
            process->deleteLater();
            --pending->left;
            complete();
        });
        // With the process as context, the timer goes away when the process is deleted first. A
        // kill still ends in finished(), which counts the process off.
        QTimer::singleShot(kReadTimeoutMs, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
        process->start(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), QLatin1String(schema)});
    }
}

void DesktopShortcuts::finishRead(const QSet<KeyCombination>& read) {
    // Cleared before changed() and the follow-up read: while it is set, reload() only notes the
    // request.
    m_reading = false;
    if (read != m_current) {
        // Stored before the signal, so a handler that calls current() gets the new set.
        m_current = read;
        qCDebug(lcHotkeys) << "the desktop keeps" << read.size() << "shortcuts";
        emit changed();
    }
    // The settings changed while that read ran.
    if (m_again) {
        // Cleared first, or the follow-up read would end by starting yet another one.
        m_again = false;
        reload();
    }
}

} // namespace zenspan
