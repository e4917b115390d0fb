#pragma once

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/ProcFs.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace zenspan {

// What a window tells about the application it belongs to (read from the X server).
struct WindowIdentityHints {
    // The window's number, used only to keep a window's identity for its whole life; 0 = none.
    quint64 window = 0;
    QString gtkApplicationId;  // _GTK_APPLICATION_ID
    QString wmInstance;        // WM_CLASS, first part
    QString wmClass;           // WM_CLASS, second part
    std::optional<qint32> pid; // owner process (_NET_WM_PID, else the X-Resource client pid)

    friend bool operator==(const WindowIdentityHints&, const WindowIdentityHints&) = default;
};

// The application a window belongs to. Windows belong to an application by this identity, not
// by process id: many applications show their windows from another process than the one that
// was started (launcher scripts, single-instance servers).
struct ApplicationIdentity {
    enum class Source {
        GtkApplicationId,     // _GTK_APPLICATION_ID names an installed entry
        LaunchedDesktopFile,  // GIO_LAUNCHED_DESKTOP_FILE in the owner's environment
        StartupWMClass,       // WM_CLASS equals an entry's StartupWMClass
        DesktopFileName,      // WM_CLASS equals an entry's id (ignoring case)
        Alias,                // WM_CLASS of a well-known application with another entry name
        IdSuffix,             // WM_CLASS equals the last part of a reverse-DNS entry id
        Executable,           // the owner's executable is the program an entry's Exec starts
        Fallback,             // no entry: WM_CLASS, else the process name
    };

    // Desktop-entry id without ".desktop"; for a window without an entry an id of our own that
    // never is empty: the WM_CLASS class (else instance, else _GTK_APPLICATION_ID, else the
    // process name).
    QString bundleIdentifier;
    // The matched entry file; empty for Source::Fallback.
    QString desktopFilePath;
    Source source = Source::Fallback;
    // For Source::Fallback, the name to show: the WM_CLASS class, else the instance, else the
    // executable's name (never empty). Empty for an identity with an entry (its Name is shown).
    QString fallbackName;

    bool hasDesktopEntry() const { return !desktopFilePath.isEmpty(); }
    friend bool operator==(const ApplicationIdentity&, const ApplicationIdentity&) = default;
};

// Finds the application of windows, in this order:
//   1. _GTK_APPLICATION_ID, when an entry with that id is installed;
//   2. GIO_LAUNCHED_DESKTOP_FILE in the environment of the owner process, unless the process
//      only inherited it from another window-owning process that was the one launched (a
//      program started from a terminal that was started from a desktop entry);
//   3. WM_CLASS class, then instance, against StartupWMClass (ignoring case);
//   4. WM_CLASS class, then instance, against the entry ids (ignoring case);
//   5. a small table of well-known applications whose WM_CLASS names another entry;
//   6. WM_CLASS class, then instance, against the last part of reverse-DNS entry ids
//      (Ristretto -> org.xfce.ristretto), when exactly one entry fits;
//   7. the entry whose Exec starts the owner's executable, when exactly one does;
//   8. otherwise a fallback identity without an entry.
//
// A resolver keeps each window's identity for the window's life (as long as what the window
// tells does not change and no entry was installed or removed), so that an application's
// windows do not change owner when, say, a parent process ends. An identity that rests on a
// launching process not showing a window (yet) is not kept but looked at again each time.
// Main thread only.
class ApplicationIdentityResolver {
public:
    explicit ApplicationIdentityResolver(DesktopEntries& entries = DesktopEntries::shared(),
                                         ProcFs procFs = ProcFs());

    // The resolver shared by the X11 backings (running applications, window lists).
    static ApplicationIdentityResolver& shared();

    // The identities of the windows of one listing, in the given order. The listing's owner
    // processes tell which processes show windows (step 2). Forgets windows not in the list
    // when `wholeListing` is true. None for a window that tells nothing at all.
    std::vector<std::optional<ApplicationIdentity>> resolve(std::span<const WindowIdentityHints> windows,
                                                            bool wholeListing = false);
    // One window; `windowOwners` are the process ids that own client windows now.
    std::optional<ApplicationIdentity> resolve(const WindowIdentityHints& window,
                                               const QSet<qint32>& windowOwners);

    // The identity kept for this window (outer optional empty when none is kept, or what the
    // window tells changed, or the entries changed since).
    std::optional<std::optional<ApplicationIdentity>> kept(const WindowIdentityHints& window);

    // The entry ids a well-known WM_CLASS stands for, in preference order (the alias table).
    static QStringList aliasesFor(const QString& wmClassOrInstance);

    // Forgets every kept identity.
    void clear();

    // Changes whenever the desktop entries changed since the last look (kept identities are
    // forgotten then): answers resolved under the same value still hold.
    quint64 entriesGeneration();

private:
    // Forgets every kept identity when the entries changed since the last look.
    void noteEntriesGeneration();
    std::optional<std::optional<ApplicationIdentity>> keptKnowingEntries(const WindowIdentityHints& window) const;
    std::optional<ApplicationIdentity> resolveKnowingEntries(const WindowIdentityHints& window,
                                                             const QSet<qint32>& windowOwners);
    // `settled` is set false when the answer depends on which processes show windows now.
    std::optional<ApplicationIdentity> compute(const WindowIdentityHints& window, const QSet<qint32>& windowOwners,
                                               bool& settled);
    std::optional<ApplicationIdentity> fromLaunchedDesktopFile(qint32 pid, const QSet<qint32>& windowOwners,
                                                               bool& settled);
    std::optional<ApplicationIdentity> entryIdentity(const QString& id, ApplicationIdentity::Source source);

    struct Kept {
        WindowIdentityHints hints;
        std::optional<ApplicationIdentity> identity;
    };
    DesktopEntries& m_entries;
    ProcFs m_proc;
    QHash<quint64, Kept> m_kept;
    quint64 m_generation = 0;
};

} // namespace zenspan
