/*
 * Finds the desktop entry a window belongs to, using the window's hints, its owner process and the
 * installed entries. Both resolve overloads and kept first compare the entries' generation with
 * the remembered one and empty the kept answers when it moved. resolveKnowingEntries then returns
 * the kept answer or runs compute, where the first source that fits ends the search. The process
 * ids that own windows travel along, because an inherited launch environment can only be judged
 * against them; an answer resting on that judgement may come back unsettled and is then not
 * stored.
 */
#include "platform/linux/ApplicationIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace zenspan {

namespace {

// GLib sets both variables when it starts a program from a desktop entry: the entry's path and the
// id of the started process. Children inherit them, so the id tells the started process from its
// descendants.
const QByteArray kLaunchedFile = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE");
const QByteArray kLaunchedPid = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID");

// How far up the process tree a launched environment is traced.
constexpr int kMaxAncestors = 32;

} // namespace

ApplicationIdentityResolver::ApplicationIdentityResolver(DesktopEntries& entries, ProcFs procFs)
    : m_entries(entries), m_proc(std::move(procFs)) {}

ApplicationIdentityResolver& ApplicationIdentityResolver::shared() {
    static ApplicationIdentityResolver instance;
    return instance;
}

QStringList ApplicationIdentityResolver::aliasesFor(const QString& wmClassOrInstance) {
    // Well-known applications whose WM_CLASS matches neither the entry's name nor a
    // StartupWMClass on every distribution. Keep this short.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("xterm"), {QStringLiteral("xterm"), QStringLiteral("debian-xterm")}},
        {QStringLiteral("uxterm"), {QStringLiteral("uxterm"), QStringLiteral("debian-uxterm")}},
        {QStringLiteral("gnome-terminal-server"), {QStringLiteral("org.gnome.Terminal")}},
        {QStringLiteral("code"), {QStringLiteral("code"), QStringLiteral("com.visualstudio.code")}},
    };
    // The name is lowered before the lookup, so table keys must be lower case: "XTerm" gives
    // xterm, then debian-xterm. An unknown name gives an empty list.
    return table.value(wmClassOrInstance.toLower());
}

void ApplicationIdentityResolver::clear() { m_kept.clear(); }

quint64 ApplicationIdentityResolver::entriesGeneration() {
    noteEntriesGeneration();
    return m_generation;
}

std::vector<std::optional<ApplicationIdentity>>
ApplicationIdentityResolver::resolve(std::span<const WindowIdentityHints> windows, bool wholeListing) {
    // Collected from the full span before any window is resolved, since a window early in the list
    // may descend from the owner of a later one.
    QSet<qint32> owners;
    for (const auto& w : windows) {
        if (w.pid && *w.pid > 0)
            owners.insert(*w.pid);
    }
    std::vector<std::optional<ApplicationIdentity>> out;
    out.reserve(windows.size());
    // Whether the entries changed is asked once for the whole listing.
    noteEntriesGeneration();
    for (const auto& w : windows)
        out.push_back(resolveKnowingEntries(w, owners));
    // After a partial listing nothing may be dropped: a window that is merely not in it can still
    // be open.
    if (wholeListing) {
        QSet<quint64> listed;
        for (const auto& w : windows)
            listed.insert(w.window);
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (listed.contains(it.key()))
                ++it;
            else
                it = m_kept.erase(it);
        }
    }
    return out;
}

void ApplicationIdentityResolver::noteEntriesGeneration() {
    const quint64 generation = m_entries.generation();
    if (generation != m_generation) {
        m_kept.clear();
        m_generation = generation;
    }
}

std::optional<std::optional<ApplicationIdentity>> ApplicationIdentityResolver::kept(const WindowIdentityHints& window) {
    noteEntriesGeneration();
    return keptKnowingEntries(window);
}

std::optional<std::optional<ApplicationIdentity>>
ApplicationIdentityResolver::keptKnowingEntries(const WindowIdentityHints& window) const {
    // The outer optional says whether an answer is kept, the inner one may be a kept "no
    // identity". All hints must still be equal, so a changed class or pid leads to a new
    // computation. The caller must have run noteEntriesGeneration before.
    if (window.window != 0) {
        const auto it = m_kept.constFind(window.window);
        if (it != m_kept.constEnd() && it->hints == window)
            return it->identity;
    }
    return std::nullopt;
}

std::optional<ApplicationIdentity> ApplicationIdentityResolver::resolve(const WindowIdentityHints& window,
                                                                        const QSet<qint32>& windowOwners) {
    noteEntriesGeneration();
    return resolveKnowingEntries(window, windowOwners);
}

std::optional<ApplicationIdentity> ApplicationIdentityResolver::resolveKnowingEntries(const WindowIdentityHints& window,
                                                                                      const QSet<qint32>& windowOwners) {
    if (auto known = keptKnowingEntries(window))
        return *known;
    bool settled = true;
    auto identity = compute(window, windowOwners, settled);
    // An unsettled answer also removes an older one, which would otherwise match again if the
    // window went back to its former hints. Window 0 has no key of its own and is computed each
    // time.
    if (window.window != 0) {
        if (settled)
            m_kept.insert(window.window, Kept{window, identity});
        else
            m_kept.remove(window.window);
    }
    return identity;
}

std::optional<ApplicationIdentity> ApplicationIdentityResolver::entryIdentity(const QString& id,
                                                                             ApplicationIdentity::Source source) {
    // Goes through find and not findApplication, so a failing TryExec does not rule the entry out
    // here.
    const auto entry = m_entries.find(id);
    if (!entry || !entry->isApplication())
        return std::nullopt;
    return ApplicationIdentity{entry->bundleIdentifier(), entry->path, source};
}

std::optional<ApplicationIdentity> ApplicationIdentityResolver::fromLaunchedDesktopFile(qint32 pid,
                                                                                       const QSet<qint32>& windowOwners,
                                                                                       bool& settled) {
    const auto launched = m_proc.environmentValue(pid, kLaunchedFile);
    if (!launched || launched->isEmpty())
        return std::nullopt;

    // The variable is inherited by every descendant of the launched process. It speaks for this
    // process only when this process is the launched one, or descends from it through processes
    // that show no window (a launcher script). A program started from a launched terminal
    // descends from a window owner with the same variable and is not that application.
    // While such a process runs without a window, the answer may still change (its window may
    // not be mapped yet), so it is not kept.
    bool provisional = false;
    // Say the variable names 500 and the window's pid is 520. If 500 runs and owns a window, the
    // variable is only inherited and is ignored; if it runs without one, the answer is
    // provisional. If 500 has ended, or the variable names 520 itself, the answer is settled.
    if (const auto launchedPid = m_proc.environmentValue(pid, kLaunchedPid)) {
        bool ok = false;
        const qint32 named = launchedPid->toInt(&ok);
        if (ok && named != pid && m_proc.exists(named)) {
            if (windowOwners.contains(named))
                return std::nullopt;
            provisional = true;
        }
    } else {
        qint32 current = pid;
        for (int depth = 0; depth < kMaxAncestors; ++depth) {
            const auto parent = m_proc.parentPid(current);
            if (!parent || *parent <= 1)
                break;
            current = *parent;
            // An ancestor with another value, or none, is passed over without ending the walk, so
            // a launched process further up is still found.
            if (m_proc.environmentValue(current, kLaunchedFile) != launched)
                continue;
            if (windowOwners.contains(current))
                return std::nullopt;
            provisional = true;
        }
    }

    const QString path = QFile::decodeName(*launched);
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString id = m_entries.idForAnyPath(QDir::cleanPath(path));
    if (id.isEmpty())
        return std::nullopt;
    // The flag is lowered only when an identity is returned. After the early returns above it
    // stays as it was, and what a later step of compute finds is kept.
    if (provisional)
        settled = false;
    // Serves only to strip the suffix from the id. The entry file is not read, so the identity
    // does not depend on its content.
    DesktopEntry probe;
    probe.id = id;
    return ApplicationIdentity{probe.bundleIdentifier(), QDir::cleanPath(path),
                               ApplicationIdentity::Source::LaunchedDesktopFile};
}

std::optional<ApplicationIdentity> ApplicationIdentityResolver::compute(const WindowIdentityHints& window,
                                                                       const QSet<qint32>& windowOwners,
                                                                       bool& settled) {
    using Source = ApplicationIdentity::Source;

    if (!window.gtkApplicationId.isEmpty()) {
        if (auto id = entryIdentity(window.gtkApplicationId, Source::GtkApplicationId))
            return id;
    }
    if (window.pid && *window.pid > 0) {
        if (auto id = fromLaunchedDesktopFile(*window.pid, windowOwners, settled))
            return id;
    }

    QStringList classes;
    // Class comes before instance and equal names are tried once: class "firefox" with instance
    // "Navigator" gives both in that order. Each step below tries both names before the next step
    // starts, so an instance matching a StartupWMClass beats a class matching an entry id.
    for (const QString& c : {window.wmClass, window.wmInstance}) {
        if (!c.isEmpty() && !classes.contains(c))
            classes.append(c);
    }
    for (const QString& c : classes) {
        if (const auto entry = m_entries.findByStartupWMClass(c))
            return ApplicationIdentity{entry->bundleIdentifier(), entry->path, Source::StartupWMClass};
    }
    if (!classes.isEmpty()) {
        // Entry ids are matched ignoring case ("Firefox-esr" -> firefox-esr.desktop), the
        // exact spelling first.
        for (const QString& c : classes) {
            if (const auto e = m_entries.findApplicationIgnoringCase(c))
                return ApplicationIdentity{e->bundleIdentifier(), e->path, Source::DesktopFileName};
        }
        for (const QString& c : classes) {
            for (const QString& alias : aliasesFor(c)) {
                if (auto id = entryIdentity(alias, Source::Alias))
                    return id;
            }
        }
        for (const QString& c : classes) {
            if (const auto e = m_entries.findByIdSuffix(c))
                return ApplicationIdentity{e->bundleIdentifier(), e->path, Source::IdSuffix};
        }
    }
    std::optional<QString> executable;
    if (window.pid && *window.pid > 0) {
        executable = m_proc.executablePath(*window.pid);
        if (executable && !executable->isEmpty()) {
            if (const auto e = m_entries.findByExecutable(*executable))
                return ApplicationIdentity{e->bundleIdentifier(), e->path, Source::Executable};
        }
    }

    // No entry: an id of our own that stays the same for every window and run of the program.
    QString processName;
    if (window.pid && *window.pid > 0)
        processName = m_proc.processName(*window.pid).value_or(QString());
    if (processName.isEmpty() && executable)
        processName = QFileInfo(*executable).fileName();
    QString id = classes.isEmpty() ? window.gtkApplicationId : classes.first();
    if (id.isEmpty())
        id = processName;
    if (id.isEmpty())
        return std::nullopt;
    // The id prefers the GTK id to the process name, the shown name does the reverse: a window
    // with only the GTK id "org.foo.Bar" and a process "bar" gets that id and the name "bar".
    QString name = !window.wmClass.isEmpty() ? window.wmClass
                 : !window.wmInstance.isEmpty() ? window.wmInstance
                 : !processName.isEmpty() ? processName
                 : id;
    return ApplicationIdentity{id, QString(), Source::Fallback, name};
}

} // namespace zenspan
