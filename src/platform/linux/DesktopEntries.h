#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>
#include <vector>

namespace zenspan {

// One XDG desktop entry (the "Desktop Entry" group of a .desktop file), with the keys the
// application layer uses. String values are unescaped (\s \n \t \r \\); localized keys are
// already resolved for the locale the entry was read with.
struct DesktopEntry {
    // Desktop-file id: the path below the applications folder with "/" turned into "-",
    // for example "org.gnome.Terminal.desktop".
    QString id;
    // Absolute path of the file.
    QString path;
    QString type;
    QString name;
    QString icon;
    // Exec with the string escapes undone but quoting and field codes still in place.
    QString exec;
    QString tryExec;
    // Working directory (the Path key).
    QString workingDirectory;
    QString startupWMClass;
    // Exec of the "new-window" action ([Desktop Action new-window]) when the entry lists that
    // action; empty otherwise. Same form as `exec`.
    QString newWindowExec;
    QStringList mimeTypes;
    // The menu categories ("AudioVideo", "WebBrowser", "Game", ...).
    QStringList categories;
    bool noDisplay = false;
    bool hidden = false;
    bool terminal = false;

    // The application's identity on this desktop: the id without ".desktop".
    QString bundleIdentifier() const;
    // Type=Application and not Hidden (a hidden entry stands for a deleted application).
    bool isApplication() const;
    // The Exec line takes files or URLs (%f, %F, %u or %U outside quotes).
    bool acceptsFiles() const;
    // TryExec names no program that can run here (an absolute path that is not executable, or
    // a name not found on PATH). An entry without TryExec is always runnable.
    bool tryExecFails() const;
    // The program the Exec line starts: its first argument, found on PATH when it is a bare
    // name. Empty when there is none or it cannot be found.
    QString execProgram() const;

    // Reads the "Desktop Entry" group of `content`. `locale` is a POSIX locale name
    // (lang_COUNTRY.ENCODING@MODIFIER) used for the localized keys. None when the text has no
    // such group.
    static std::optional<DesktopEntry> parse(const QByteArray& content, const QString& locale);
    // Reads the file at `path`; `id` is its desktop-file id. None when it cannot be read or has
    // no "Desktop Entry" group.
    static std::optional<DesktopEntry> load(const QString& path, const QString& id, const QString& locale);

    // The locale the desktop uses for messages: LC_ALL, then LC_MESSAGES, then LANG.
    static QString messagesLocale();

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The result of expanding an Exec line for a list of items.
struct DesktopExec {
    // One command line per process to start. An Exec line with %f or %u and several items
    // starts one process per item; otherwise there is exactly one.
    QList<QStringList> commandLines;
    // Empty when the Exec line could be used; otherwise why not.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Turns a desktop entry's Exec line into argument vectors, as the Desktop Entry rules say:
// string escapes first, then quoting (double quotes with \" \` \$ \\ escapes; single quotes
// and backslashes outside quotes are accepted as in a POSIX shell), then field codes. The
// result is run directly, never by a shell.
//
// Items from outside never turn into options or into code: every file is passed as one
// argument holding an absolute path (so it never starts with "-"), every other URL whole as one
// argument, and field codes inside a quoted argument (for example `sh -c "foo %f"`) are not
// expanded, since their text would reach an interpreter.
class DesktopExecExpander {
public:
    // `items`: files (file URLs or scheme-less paths, relative ones taken from the current
    // folder) and URLs to hand over. `extraArguments` are appended to every command line.
    static DesktopExec expand(const DesktopEntry& entry, const QList<QUrl>& items,
                              const QStringList& extraArguments = {});

    // Splits an unescaped Exec value into arguments by the quoting rules. Each argument keeps a
    // mark of which characters were quoted, so field codes are only expanded outside quotes.
    // None when a quote is not closed.
    struct Token {
        QString text;
        // quoted[i]: text[i] came from inside quotes or after a backslash.
        std::vector<bool> quoted;
    };
    static std::optional<QList<Token>> tokenize(const QString& exec);
};

// The installed desktop entries, found in $XDG_DATA_HOME/applications, then in the
// applications folder of each $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share);
// for each id the first file found wins, also when it is hidden (it then hides the others).
//
// Entries are read once and kept; a lookup reads the folders again only when their list (the
// XDG variables) or the modification time of one of them changed, and re-reads a single entry
// whose file changed. The folders are followed with a directory watch (inotify): while it tells
// of no change, a lookup touches no file at all; after a change the times are compared as
// above. Main thread only.
class DesktopEntries {
public:
    // Follows the XDG variables and the messages locale of the environment at each lookup.
    DesktopEntries();
    // Fixed folders and locale (tests).
    DesktopEntries(QStringList applicationDirectories, QString locale);
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    // The shared instance that follows the environment.
    static DesktopEntries& shared();

    // The applications folders in search order, from the environment. Relative paths in the
    // XDG variables are ignored, as the XDG base directory rules require.
    static QStringList applicationDirectoriesFromEnvironment();
    // The desktop-file id of `filePath` below `applicationsDirectory` ("a/b.desktop" -> "a-b.desktop"),
    // or an empty text when the file does not lie below that folder or is no .desktop file.
    static QString idForPath(const QString& applicationsDirectory, const QString& filePath);
    // The desktop-file id of an absolute path when it lies below one of the applications
    // folders; otherwise the file name. Empty for a path that is no .desktop file.
    QString idForAnyPath(const QString& filePath);

    // The entry for a desktop-file id ("xterm.desktop") or a bundle identifier ("xterm"),
    // including hidden and non-application entries (check isApplication()).
    std::optional<DesktopEntry> find(const QString& idOrBundleIdentifier);
    // The entry that runs as an application with that bundle identifier: found, Type
    // Application, not hidden, and its TryExec (if any) runs.
    std::optional<DesktopEntry> findApplication(const QString& bundleIdentifier);
    // The entry at an absolute path, read through the cache when the path is one of the found
    // entries, otherwise from the file.
    std::optional<DesktopEntry> entryAtPath(const QString& path);

    // The first application entry whose StartupWMClass equals `wmClass` (ignoring case).
    std::optional<DesktopEntry> findByStartupWMClass(const QString& wmClass);
    // The application entry whose bundle identifier equals `name` ignoring case (the exact
    // spelling first).
    std::optional<DesktopEntry> findApplicationIgnoringCase(const QString& name);
    // The one application entry (not run in a terminal, naming no StartupWMClass) whose Exec
    // starts the program at `executable` (compared as canonical paths); none when no entry or
    // several do.
    std::optional<DesktopEntry> findByExecutable(const QString& executable);
    // The one application entry with a reverse-DNS id whose last part equals `name` ignoring
    // case ("ristretto" -> org.xfce.ristretto); none when no entry or several do.
    std::optional<DesktopEntry> findByIdSuffix(const QString& name);
    // Every application entry (first found per id), in search order and by id within a folder.
    QList<DesktopEntry> applications();

    // Grows each time the folders are read again (an entry was added, removed or renamed, or
    // the XDG variables changed); lets callers drop what they derived from the entries.
    quint64 generation();

private:
    struct Slot {
        QString id;
        QString path;
        QDateTime modified;
        qint64 size = -1;
        std::optional<DesktopEntry> entry;
        // The watch's count of changes when the file's time was last compared.
        quint64 checkedAt = ~quint64(0);
    };
    void ensureFresh();
    void rescan();
    // Watches every folder read (and the nearest existing parent of a missing one).
    void watchFolders();
    // Reads what the watch has seen, without waiting; true when something may have changed
    // (or there is no complete watch), which grows m_watchChanges.
    bool folderChangesSeen();
    Slot* slotFor(const QString& id);
    const std::optional<DesktopEntry>& entryOf(Slot& slot);

    bool m_followEnvironment = true;
    QStringList m_directories;
    QString m_locale;
    // The variables the folders and the locale were last worked out from.
    QByteArray m_environmentSeen;
    // The variables' strings when last looked at (see ensureFresh()).
    std::array<const char*, 6> m_environmentPointers{};
    bool m_environmentLooked = false;
    // Folder (including sub-folders) -> modification time when last read.
    QHash<QString, QDateTime> m_folderTimes;
    bool m_scanned = false;
    quint64 m_generation = 0;
    std::vector<Slot> m_slots;          // search order
    QHash<QString, int> m_indexById;    // id -> index in m_slots
    QHash<QString, int> m_indexByLowerBundle;  // lower-case bundle identifier -> first slot
    // Canonical program path -> slots of the entries whose Exec starts it (read on demand).
    QHash<QString, QList<int>> m_byExecutable;
    bool m_executablesRead = false;
    quint64 m_executablesGeneration = 0;
    // The inotify descriptor following the folders; -1 when none. Complete when every folder
    // (or, for a missing one, a parent) is watched.
    int m_watchFd = -1;
    bool m_watchComplete = false;
    quint64 m_watchChanges = 0;
};

} // namespace zenspan
