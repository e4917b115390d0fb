/*
 * Translates between macOS bundle identifiers and the desktop-entry ids of Linux applications, and
 * sorts ids into roles such as file manager, system tool, terminal and browser family. One table,
 * built on first use, holds the Linux counterparts of each bundle identifier; a reverse map and
 * the role sets are derived from it once and then stay fixed. The file manager test also accepts
 * whatever application the user's mimeapps lists name for folders. That answer is cached and
 * refreshed when the lists change, so it can vary while the program runs, unlike the table. Ids
 * are compared exactly, including case and without the ".desktop" suffix.
 */
#include "platform/linux/KnownApplications.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace zenspan::KnownApplications {

namespace {

// Keeps the order written, which counterparts() passes on to its callers. The strings are read as
// Latin-1, so an id outside that range would come out garbled.
QStringList ids(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

// The file managers of the common desktops (GNOME, KDE, Xfce, LXDE/LXQt, Cinnamon, MATE,
// elementary), under the ids their packages install.
const QStringList& fileManagers() {
    static const QStringList list = ids({"org.gnome.Nautilus", "nautilus", "org.kde.dolphin", "dolphin", "thunar",
                                         "org.xfce.thunar", "Thunar", "pcmanfm", "pcmanfm-qt", "nemo", "caja",
                                         "io.elementary.files", "spacefm", "org.kde.konqueror", "krusader",
                                         "org.kde.krusader", "doublecmd", "nnn"});
    return list;
}

// Both "Alacritty" and "alacritty" are listed because ids are matched by case; a package that
// installs its entry under another spelling needs its own item here. Every id in this list becomes
// a member of the set behind isTerminal().
const QStringList& terminals() {
    static const QStringList list = ids({"debian-xterm", "xterm", "debian-uxterm", "uxterm", "org.gnome.Terminal",
                                         "gnome-terminal", "org.gnome.Console", "org.gnome.Ptyxis",
                                         "org.kde.konsole", "konsole", "xfce4-terminal", "org.xfce.terminal",
                                         "Alacritty", "alacritty", "kitty", "foot", "footclient",
                                         "org.codeberg.dnkl.foot", "org.codeberg.dnkl.footclient",
                                         "org.wezfurlong.wezterm", "terminator", "com.gexperts.Tilix",
                                         "lxterminal", "mate-terminal", "qterminal", "rxvt-unicode", "urxvt",
                                         "st", "sakura", "terminology", "io.elementary.terminal",
                                         "com.raggesilver.BlackBox", "cool-retro-term", "guake", "tilda",
                                         "roxterm"});
    return list;
}

// Each key may be inserted only once, since a second insert for the same key replaces the first
// list instead of extending it. A new row gives an id its counterparts but no role: for that, the
// key must also go into systemToolIDs(), terminalIDs(), chromiumIDs() or safariIDs().
QHash<QString, QStringList> buildTable() {
    QHash<QString, QStringList> t;
    // The file manager.
    t.insert(QStringLiteral("com.apple.finder"), fileManagers());
    // The system tools.
    t.insert(QStringLiteral("com.apple.systempreferences"),
             ids({"org.gnome.Settings", "gnome-control-center", "systemsettings", "kcm_about-distro",
                  "org.kde.systemsettings", "xfce-settings-manager", "org.xfce.settings.manager",
                  "lxqt-config", "mate-control-center", "cinnamon-settings", "io.elementary.settings"}));
    t.insert(QStringLiteral("com.apple.ActivityMonitor"),
             ids({"org.gnome.SystemMonitor", "gnome-system-monitor", "gnome-system-monitor-kde",
                  "org.kde.plasma-systemmonitor", "org.kde.ksysguard", "xfce4-taskmanager", "org.xfce.taskmanager",
                  "lxtask", "mate-system-monitor", "htop", "btop"}));
    t.insert(QStringLiteral("com.apple.Console"),
             ids({"org.gnome.Logs", "gnome-logs", "org.kde.ksystemlog", "org.kde.kjournaldbrowser"}));
    t.insert(QStringLiteral("com.apple.DiskUtility"),
             ids({"org.gnome.DiskUtility", "gnome-disks", "org.kde.partitionmanager", "gparted",
                  "org.gnome.baobab", "baobab", "org.kde.filelight"}));
    t.insert(QStringLiteral("com.apple.keychainaccess"),
             ids({"org.gnome.seahorse.Application", "seahorse", "org.kde.kwalletmanager5", "kwalletmanager5",
                  "org.kde.kwalletmanager"}));
    t.insert(QStringLiteral("com.apple.SystemProfiler"),
             ids({"org.kde.kinfocenter", "kinfocenter", "hardinfo", "hardinfo2", "io.missioncenter.MissionCenter"}));
    t.insert(QStringLiteral("com.apple.installer"),
             ids({"gdebi", "org.gnome.Software.Editor", "synaptic", "org.kde.discover.urlhandler"}));
    t.insert(QStringLiteral("com.apple.archiveutility"),
             ids({"org.gnome.FileRoller", "file-roller", "org.kde.ark", "ark", "xarchiver", "engrampa",
                  "org.gnome.ArchiveManager"}));
    t.insert(QStringLiteral("com.apple.screenshot.launcher"),
             ids({"org.gnome.Screenshot", "gnome-screenshot", "org.kde.spectacle", "xfce4-screenshooter",
                  "org.xfce.screenshooter", "flameshot", "org.flameshot.Flameshot", "mate-screenshot"}));
    t.insert(QStringLiteral("com.apple.AppStore"),
             ids({"org.gnome.Software", "gnome-software", "org.kde.discover", "snap-store_snap-store",
                  "io.elementary.appcenter", "mintinstall"}));
    // Shares ids with the com.apple.keychainaccess row above. standsFor() accepts "seahorse" for
    // both keys, while original() has to choose one and gives "com.apple.Passwords", because 'P'
    // sorts before 'k'.
    t.insert(QStringLiteral("com.apple.Passwords"),
             ids({"org.gnome.seahorse.Application", "seahorse", "org.kde.kwalletmanager5"}));
    t.insert(QStringLiteral("com.apple.BluetoothFileExchange"),
             ids({"blueman-manager", "blueman-sendto", "bluetooth-sendto", "org.kde.bluedevilsendfile"}));
    t.insert(QStringLiteral("com.apple.print.PrintCenter"),
             ids({"system-config-printer", "org.kde.kde-add-printer", "org.kde.print-manager", "cups"}));
    // An empty list means there is no Linux counterpart: counterparts() returns nothing, and
    // members() adds just the key itself to the role.
    t.insert(QStringLiteral("com.apple.ScriptEditor2"), {});
    t.insert(QStringLiteral("com.apple.Automator"), {});
    t.insert(QStringLiteral("com.apple.AirPortBaseStationAgent"),
             ids({"nm-connection-editor", "nm-applet", "org.kde.plasma-nm"}));
    // The terminals. Every Linux terminal stands for Terminal; iTerm2 has no counterpart of its
    // own (its folders are read from the process table like any other terminal's).
    t.insert(QStringLiteral("com.apple.Terminal"), terminals());
    t.insert(QStringLiteral("com.googlecode.iterm2"), {});
    // The browsers: Chromium family.
    t.insert(QStringLiteral("com.google.Chrome"),
             ids({"google-chrome", "com.google.Chrome", "chromium", "chromium-browser", "org.chromium.Chromium"}));
    t.insert(QStringLiteral("com.google.Chrome.beta"), ids({"google-chrome-beta"}));
    t.insert(QStringLiteral("com.google.Chrome.dev"), ids({"google-chrome-unstable"}));
    t.insert(QStringLiteral("com.google.Chrome.canary"), {});
    t.insert(QStringLiteral("com.microsoft.edgemac"), ids({"microsoft-edge", "com.microsoft.Edge"}));
    t.insert(QStringLiteral("com.brave.Browser"), ids({"brave-browser", "com.brave.Browser"}));
    t.insert(QStringLiteral("com.vivaldi.Vivaldi"), ids({"vivaldi-stable", "com.vivaldi.Vivaldi"}));
    t.insert(QStringLiteral("com.operasoftware.Opera"), ids({"opera", "com.opera.Opera"}));
    // Safari family: the other common browsers of Linux desktops.
    t.insert(QStringLiteral("com.apple.Safari"),
             ids({"firefox", "firefox-esr", "org.mozilla.firefox", "librewolf", "io.gitlab.librewolf-community",
                  "org.gnome.Epiphany", "epiphany", "org.kde.falkon", "falkon"}));
    t.insert(QStringLiteral("com.apple.SafariTechnologyPreview"), ids({"firefox-nightly", "firefox-developer-edition"}));
    // The editors whose own project files are read (their rows decide which files).
    t.insert(QStringLiteral("com.jetbrains.PhpStorm"), ids({"jetbrains-phpstorm", "phpstorm", "phpstorm_phpstorm"}));
    t.insert(QStringLiteral("com.jetbrains.WebStorm"), ids({"jetbrains-webstorm", "webstorm", "webstorm_webstorm"}));
    t.insert(QStringLiteral("com.jetbrains.intellij"),
             ids({"jetbrains-idea", "intellij-idea-ultimate", "intellij-idea-ultimate_intellij-idea-ultimate",
                  "com.jetbrains.IntelliJ-IDEA-Ultimate"}));
    t.insert(QStringLiteral("com.jetbrains.intellij.ce"),
             ids({"jetbrains-idea-ce", "intellij-idea-community", "intellij-idea-community_intellij-idea-community",
                  "com.jetbrains.IntelliJ-IDEA-Community"}));
    t.insert(QStringLiteral("com.jetbrains.pycharm"),
             ids({"jetbrains-pycharm", "pycharm-professional", "pycharm-professional_pycharm-professional",
                  "com.jetbrains.PyCharm-Professional"}));
    t.insert(QStringLiteral("com.jetbrains.pycharm.ce"),
             ids({"jetbrains-pycharm-ce", "pycharm-community", "pycharm-community_pycharm-community",
                  "com.jetbrains.PyCharm-Community"}));
    t.insert(QStringLiteral("com.jetbrains.goland"), ids({"jetbrains-goland", "goland", "goland_goland", "com.jetbrains.GoLand"}));
    t.insert(QStringLiteral("com.jetbrains.rider"), ids({"jetbrains-rider", "rider", "rider_rider", "com.jetbrains.Rider"}));
    t.insert(QStringLiteral("com.jetbrains.CLion"), ids({"jetbrains-clion", "clion", "clion_clion", "com.jetbrains.CLion"}));
    t.insert(QStringLiteral("com.jetbrains.rubymine"),
             ids({"jetbrains-rubymine", "rubymine", "rubymine_rubymine", "com.jetbrains.RubyMine"}));
    t.insert(QStringLiteral("com.jetbrains.datagrip"),
             ids({"jetbrains-datagrip", "datagrip", "datagrip_datagrip", "com.jetbrains.DataGrip"}));
    t.insert(QStringLiteral("com.jetbrains.rustrover"), ids({"jetbrains-rustrover", "rustrover", "rustrover_rustrover"}));
    t.insert(QStringLiteral("com.google.android.studio"),
             ids({"jetbrains-studio", "android-studio", "android-studio_android-studio", "com.google.AndroidStudio"}));
    t.insert(QStringLiteral("com.microsoft.VSCode"), ids({"code", "code_code", "com.visualstudio.code"}));
    t.insert(QStringLiteral("com.microsoft.VSCodeInsiders"), ids({"code-insiders", "code-insiders_code-insiders"}));
    t.insert(QStringLiteral("com.todesktop.230313mzl4w4u92"), ids({"cursor", "co.anysphere.cursor"}));
    t.insert(QStringLiteral("com.exafunction.windsurf"), ids({"windsurf"}));
    t.insert(QStringLiteral("com.vscodium"), ids({"codium", "com.vscodium.codium", "codium_codium"}));
    t.insert(QStringLiteral("md.obsidian"), ids({"obsidian", "md.obsidian.Obsidian", "obsidian_obsidian"}));
    return t;
}

// Members of a role: the original ids and all their counterparts.
QSet<QString> members(const QStringList& originals) {
    // A set, because rows may overlap: "seahorse" comes in through two system tools and is stored
    // once.
    QSet<QString> set;
    for (const QString& original : originals) {
        set.insert(original);
        for (const QString& id : table().value(original))
            set.insert(id);
    }
    return set;
}

// Builds the candidate paths in order of precedence: the user's config, the system config, the
// user's data folder, then the system data folders. Nothing is checked for existence here. The
// variables are read again on each call, so a changed environment gives a different list, which
// isFileManager() notices. With none of them set and an absolute home folder, the result has seven
// paths: one each for the three single folders and two for each of the two default data folders.
QStringList mimeAppsFiles() {
    QStringList files;
    auto env = [](const char* name, const QString& fallback) {
        const QString value = qEnvironmentVariable(name);
        // A variable that is set but empty counts as unset, so the fallback applies in both cases.
        return value.isEmpty() ? fallback : value;
    };
    const QString configHome = env("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    const QString dataHome = env("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    const QStringList configDirs = env("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':', Qt::SkipEmptyParts);
    const QStringList dataDirs =
        env("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(u':', Qt::SkipEmptyParts);
    // Relative entries are dropped, as the XDG base directory rules ask; otherwise the result
    // would depend on the working directory. For example, XDG_DATA_DIRS="/opt/share::share" leaves
    // only the two files under /opt/share: the empty entry is skipped by the split and "share" is
    // refused here.
    auto add = [&files](const QString& path) {
        if (QDir::isAbsolutePath(path))
            files.append(path);
    };
    add(configHome + QStringLiteral("/mimeapps.list"));
    for (const QString& dir : configDirs)
        add(dir + QStringLiteral("/mimeapps.list"));
    add(dataHome + QStringLiteral("/applications/mimeapps.list"));
    for (const QString& dir : dataDirs) {
        add(dir + QStringLiteral("/applications/mimeapps.list"));
        // The older name for the same kind of list, tried after mimeapps.list of the same folder
        // so that the newer file wins.
        add(dir + QStringLiteral("/applications/defaults.list"));
    }
    return files;
}

// The first entry named for `mimeType` in the "Default Applications" group of one file.
std::optional<QString> defaultIn(const QString& path, const QString& mimeType) {
    // A file that can't be opened gives the same result as one without an entry, so
    // defaultApplication() simply moves on to the next path. Most systems lack several of the
    // candidates.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A list file is a few kilobytes; anything much larger is not one.
    const QByteArray content = file.read(1 << 20);
    bool inGroup = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        // Trimming also removes the carriage return of files with Windows line ends, which would
        // otherwise spoil the comparison with the group header.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            // Any other header switches the flag off again, so a line for the same type under
            // "[Added Associations]" is not mistaken for the default.
            inGroup = line == QStringLiteral("[Default Applications]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' gives -1 and one with an empty key gives 0; both are skipped. The key
        // must equal the type exactly, so a commented line such as "#inode/directory=x.desktop"
        // doesn't match.
        if (eq <= 0 || line.left(eq).trimmed() != mimeType)
            continue;
        for (const QString& id : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            // Items without the suffix are passed over. If a line has no usable item, the search
            // goes on with the later lines of the file.
            if (trimmed.endsWith(QStringLiteral(".desktop")))
                return trimmed.chopped(8);
        }
    }
    return std::nullopt;
}

} // namespace

// Built at the first call and never changed afterwards, so references to it stay valid and the
// sets derived from it can't go stale. The functions that build those sets may call it in any
// order.
const QHash<QString, QStringList>& table() {
    static const QHash<QString, QStringList> t = buildTable();
    return t;
}

// An unknown id and a key with an empty row both give an empty list, so the result doesn't tell
// them apart.
QStringList counterparts(const QString& originalID) {
    return table().value(originalID);
}

// Maps a Linux id back to its key: "nemo" gives "com.apple.finder". A key is returned as it is,
// and so is an id the table doesn't know, so the result is never a sign that a mapping was found.
QString original(const QString& id) {
    static const QHash<QString, QString> reverse = [] {
        QHash<QString, QString> r;
        QStringList keys = table().keys();
        // QHash yields its keys in no stable order. Sorting them makes the choice for an id listed
        // under several keys the same on each run: the first key in sorted order keeps it.
        std::sort(keys.begin(), keys.end());
        for (const QString& key : keys)
            for (const QString& counterpart : table().value(key))
                if (!r.contains(counterpart))
                    r.insert(counterpart, key);
        return r;
    }();
    // Keys are tested before the reverse map, so an id that is both a key and a counterpart, such
    // as "com.google.Chrome", stays itself whatever rows list it.
    if (table().contains(id))
        return id;
    return reverse.value(id, id);
}

// Works in one direction: the first argument must be the key. With overlapping rows it can be true
// for several keys, where original() names a single one.
bool standsFor(const QString& originalID, const QString& id) {
    return id == originalID || table().value(originalID).contains(id);
}

const QStringList& systemToolIDs() {
    static const QStringList list = ids({"com.apple.systempreferences", "com.apple.finder", "com.apple.ActivityMonitor",
                                         "com.apple.Console", "com.apple.DiskUtility", "com.apple.keychainaccess",
                                         "com.apple.SystemProfiler", "com.apple.installer", "com.apple.archiveutility",
                                         "com.apple.screenshot.launcher", "com.apple.AppStore", "com.apple.Passwords",
                                         "com.apple.BluetoothFileExchange", "com.apple.print.PrintCenter",
                                         "com.apple.ScriptEditor2", "com.apple.Automator",
                                         "com.apple.AirPortBaseStationAgent"});
    return list;
}

const QStringList& terminalIDs() {
    static const QStringList list = ids({"com.apple.Terminal", "com.googlecode.iterm2"});
    return list;
}

const QStringList& chromiumIDs() {
    static const QStringList list =
        ids({"com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.dev", "com.google.Chrome.canary",
             "com.microsoft.edgemac", "com.brave.Browser", "com.vivaldi.Vivaldi", "com.operasoftware.Opera"});
    return list;
}

const QStringList& safariIDs() {
    static const QStringList list = ids({"com.apple.Safari", "com.apple.SafariTechnologyPreview"});
    return list;
}

// True for the finder id, its listed counterparts, and the application set as the handler of
// "inode/directory". The fixed table is asked first, so known file managers cost no file access.
bool isFileManager(const QString& id) {
    if (id.isEmpty())
        return false;
    if (standsFor(finderID, id))
        return true;
    // The folder handler is asked for per window: read the lists again only when one of them
    // (or the list of them) changed. GUI thread only, like every caller.
    struct Cache {
        QStringList files;
        QList<QDateTime> times;
        std::optional<QString> handler;
        // Tells a cache never filled from one filled for an empty list of files, which would
        // otherwise compare equal on the first call.
        bool valid = false;
    };
    static Cache cache;
    const QStringList files = mimeAppsFiles();
    QList<QDateTime> times;
    times.reserve(files.size());
    // A missing file gives an invalid time, and invalid times compare equal, so absent files don't
    // cause a reload, while creating or deleting one does. The times are taken before the lists
    // are read: a file changed in between is stored with its older time and read again at the next
    // call.
    for (const QString& file : files)
        times.append(QFileInfo(file).lastModified());
    if (!cache.valid || cache.files != files || cache.times != times) {
        cache.files = files;
        cache.times = times;
        // A missing handler is cached too, so systems without a default for folders don't have
        // their lists parsed at each call.
        cache.handler = defaultApplication(QStringLiteral("inode/directory"));
        cache.valid = true;
    }
    return cache.handler && *cache.handler == id;
}

// The set is fixed after the first call, so the folder handler, which the user can change at run
// time, is asked for separately through isFileManager(). The set goes first because a hit there
// avoids checking the file times.
bool isSystemTool(const QString& id) {
    static const QSet<QString> set = members(systemToolIDs());
    return set.contains(id) || isFileManager(id);
}

bool isTerminal(const QString& id) {
    static const QSet<QString> set = members(terminalIDs());
    return set.contains(id);
}

// An id in neither set, including an empty one, gives no family. With the present rows the two
// sets share no id; if they ever did, the Chromium family would win by being tested first.
std::optional<BrowserFamily> browserFamily(const QString& id) {
    static const QSet<QString> chromium = members(chromiumIDs());
    static const QSet<QString> safari = members(safariIDs());
    if (chromium.contains(id))
        return BrowserFamily::chromium;
    if (safari.contains(id))
        return BrowserFamily::safari;
    return std::nullopt;
}

// The first file in the order of mimeAppsFiles() with a usable entry decides, so a user's choice
// overrides the system's. The id is returned as the list names it, without checking that such an
// application is installed. Nothing is cached here: each call reads the files again, up to the one
// that answers.
std::optional<QString> defaultApplication(const QString& mimeType) {
    for (const QString& path : mimeAppsFiles()) {
        if (auto id = defaultIn(path, mimeType))
            return id;
    }
    return std::nullopt;
}

} // namespace zenspan::KnownApplications
