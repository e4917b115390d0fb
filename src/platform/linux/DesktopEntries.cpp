/*
 * Reads the application folders into a table of parsed desktop entries, answers lookups over it
 * and turns Exec lines into argument lists. Lookups start with ensureFresh, which scans again when
 * the environment gives other folders or another locale, or when a folder's time moved; entryOf
 * rereads a single file whose time or size changed. The inotify watch only saves these comparisons
 * while nothing happens. The indexes hold positions in m_slots and so belong to one state of that
 * table. m_generation moves when a difference is found, and users of the entries compare it to
 * drop what they derived.
 */
#include "platform/linux/DesktopEntries.h"

#include "support/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zenspan {

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

// Undoes the escapes of a desktop-entry string value. Unknown sequences keep their backslash,
// so that the quoting rules of Exec still see \" \` \$ written with a single backslash.
QString unescapeString(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 >= raw.size()) {
            out.append(c);
            continue;
        }
        const QChar n = raw.at(i + 1);
        // The character after a known escape is consumed with it, so two backslashes followed by n
        // give one backslash and an n, not a line break.
        switch (n.unicode()) {
        case 's': out.append(u' '); ++i; break;
        case 'n': out.append(u'\n'); ++i; break;
        case 't': out.append(u'\t'); ++i; break;
        case 'r': out.append(u'\r'); ++i; break;
        case '\\': out.append(u'\\'); ++i; break;
        default: out.append(c); break;
        }
    }
    return out;
}

// A list value: ';' separates, "\;" is a literal semicolon; an empty last element is dropped.
QStringList splitList(const QString& raw) {
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // The escaped semicolon is settled while splitting and the other escapes only per element,
        // because unescapeString does not know it: "a\;b;c" gives "a;b" and "c".
        if (c == u'\\' && i + 1 < raw.size() && raw.at(i + 1) == u';') {
            current.append(u';');
            ++i;
        } else if (c == u';') {
            out.append(unescapeString(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    // "a;b;" gives two elements, while "a;;b" gives three with an empty one in the middle.
    if (!current.isEmpty())
        out.append(unescapeString(current));
    return out;
}

bool parseBool(const QString& v) { return v == u"true" || v == u"1"; }

// The localized key names to try for `locale`, most specific first:
// lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList localeCandidates(const QString& locale) {
    // These locales have no translations, so the plain keys are used.
    if (locale.isEmpty() || locale == u"C" || locale == u"POSIX")
        return {};
    QString rest = locale;
    QString modifier;
    // The modifier stands after the encoding and must be cut off first; cutting at the dot first
    // would lose it. "de_DE.UTF-8@euro" leaves "de_DE" and "euro", which gives de_DE@euro, de_DE,
    // de@euro, de.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype us = rest.indexOf(u'_'); us >= 0) {
        lang = rest.left(us);
        country = rest.mid(us + 1);
    }
    QStringList out;
    if (!country.isEmpty() && !modifier.isEmpty())
        out << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        out << lang + u'_' + country;
    if (!modifier.isEmpty())
        out << lang + u'@' + modifier;
    out << lang;
    return out;
}

// The defaults stand for a path that could not be read: the time and size of -1 differ from those
// of a file that exists.
struct StatTime {
    qint64 seconds = -1;
    qint64 nanoseconds = 0;
    qint64 size = -1;
    bool exists() const { return seconds >= 0; }
    friend bool operator==(const StatTime&, const StatTime&) = default;
};

StatTime statTime(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so for a linked entry the time and size are those of the
    // target.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint64>(st.st_mtim.tv_nsec),
            static_cast<qint64>(st.st_size)};
}

QDateTime toDateTime(const StatTime& t) {
    // A missing path becomes an invalid time. Two invalid times compare equal, so a folder that
    // stays missing does not count as changed.
    if (!t.exists())
        return {};
    return QDateTime::fromMSecsSinceEpoch(t.seconds * 1000 + t.nanoseconds / 1000000, Qt::UTC);
}

// File times are kept at the kernel's coarse clock: a change made within the same tick as our
// read can leave the time unchanged. Anything modified this recently is read again next time.
bool isRecent(const QDateTime& modified, const QDateTime& readAt) {
    // A file changed 1500 ms before the read is recent, one changed 2500 ms before is not. A time
    // after readAt gives a negative distance and counts as recent too.
    return modified.isValid() && modified.msecsTo(readAt) < 2000;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DesktopEntry

QString DesktopEntry::bundleIdentifier() const {
    // "org.gnome.Terminal.desktop" becomes "org.gnome.Terminal"; an id without the suffix is
    // returned as it is.
    return id.endsWith(kDesktopSuffix) ? id.chopped(kDesktopSuffix.size()) : id;
}

// NoDisplay is not looked at: an entry that is only kept out of menus still is an application
// here.
bool DesktopEntry::isApplication() const { return type == u"Application" && !hidden; }

bool DesktopEntry::acceptsFiles() const {
    const auto tokens = DesktopExecExpander::tokenize(exec);
    if (!tokens)
        return false;
    for (const auto& token : *tokens) {
        for (qsizetype i = 0; i + 1 < token.text.size(); ++i) {
            // Both the percent sign and its letter must stand outside quotes, the same rule
            // isUnquotedCode applies for expand, so that both agree on what is a field code.
            if (token.text.at(i) != u'%' || token.quoted[i] || token.quoted[i + 1])
                continue;
            const QChar code = token.text.at(i + 1);
            if (code == u'f' || code == u'F' || code == u'u' || code == u'U')
                return true;
            ++i;  // skip the code's letter (also the second % of %%)
        }
    }
    return false;
}

bool DesktopEntry::tryExecFails() const {
    if (tryExec.isEmpty())
        return false;
    // An absolute path is tested itself, anything else is searched for in PATH. An entry without
    // TryExec passes.
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo info(tryExec);
        return !(info.isFile() && info.isExecutable());
    }
    return QStandardPaths::findExecutable(tryExec).isEmpty();
}

QString DesktopEntry::execProgram() const {
    const auto tokens = DesktopExecExpander::tokenize(exec);
    if (!tokens || tokens->isEmpty())
        return {};
    // Only the first word counts: "env A=1 app" gives the path of env, not of app. A word with a
    // percent sign is not a plain program name, and a relative path with a slash has no known
    // base; both give an empty result.
    const QString program = tokens->first().text;
    if (program.isEmpty() || program.contains(u'%'))
        return {};
    if (program.contains(u'/'))
        return QDir::isAbsolutePath(program) ? program : QString();
    return QStandardPaths::findExecutable(program);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& content, const QString& locale) {
    QString text = QString::fromUtf8(content);
    // A byte order mark left in place would keep a group header on the first line from starting
    // with its bracket, and the group would be missed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList localized = localeCandidates(locale);
    // Only the keys read below are kept: the translations of other keys (most of a file) and of
    // other languages are passed over without being copied.
    const auto wanted = [&localized](QStringView key) {
        // A key read further down must also stand in this list, otherwise its value reads as empty
        // for every file.
        static constexpr std::array<QStringView, 13> plain = {
            u"Type",       u"Name",   u"Icon",   u"Exec",     u"TryExec", u"Path",   u"StartupWMClass",
            u"MimeType",   u"Categories", u"NoDisplay", u"Hidden", u"Terminal", u"Actions"};
        if (std::find(plain.begin(), plain.end(), key) != plain.end())
            return true;
        if (!(key.startsWith(u"Name[") || key.startsWith(u"Icon[")) || !key.endsWith(u']'))
            return false;
        // Both prefixes are five characters long and the closing bracket is one more: "Name[de]"
        // has 8 characters, so 2 are taken from position 5, "de".
        const QStringView loc = key.mid(5, key.size() - 6);
        return std::any_of(localized.begin(), localized.end(), [loc](const QString& l) { return l == loc; });
    };

    bool inGroup = false;
    bool inNewWindow = false;
    bool sawGroup = false;
    QHash<QString, QString> values;  // first occurrence of each key wins
    QString newWindowExec;
    const QStringView all(text);
    // Without a further line break, end is the text's size and start becomes one more, which ends
    // the loop after the last line.
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QStringView group = trimmed.mid(1, trimmed.size() - 2);
            // Every header sets both flags anew, so the keys of groups not read here are skipped
            // until the next header.
            inGroup = group == u"Desktop Entry";
            inNewWindow = group == u"Desktop Action new-window";
            // Remembered apart from inGroup, which a later group clears again.
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup && !inNewWindow)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without an equals sign and lines that have nothing before it.
        if (eq <= 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        // The action's Exec is held back and not stored under "Exec", where it would collide with
        // the entry's own. Whether it counts is decided at the end, as the Actions key can come
        // after this group.
        if (inNewWindow) {
            if (key == u"Exec" && newWindowExec.isEmpty())
                newWindowExec = line.mid(eq + 1).trimmed().toString();
            continue;
        }
        if (key.isEmpty() || !wanted(key))
            continue;
        // Leading spaces of the value are not part of it; trailing ones are.
        QStringView value = line.mid(eq + 1);
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
            value = value.mid(1);
        const QString name = key.toString();
        if (!values.contains(name))
            values.insert(name, value.toString());
    }
    // Only a missing group makes the content no desktop entry. Missing keys give empty strings and
    // false flags, and judging them is left to the callers.
    if (!sawGroup)
        return std::nullopt;

    auto raw = [&](const QString& key) { return values.value(key); };
    auto localizedRaw = [&](const QString& key) {
        // With the candidates de_DE and de, Name[de_DE] is taken, else Name[de], else Name. A
        // translation that is present but empty wins as well.
        for (const QString& loc : localized) {
            const auto it = values.constFind(key + u'[' + loc + u']');
            if (it != values.constEnd())
                return *it;
        }
        return values.value(key);
    };

    DesktopEntry e;
    e.type = unescapeString(raw(QStringLiteral("Type")));
    e.name = unescapeString(localizedRaw(QStringLiteral("Name")));
    e.icon = unescapeString(localizedRaw(QStringLiteral("Icon")));
    e.exec = unescapeString(raw(QStringLiteral("Exec")));
    e.tryExec = unescapeString(raw(QStringLiteral("TryExec")));
    e.workingDirectory = unescapeString(raw(QStringLiteral("Path")));
    e.startupWMClass = unescapeString(raw(QStringLiteral("StartupWMClass")));
    e.mimeTypes = splitList(raw(QStringLiteral("MimeType")));
    e.categories = splitList(raw(QStringLiteral("Categories")));
    e.noDisplay = parseBool(raw(QStringLiteral("NoDisplay")));
    e.hidden = parseBool(raw(QStringLiteral("Hidden")));
    e.terminal = parseBool(raw(QStringLiteral("Terminal")));
    // The action counts only when the entry lists it.
    if (splitList(raw(QStringLiteral("Actions"))).contains(QStringLiteral("new-window")))
        e.newWindowExec = unescapeString(newWindowExec);
    return e;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString& path, const QString& id, const QString& locale) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Desktop entries are small; a huge file is no desktop entry and is not read whole.
    constexpr qint64 kMaxSize = 1 << 20;
    if (file.size() > kMaxSize)
        return std::nullopt;
    // The id follows from where the file lies, not from its content, so parse leaves id and path
    // unset and they are filled in here.
    auto entry = parse(file.readAll(), locale);
    if (entry) {
        entry->id = id;
        entry->path = path;
    }
    return entry;
}

QString DesktopEntry::messagesLocale() {
    // The order in which POSIX ranks these variables for messages. One that is set but empty
    // counts as unset; with none set, the empty result means no translations.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Exec expansion

std::optional<QList<DesktopExecExpander::Token>> DesktopExecExpander::tokenize(const QString& exec) {
    QList<Token> tokens;
    Token current;
    bool inToken = false;
    enum class Mode { Plain, Double, Single } mode = Mode::Plain;

    // Text and flags grow together, one flag per character, so that a field code can later be told
    // from a quoted percent sign. The line a "b c" gives a with one unquoted character and b c
    // with three quoted ones.
    auto push = [&](QChar c, bool quoted) {
        current.text.append(c);
        current.quoted.push_back(quoted);
        inToken = true;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        switch (mode) {
        case Mode::Plain:
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (inToken) {
                    tokens.append(std::move(current));
                    current = {};
                    inToken = false;
                }
            } else if (c == u'"') {
                mode = Mode::Double;
                // A token begins with the opening quote, not with the first character inside, so
                // that a pair of quotes with nothing between them gives an empty argument.
                inToken = true;
            } else if (c == u'\'') {
                mode = Mode::Single;
                inToken = true;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                // An escaped character counts as quoted, so a percent sign after a backslash does
                // not start a field code. A backslash at the very end of the line stands for
                // itself.
                push(exec.at(++i), true);
            } else {
                push(c, false);
            }
            break;
        case Mode::Double:
            if (c == u'"') {
                // The closing quote does not end the token; only an unquoted blank does. Thus "a
                // b"c is the one argument a bc.
                mode = Mode::Plain;
            } else if (c == u'\\' && i + 1 < exec.size()
                       && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                // Inside double quotes the backslash escapes only the four characters tested
                // above. Before any other it stays in the text.
                push(exec.at(++i), true);
            } else {
                push(c, true);
            }
            break;
        case Mode::Single:
            // Single quotes know no escapes: everything up to the next one is taken literally.
            if (c == u'\'')
                mode = Mode::Plain;
            else
                push(c, true);
            break;
        }
    }
    // An unclosed quote gives no list at all, which lets callers tell it from a blank line, whose
    // list is empty.
    if (mode != Mode::Plain)
        return std::nullopt;
    if (inToken)
        tokens.append(std::move(current));
    return tokens;
}

namespace {

// One item handed to an application, in the two forms the field codes ask for.
struct ExecItem {
    QString file;  // absolute local path; empty for a remote URL
    QString url;   // the path for local files, otherwise the whole URL
};

std::optional<ExecItem> toExecItem(const QUrl& url) {
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    if (url.isLocalFile() || url.scheme().isEmpty()) {
        // A URL without a scheme is read as a path and resolved against the current directory:
        // notes.txt with the current directory /home/u becomes /home/u/notes.txt.
        const QString local = url.isLocalFile() ? url.toLocalFile() : url.path();
        if (local.isEmpty())
            return std::nullopt;
        // An absolute path starts with "/", so a name like "-rf" can never read as an option.
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(local));
        return ExecItem{absolute, absolute};
    }
    // A URL with a scheme starts with a letter; it is passed whole, encoded, as one argument.
    return ExecItem{QString(), QString::fromUtf8(url.toEncoded())};
}

bool isUnquotedCode(const DesktopExecExpander::Token& t, qsizetype i) {
    // The index i must lie within the text. A percent sign that ends the token starts no code.
    return t.text.at(i) == u'%' && !t.quoted[i] && i + 1 < t.text.size() && !t.quoted[i + 1];
}

} // namespace

DesktopExec DesktopExecExpander::expand(const DesktopEntry& entry, const QList<QUrl>& items,
                                        const QStringList& extraArguments) {
    DesktopExec result;
    // Works in passes: split the line, check its codes, sort the items into files and URLs, decide
    // how many processes are needed, then build one argument list for each. An unknown code is
    // reported before any argument list exists.
    const auto tokens = tokenize(entry.exec);
    if (!tokens) {
        result.error = QStringLiteral("The Exec line of %1 has an unclosed quote.").arg(entry.id);
        return result;
    }
    if (tokens->isEmpty()) {
        result.error = QStringLiteral("%1 has no Exec line.").arg(entry.id);
        return result;
    }

    // Which codes the line uses outside quotes, and whether every code is one we know.
    bool singleFile = false, singleUrl = false, listCode = false;
    for (const Token& t : *tokens) {
        for (qsizetype i = 0; i < t.text.size(); ++i) {
            if (!isUnquotedCode(t, i))
                continue;
            const char16_t code = t.text.at(i + 1).unicode();
            switch (code) {
            case 'f': singleFile = true; break;
            case 'u': singleUrl = true; break;
            case 'F': case 'U': listCode = true; break;
            case '%': case 'i': case 'c': case 'k':
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
                break;
            default:
                result.error = QStringLiteral("The Exec line of %1 has the unknown field code %%2.")
                                   .arg(entry.id, QString(QChar(code)));
                return result;
            }
            // Steps over the code's letter, so that "%%f" reads as a literal percent sign followed
            // by f and not as the code %f.
            ++i;
        }
    }

    QList<ExecItem> all;
    for (const QUrl& url : items) {
        if (auto item = toExecItem(url))
            all.append(*item);
    }
    QStringList files, urls;
    for (const ExecItem& item : all) {
        // A remote URL has no file form and goes into urls only: /a.txt and an https URL give one
        // file and two URLs, and the file codes then see just /a.txt.
        if (!item.file.isEmpty())
            files.append(item.file);
        urls.append(item.url);
    }

    // %f or %u with several items and no list code: one process per item.
    QList<std::optional<qsizetype>> instances;
    // The list that is counted must match the code. "view %f" with three local files gives three
    // processes, "view %F" gives one with all three, and a line without codes gives one that
    // receives none of them.
    const QStringList& perInstance = singleFile ? files : urls;
    if (!listCode && (singleFile || singleUrl) && perInstance.size() > 1) {
        for (qsizetype k = 0; k < perInstance.size(); ++k)
            instances.append(k);
    } else {
        // A single process gets index 0 when there is something to hand over, else no index.
        instances.append(perInstance.isEmpty() ? std::nullopt : std::optional<qsizetype>(0));
    }

    for (const auto& index : instances) {
        const QString oneFile = singleFile && index ? files.value(*index) : files.value(0);
        const QString oneUrl = singleUrl && !singleFile && index ? urls.value(*index) : urls.value(0);
        QStringList argv;
        for (const Token& t : *tokens) {
            // A token that is exactly one code expands to whole arguments (possibly none).
            if (t.text.size() == 2 && isUnquotedCode(t, 0)) {
                // Each continue goes on with the next token, so the part below only sees words
                // that are not exactly one code. With no items %U adds no argument, not an empty
                // one, which the program could take for a file name.
                switch (t.text.at(1).unicode()) {
                case 'f': if (!oneFile.isEmpty()) argv << oneFile; continue;
                case 'u': if (!oneUrl.isEmpty()) argv << oneUrl; continue;
                case 'F': argv << files; continue;
                case 'U': argv << urls; continue;
                // This code gives two arguments, the option and the icon, or none at all.
                case 'i': if (!entry.icon.isEmpty()) argv << QStringLiteral("--icon") << entry.icon; continue;
                case 'c': argv << entry.name; continue;
                case 'k': if (!entry.path.isEmpty()) argv << entry.path; continue;
                case '%': argv << QStringLiteral("%"); continue;
                default: continue;  // deprecated codes are dropped
                }
            }
            // Codes inside a longer word are filled in within that one argument. "--open=%f" with
            // "/a b.txt" gives the single argument "--open=/a b.txt"; nothing is split at blanks
            // again.
            QString arg;
            for (qsizetype i = 0; i < t.text.size(); ++i) {
                const QChar c = t.text.at(i);
                if (c != u'%' || i + 1 >= t.text.size()) {
                    arg.append(c);
                    continue;
                }
                const QChar code = t.text.at(i + 1);
                ++i;
                if (code == u'%') {
                    arg.append(u'%');
                } else if (t.quoted[i - 1] || t.quoted[i]) {
                    // Inside quotes a code is never expanded: the argument may be a script.
                } else {
                    switch (code.unicode()) {
                    case 'f': case 'F': arg.append(singleFile && index ? oneFile : files.value(0)); break;
                    case 'u': case 'U': arg.append(oneUrl); break;
                    case 'c': arg.append(entry.name); break;
                    case 'k': arg.append(entry.path); break;
                    default: break;  // %i inside a word and deprecated codes: dropped
                    }
                }
            }
            argv << arg;
        }
        // Follows the entry's own arguments in each of the processes.
        argv << extraArguments;
        // An Exec of just "" or a first word that expands to nothing leaves no program. The lists
        // built so far are dropped, so the result holds either an error or the command lines.
        if (argv.isEmpty() || argv.first().isEmpty()) {
            result.error = QStringLiteral("The Exec line of %1 names no program.").arg(entry.id);
            result.commandLines.clear();
            return result;
        }
        result.commandLines.append(argv);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// DesktopEntries

DesktopEntries::DesktopEntries() = default;

// With fixed folders and a fixed locale, ensureFresh leaves the environment alone and only follows
// changes inside the folders.
DesktopEntries::DesktopEntries(QStringList applicationDirectories, QString locale)
    : m_followEnvironment(false), m_directories(std::move(applicationDirectories)), m_locale(std::move(locale)) {}

DesktopEntries::~DesktopEntries() {
    if (m_watchFd >= 0)
        ::close(m_watchFd);
}

void DesktopEntries::watchFolders() {
    if (m_watchFd >= 0)
        ::close(m_watchFd); // drops every watch of the previous read
    // Non-blocking, because folderChangesSeen reads until the queue is empty and must not wait
    // there. Close-on-exec keeps the descriptor out of programs started from this process.
    m_watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Turned false again below when a single folder cannot be watched. From then on the silence of
    // the watch proves nothing, and folder and file times are compared at each lookup.
    m_watchComplete = m_watchFd >= 0;
    // Makes the checkedAt of the slots out of date, so that entryOf compares each file once more
    // after the watch was set up anew.
    ++m_watchChanges;
    if (m_watchFd < 0)
        return;
    constexpr quint32 kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
                              | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    for (auto it = m_folderTimes.cbegin(); it != m_folderTimes.cend(); ++it) {
        QString folder = it.key();
        if (!it.value().isValid()) {
            // A missing folder can appear: watch the nearest parent that exists.
            while (!folder.isEmpty() && folder != u'/' && !statTime(folder).exists())
                folder = QFileInfo(folder).path();
        }
        if (::inotify_add_watch(m_watchFd, QFile::encodeName(folder).constData(), kMask) < 0)
            m_watchComplete = false;
    }
}

bool DesktopEntries::folderChangesSeen() {
    // Without a full set of watches the answer must be yes, so that the caller compares the folder
    // times itself.
    if (m_watchFd < 0 || !m_watchComplete)
        return true;
    // The events are not looked at, only whether there were some. The buffer is aligned as the
    // kernel's event records need it.
    alignas(inotify_event) char buffer[4096];
    bool seen = false;
    for (;;) {
        // Reads until the queue is drained, so that old events do not report the same change again
        // at the next call.
        const ssize_t n = ::read(m_watchFd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        seen = true;
    }
    // Editing a file in place leaves its folder's time alone, so ensureFresh sees no reason to
    // scan. The raised counter is what makes entryOf compare the files again.
    if (seen)
        ++m_watchChanges;
    return seen;
}

DesktopEntries& DesktopEntries::shared() {
    static DesktopEntries instance;
    return instance;
}

QStringList DesktopEntries::applicationDirectoriesFromEnvironment() {
    QStringList out;
    auto add = [&](const QString& base) {
        // Relative paths in these variables are invalid and ignored.
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            return;
        const QString dir = QDir::cleanPath(base + QStringLiteral("/applications"));
        // The order is one of precedence, as rescan lets the first folder with an id win: the
        // user's folder, then the data folders as listed. A folder named twice keeps its first
        // place.
        if (!out.contains(dir))
            out.append(dir);
    };
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative value falls back to the default below the home folder.
    if (QDir::isAbsolutePath(dataHome))
        add(dataHome);
    else
        add(QDir::homePath() + QStringLiteral("/.local/share"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& d : dataDirs.split(u':', Qt::SkipEmptyParts))
        add(d);
    return out;
}

QString DesktopEntries::idForPath(const QString& applicationsDirectory, const QString& filePath) {
    if (!filePath.endsWith(kDesktopSuffix))
        return {};
    // The slash at the end keeps a sibling such as /usr/share/applications-old from passing as
    // part of /usr/share/applications.
    const QString base = QDir::cleanPath(applicationsDirectory) + u'/';
    const QString path = QDir::cleanPath(filePath);
    if (!path.startsWith(base))
        return {};
    const QString relative = path.mid(base.size());
    if (relative.isEmpty() || relative.startsWith(QStringLiteral("../")))
        return {};
    // Subfolders become part of the id: kde/foo.desktop below the applications folder has the id
    // kde-foo.desktop.
    return QString(relative).replace(u'/', u'-');
}

QString DesktopEntries::idForAnyPath(const QString& filePath) {
    if (!filePath.endsWith(kDesktopSuffix))
        return {};
    ensureFresh();
    for (const QString& dir : std::as_const(m_directories)) {
        const QString id = idForPath(dir, filePath);
        if (!id.isEmpty())
            return id;
    }
    // A file outside the application folders goes by its bare name, so the result is empty only
    // for a path without the .desktop suffix. An id from here need not be in the table.
    return QFileInfo(filePath).fileName();
}

void DesktopEntries::ensureFresh() {
    // Asked at every window event: the folders and the locale are worked out again only when
    // a variable they come from changed. Setting a variable puts a new string in the
    // environment, so while every variable still points where it did, nothing changed.
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME",
                                                 "LC_ALL", "LC_MESSAGES", "LANG"};
    std::array<const char*, std::size(kVariables)> values{};
    if (m_followEnvironment) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = std::getenv(kVariables[i]);
    }
    QByteArray environment;
    const bool look = m_followEnvironment && (!m_environmentLooked || values != m_environmentPointers);
    if (look) {
        m_environmentLooked = true;
        m_environmentPointers = values;
        for (const char* value : values) {
            // The mark tells an unset variable from an empty one, and the zero byte after each
            // keeps text from seeming to move between neighbouring variables.
            environment += value ? '=' : '-';
            if (value)
                environment += value;
            environment += '\0';
        }
    }
    // Other pointers with the same text change nothing. Changed text leads to a new scan only if
    // the folders or the locale come out different.
    if (look && environment != m_environmentSeen) {
        m_environmentSeen = environment;
        const QStringList dirs = applicationDirectoriesFromEnvironment();
        const QString locale = DesktopEntry::messagesLocale();
        if (dirs != m_directories || locale != m_locale) {
            m_directories = dirs;
            m_locale = locale;
            m_scanned = false;
        }
    }
    if (m_scanned && folderChangesSeen()) {
        // An event says only that something happened. A new scan is due only when a folder's own
        // time moved, as it does when a file is added, removed or renamed in it.
        for (auto it = m_folderTimes.cbegin(); it != m_folderTimes.cend(); ++it) {
            if (toDateTime(statTime(it.key())) != it.value()) {
                m_scanned = false;
                break;
            }
        }
    }
    if (!m_scanned)
        rescan();
}

void DesktopEntries::rescan() {
    // Taken before the first look at the disk, so that whatever changes during the scan counts as
    // recent.
    const QDateTime readAt = SystemClock::shared().now();
    // The old table is set aside for two uses: unchanged files are taken over from it, and at the
    // end it shows whether anything differs.
    std::vector<Slot> previous = std::move(m_slots);
    QHash<QString, int> previousIndex = std::move(m_indexById);
    m_slots.clear();
    m_indexById.clear();
    m_indexByLowerBundle.clear();
    m_folderTimes.clear();
    bool racy = false;

    for (const QString& dir : std::as_const(m_directories)) {
        const QDateTime dirTime = toDateTime(statTime(dir));
        // A missing folder is recorded too, with an invalid time: its appearance then shows as a
        // difference, and watchFolders knows to watch a parent.
        m_folderTimes.insert(dir, dirTime);
        racy = racy || isRecent(dirTime, readAt);
        if (!dirTime.isValid())
            continue;
        QList<std::pair<QString, QString>> found;  // id, path
        QDirIterator it(dir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isDir()) {
                const QDateTime t = toDateTime(statTime(path));
                // Subfolders are recorded one by one, because a file added to one of them changes
                // only that folder's time.
                m_folderTimes.insert(path, t);
                racy = racy || isRecent(t, readAt);
                continue;
            }
            const QString id = idForPath(dir, path);
            if (!id.isEmpty())
                found.append({id, path});
        }
        // The iterator promises no order. Sorting gives the same files the same positions in each
        // scan, which the comparison at the end and the choice among equal ids rely on.
        std::sort(found.begin(), found.end());
        for (const auto& [id, path] : found) {
            // The first file with an id hides the later ones, so a user's foo.desktop replaces the
            // system's, even when it only says Hidden. Within one folder kde-foo.desktop and
            // kde/foo.desktop share an id, and the first sorts before the second.
            if (m_indexById.contains(id))
                continue;
            Slot slot;
            slot.id = id;
            slot.path = path;
            // Reuse what was read before when the file did not change.
            if (const auto p = previousIndex.constFind(id); p != previousIndex.constEnd()) {
                const Slot& old = previous[*p];
                const StatTime st = statTime(path);
                // A recently changed file is not taken over even if time and size agree, because a
                // second change within the same clock tick could have left both as they were.
                if (old.path == path && old.modified == toDateTime(st) && old.size == st.size
                    && !isRecent(old.modified, readAt))
                    slot = old;
            }
            const QString lower = id.chopped(kDesktopSuffix.size()).toLower();
            // Of ids that differ only in case, the first slot keeps the place; the others are
            // reached by their exact spelling.
            if (!m_indexByLowerBundle.contains(lower))
                m_indexByLowerBundle.insert(lower, int(m_slots.size()));
            m_indexById.insert(id, int(m_slots.size()));
            m_slots.push_back(std::move(slot));
        }
    }
    // Watched from before the entries are read, so that no change after their read goes unseen.
    watchFolders();
    // Fills each slot now, since findByStartupWMClass and applications use slot.entry directly
    // without going through entryOf.
    for (Slot& slot : m_slots)
        entryOf(slot);
    // A folder changed within the file-time tick of this read: look again next time.
    m_scanned = !racy;
    // The generation moves only when what was found differs, so that reading a busy folder
    // again does not make callers drop what they derived.
    bool same = previous.size() == m_slots.size();
    for (size_t i = 0; same && i < m_slots.size(); ++i) {
        const auto p = previousIndex.constFind(m_slots[i].id);
        // The position must agree as well: m_byExecutable stores slot positions and is rebuilt
        // only when the generation moves, so a shifted table under the old number would lead it to
        // wrong entries.
        same = p != previousIndex.constEnd() && *p == int(i) && previous[i].path == m_slots[i].path
               && previous[i].entry == m_slots[i].entry;
    }
    if (!same)
        ++m_generation;
}

DesktopEntries::Slot* DesktopEntries::slotFor(const QString& idOrBundleIdentifier) {
    ensureFresh();
    QString id = idOrBundleIdentifier;
    if (!id.endsWith(kDesktopSuffix))
        id += kDesktopSuffix;
    const auto it = m_indexById.constFind(id);
    // The pointer goes into m_slots and holds only until the next scan, so it must not be kept
    // across another lookup.
    return it == m_indexById.constEnd() ? nullptr : &m_slots[*it];
}

const std::optional<DesktopEntry>& DesktopEntries::entryOf(Slot& slot) {
    const QDateTime now = SystemClock::shared().now();
    // Nothing changed in the folders since this file was last compared: it is as it was.
    if (m_watchComplete && slot.size >= 0 && slot.checkedAt == m_watchChanges && !isRecent(slot.modified, now))
        return slot.entry;
    // Noted before the file is looked at, so a change reported later raises the counter above this
    // value and leads to another comparison.
    slot.checkedAt = m_watchChanges;
    const StatTime st = statTime(slot.path);
    const QDateTime modified = toDateTime(st);
    // A negative size marks a slot whose file has not been read. A file that has vanished gives
    // size -1 and no entry, while its slot stays in place until the next scan.
    if (slot.size < 0 || modified != slot.modified || st.size != slot.size || isRecent(slot.modified, now)) {
        auto entry = DesktopEntry::load(slot.path, slot.id, m_locale);
        // Only a reread that gives something else counts as a change here. First reads are judged
        // by rescan, which compares the full tables.
        if (slot.size >= 0 && entry != slot.entry)
            ++m_generation;
        slot.entry = std::move(entry);
        slot.modified = modified;
        slot.size = st.size;
    }
    return slot.entry;
}

std::optional<DesktopEntry> DesktopEntries::find(const QString& idOrBundleIdentifier) {
    if (idOrBundleIdentifier.isEmpty())
        return std::nullopt;
    Slot* slot = slotFor(idOrBundleIdentifier);
    // Hidden entries and other types are returned too; callers that want applications must test
    // for them.
    return slot ? entryOf(*slot) : std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::findApplication(const QString& bundleIdentifier) {
    auto entry = find(bundleIdentifier);
    if (!entry || !entry->isApplication() || entry->tryExecFails())
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntries::entryAtPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QString id = idForAnyPath(clean);
    if (id.isEmpty())
        return std::nullopt;
    // The table may hold another file under this id, such as a user's copy that hides the
    // system's. In that case the file that was asked for is loaded by itself, outside the table.
    if (Slot* slot = slotFor(id); slot && slot->path == clean)
        return entryOf(*slot);
    return DesktopEntry::load(clean, id, m_locale);
}

std::optional<DesktopEntry> DesktopEntries::findByStartupWMClass(const QString& wmClass) {
    if (wmClass.isEmpty())
        return std::nullopt;
    ensureFresh();
    // The first match wins, so an entry from an earlier folder is preferred when several name the
    // same class.
    for (Slot& slot : m_slots) {
        const auto& entry = slot.entry;
        if (entry && entry->isApplication()
            && entry->startupWMClass.compare(wmClass, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::findApplicationIgnoringCase(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    // The exact spelling goes first because the lower-case index holds only one entry for ids that
    // differ in case alone.
    if (auto exact = find(name); exact && exact->isApplication())
        return exact;
    const auto it = m_indexByLowerBundle.constFind(name.toLower());
    if (it == m_indexByLowerBundle.constEnd())
        return std::nullopt;
    const auto& entry = entryOf(m_slots[*it]);
    return entry && entry->isApplication() ? entry : std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::findByExecutable(const QString& executable) {
    if (executable.isEmpty())
        return std::nullopt;
    ensureFresh();
    // Finding the programs means a PATH search and link resolution for each entry, so the map is
    // built on first need and kept as long as the generation stands.
    if (!m_executablesRead || m_executablesGeneration != m_generation) {
        // Canonical program path -> the application entries that start it directly.
        m_byExecutable.clear();
        for (int i = 0; i < int(m_slots.size()); ++i) {
            const auto& entry = entryOf(m_slots[i]);
            // An entry that names its windows' class is recognised by that class alone.
            if (!entry || !entry->isApplication() || entry->terminal || !entry->startupWMClass.isEmpty())
                continue;
            const QString program = entry->execProgram();
            if (program.isEmpty())
                continue;
            // Links are resolved here and for the executable asked about, so that a link in
            // /usr/bin and the program it leads to elsewhere count as one. A program that does not
            // exist gives an empty path and is left out.
            const QString canonical = QFileInfo(program).canonicalFilePath();
            if (!canonical.isEmpty())
                m_byExecutable[canonical].append(i);
        }
        m_executablesRead = true;
        m_executablesGeneration = m_generation;
    }
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    // An executable that no longer exists on disk has no canonical path and is looked up as it was
    // given.
    const auto it = m_byExecutable.constFind(canonical.isEmpty() ? executable : canonical);
    // Several entries starting one program (an interpreter, a launcher) tell nothing.
    if (it == m_byExecutable.constEnd() || it->size() != 1)
        return std::nullopt;
    return entryOf(m_slots[it->first()]);
}

std::optional<DesktopEntry> DesktopEntries::findByIdSuffix(const QString& name) {
    // A name with a dot is not a single last part of an id.
    if (name.isEmpty() || name.contains(u'.'))
        return std::nullopt;
    ensureFresh();
    const QString suffix = u'.' + name.toLower();
    std::optional<DesktopEntry> found;
    for (Slot& slot : m_slots) {
        const auto& entry = entryOf(slot);
        if (!entry || !entry->isApplication())
            continue;
        const QString bundle = entry->bundleIdentifier().toLower();
        // Reverse-DNS ids only ("org.xfce.ristretto"): at least two dots before the name.
        if (!bundle.endsWith(suffix) || bundle.count(u'.') < 2)
            continue;
        // With org.a.viewer and org.b.viewer both installed, "viewer" could mean either, so the
        // search gives none instead of the first.
        if (found && found->bundleIdentifier() != entry->bundleIdentifier())
            return std::nullopt;  // ambiguous
        if (!found)
            found = entry;
    }
    return found;
}

QList<DesktopEntry> DesktopEntries::applications() {
    ensureFresh();
    QList<DesktopEntry> out;
    for (Slot& slot : m_slots) {
        // Entries with NoDisplay or a failing TryExec are in the list as well; leaving them out is
        // up to the caller.
        if (slot.entry && slot.entry->isApplication())
            out.append(*slot.entry);
    }
    return out;
}

quint64 DesktopEntries::generation() {
    // Without this step the number would describe the last scan, and a caller could go on using
    // answers about entries that have changed since.
    ensureFresh();
    return m_generation;
}

} // namespace zenspan
