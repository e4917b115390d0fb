/*
 * Finds the file for an icon name in the installed icon themes and draws it at an asked size.
 * lookup() first brings the caches up to date through followEnvironment() and recheckIfDue(), then
 * answers from m_found or runs find(), which tries the theme with its parents, the fallback theme
 * and last the unthemed folders. pixmap() builds on lookup() and keeps what it has drawn. icon()
 * hands out an engine that asks the theme again for each size, so icons already handed out follow
 * a change of theme. The caches are filled from const methods without a lock, so one instance must
 * not be used from several threads at once.
 */
#include "platform/linux/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <climits>
#include <cstdlib>

namespace zenspan {

namespace {

const QString kFallbackTheme = QStringLiteral("hicolor");
// The order is the preference within one folder: a PNG wins over an SVG of the same name.
const std::array<QLatin1String, 3> kExtensions = {QLatin1String(".png"), QLatin1String(".svg"),
                                                  QLatin1String(".xpm")};

// "name.png" -> "name": some entries give the file name rather than the icon name.
QString withoutExtension(const QString& name) {
    // Only these endings are cut, so a dotted name such as "org.example.App" stays whole.
    for (const QLatin1String& ext : kExtensions)
        if (name.endsWith(ext, Qt::CaseInsensitive))
            return name.left(name.size() - ext.size());
    return name;
}

// The groups and keys of an index.theme file (a desktop-entry style file). Themes list hundreds
// of folders: the lines are taken apart as bytes, and only keys and values become texts.
QHash<QString, QHash<QString, QString>> readIndex(const QString& path) {
    QHash<QString, QHash<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    const QByteArray content = file.readAll();
    QString name;
    QHash<QString, QString> keys;
    // Stores the keys gathered so far under the current group. A group that appears twice is
    // merged, with the later value winning; one without keys isn't stored.
    auto endGroup = [&] {
        if (name.isEmpty() || keys.isEmpty())
            return;
        QHash<QString, QString>& into = groups[name];
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            into.insert(it.key(), it.value());
        keys.clear();
    };
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        // A view into `content`, not a copy, so `content` must stay unchanged during the loop.
        // Trimming also takes off the carriage return of a CRLF line.
        const QByteArrayView line = QByteArrayView(content).sliced(start, end - start).trimmed();
        // Moved on before the checks below, as each `continue` relies on it to reach the next
        // line.
        start = end + 1;
        if (line.isEmpty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            endGroup();
            name = QString::fromUtf8(line.sliced(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=", with an empty key, or ahead of the first group. The cut is at
        // the first "=", so a value may contain more of them.
        if (eq <= 0 || name.isEmpty())
            continue;
        keys.insert(QString::fromUtf8(line.first(eq).trimmed()), QString::fromUtf8(line.sliced(eq + 1).trimmed()));
    }
    // No header follows the last group, so it is stored here.
    endGroup();
    return groups;
}

QStringList listValue(const QString& value) {
    QStringList out;
    for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
        // Blank items survive the split and are dropped after trimming: "16x16/apps, ,48x48/apps,"
        // gives two items.
        const QString item = part.trimmed();
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

// A missing key reads as an empty text, which is no number, so it gets the fallback just like a
// malformed value.
int intValue(const QHash<QString, QString>& group, const QString& key, int fallback) {
    bool ok = false;
    const int v = group.value(key).toInt(&ok);
    return ok ? v : fallback;
}

// Draws each asked size from the theme's best file for that size.
class ThemedIconEngine final : public QIconEngine {
public:
    ThemedIconEngine(std::shared_ptr<IconTheme> theme, QString name)
        : m_theme(std::move(theme)), m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is in logical units: at ratio 2, a 24x24 rectangle asks for 48x48 pixels,
        // which are then drawn over 24x24 units.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        if (pm.isNull())
            return;
        // This detaches `pm` from the copy in the theme's cache, which keeps its own ratio.
        pm.setDevicePixelRatio(ratio);
        const QSizeF drawn = QSizeF(pm.size()) / ratio;
        // Centres a picture that doesn't fill the rectangle: one of 32x16 units in 32x32 starts 8
        // units down.
        const QPointF origin(rect.x() + (rect.width() - drawn.width()) / 2,
                             rect.y() + (rect.height() - drawn.height()) / 2);
        painter->drawPixmap(origin, pm);
    }

    // Mode and state are ignored, so a disabled icon gets the same picture as a normal one.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override { return m_theme->pixmap(m_name, size); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ThemedIconEngine(m_theme, m_name); }
    QString key() const override { return QStringLiteral("zenspan.icontheme"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return false; }

private:
    // Shared ownership keeps the theme alive for as long as an icon drawn from it exists.
    std::shared_ptr<IconTheme> m_theme;
    QString m_name;
};

} // namespace

// With size 48 and threshold 2, a Threshold folder serves 46 to 50.
bool IconTheme::Directory::matches(int iconSize) const {
    switch (type) {
    case Type::Fixed: return iconSize == size;
    case Type::Scalable: return minSize <= iconSize && iconSize <= maxSize;
    case Type::Threshold: return size - threshold <= iconSize && iconSize <= size + threshold;
    }
    return false;
}

// How far the size lies outside the range the folder serves, 0 inside it. A Threshold folder of
// size 48 and threshold 2 is 14 away from 32 (46 - 32); a Scalable one from 16 to 256 is 44 away
// from 300.
int IconTheme::Directory::distance(int iconSize) const {
    switch (type) {
    case Type::Fixed: return std::abs(size - iconSize);
    case Type::Scalable:
        if (iconSize < minSize)
            return minSize - iconSize;
        if (iconSize > maxSize)
            return iconSize - maxSize;
        return 0;
    case Type::Threshold:
        if (iconSize < size - threshold)
            return size - threshold - iconSize;
        if (iconSize > size + threshold)
            return iconSize - (size + threshold);
        return 0;
    }
    return INT_MAX;
}

IconTheme::IconTheme(Locations locations, QString themeName)
    : m_locations(std::move(locations)), m_themeName(std::move(themeName)) {}

IconTheme::IconTheme() : m_followsEnvironment(true) { followEnvironment(); }

std::shared_ptr<IconTheme> IconTheme::shared() {
    static const std::shared_ptr<IconTheme> theme = std::make_shared<IconTheme>();
    return theme;
}

// The order of the base folders is their priority: the user's own come first, so a file there wins
// over the system's copy in the same theme folder.
IconTheme::Locations IconTheme::locationsFromEnvironment() {
    Locations out;
    auto add = [&](const QString& base) {
        // Relative paths in the XDG variables are invalid and ignored.
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            return;
        // Cleaned before comparing, so "/usr/share/" and "/usr/share" give one entry.
        const QString dir = QDir::cleanPath(base + QStringLiteral("/icons"));
        if (!out.baseDirectories.contains(dir))
            out.baseDirectories.append(dir);
    };
    const QString home = QDir::homePath();
    if (!home.isEmpty())
        out.baseDirectories.append(QDir::cleanPath(home + QStringLiteral("/.icons")));
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable isn't an absolute path either, so unset and relative both lead to the
    // default below the home folder.
    add(QDir::isAbsolutePath(dataHome) ? dataHome : home + QStringLiteral("/.local/share"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& d : dataDirs.split(u':', Qt::SkipEmptyParts))
        add(d);
    out.pixmapDirectories = {QStringLiteral("/usr/share/pixmaps")};
    return out;
}

void IconTheme::followEnvironment() const {
    if (!m_followsEnvironment)
        return;
    Locations locations = locationsFromEnvironment();
    const QString themeName = QIcon::themeName();
    if (locations == m_locations && themeName == m_themeName)
        return;
    m_locations = std::move(locations);
    m_themeName = themeName;
    // Parsed themes depend on the base folders and go. m_listings stays, since a folder's content
    // is the same whichever theme asks for it.
    m_themes.clear();
    dropFound();
}

// The three belong together: m_found leads to the files in m_drawn, and m_drawnFileTimes holds the
// times of those files.
void IconTheme::dropFound() const {
    m_found.clear();
    m_drawn.clear();
    m_drawnFileTimes.clear();
}

namespace {
QDateTime modificationTime(const QString& path) {
    const QFileInfo info(path);
    // A missing path gives a null time. It stays equal while the path is missing and differs once
    // it appears, so new folders are noticed as well.
    return info.exists() ? info.lastModified() : QDateTime();
}
} // namespace

void IconTheme::recheckIfDue() const {
    const auto now = std::chrono::steady_clock::now();
    // m_checked is empty before the first check, which therefore always runs. Later lookups within
    // the interval cost no file access here.
    if (m_checked && now - *m_checked < m_recheckInterval)
        return;
    m_checked = now;
    bool changed = false;
    for (auto it = m_listings.begin(); it != m_listings.end();) {
        if (modificationTime(it.key()) != it->modified) {
            it = m_listings.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // A folder's time changes when files are added, removed or renamed, but not when one is
    // overwritten in place. The drawn files are therefore compared one by one.
    for (auto it = m_drawnFileTimes.cbegin(); !changed && it != m_drawnFileTimes.cend(); ++it)
        changed = modificationTime(it.key()) != it.value();
    if (changed)
        dropFound();
}

// The pointer leads into m_themes and holds only until that cache changes. A theme that wasn't
// found is stored as an empty optional, so its absence isn't looked up on disk again.
const IconTheme::Theme* IconTheme::theme(const QString& name) const {
    const auto cached = m_themes.constFind(name);
    if (cached != m_themes.constEnd())
        return cached->has_value() ? &**cached : nullptr;
    std::optional<Theme> found;
    // The index of the first base folder that has the theme describes it.
    for (const QString& base : m_locations.baseDirectories) {
        const QString index = base + u'/' + name + QStringLiteral("/index.theme");
        if (!QFileInfo::exists(index))
            continue;
        const auto groups = readIndex(index);
        const auto head = groups.constFind(QStringLiteral("Icon Theme"));
        // An index without this group ends the search, and the theme counts as missing even if a
        // later base folder has it too.
        if (head == groups.constEnd())
            break;
        Theme t;
        t.name = name;
        t.inherits = listValue(head->value(QStringLiteral("Inherits")));
        for (const QString& dir : listValue(head->value(QStringLiteral("Directories")))) {
            const auto group = groups.constFind(dir);
            if (group == groups.constEnd())
                continue;
            // Directories for high-density screens are left out: larger icons of scale 1
            // serve the same purpose through the size search.
            if (intValue(*group, QStringLiteral("Scale"), 1) != 1)
                continue;
            Directory d;
            d.path = dir;
            d.size = intValue(*group, QStringLiteral("Size"), 0);
            // A folder with no usable Size can't take part in the size search.
            if (d.size <= 0)
                continue;
            // Size must be read before these, being their default. A group with only Size=48
            // becomes a Threshold folder serving 46 to 50, as a missing or unknown Type also means
            // Threshold.
            d.minSize = intValue(*group, QStringLiteral("MinSize"), d.size);
            d.maxSize = intValue(*group, QStringLiteral("MaxSize"), d.size);
            d.threshold = intValue(*group, QStringLiteral("Threshold"), 2);
            const QString type = group->value(QStringLiteral("Type"), QStringLiteral("Threshold"));
            d.type = type == QLatin1String("Fixed")      ? Directory::Type::Fixed
                     : type == QLatin1String("Scalable") ? Directory::Type::Scalable
                                                         : Directory::Type::Threshold;
            t.directories.append(d);
        }
        found = std::move(t);
        break;
    }
    m_themes.insert(name, found);
    // Looked up again so that the pointer leads to the stored copy and not to the local `found`.
    const auto stored = m_themes.constFind(name);
    return stored->has_value() ? &**stored : nullptr;
}

// The reference leads into m_listings, so it must not be kept across another call that may add a
// listing.
const QSet<QString>& IconTheme::filesIn(const QString& directory) const {
    // Kept listings are checked against their folders' times by recheckIfDue().
    auto it = m_listings.constFind(directory);
    if (it != m_listings.constEnd())
        return it->files;
    const QFileInfo info(directory);
    Listing listing;
    // Taken before the names are read: a file added in between leaves an outdated time here, and
    // the next check reads the folder again.
    listing.modified = info.exists() ? info.lastModified() : QDateTime();
    // A missing folder is kept as an empty listing, which saves asking the disk for it on every
    // lookup.
    if (info.isDir()) {
        const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Readable);
        listing.files = QSet<QString>(names.cbegin(), names.cend());
    }
    return m_listings.insert(directory, std::move(listing))->files;
}

QString IconTheme::fileIn(const QString& directory, const QString& name) const {
    const QSet<QString>& files = filesIn(directory);
    if (files.isEmpty())
        return {};
    for (const QLatin1String& ext : kExtensions) {
        // The comparison is with the names in memory and heeds upper and lower case.
        const QString file = name + ext;
        if (files.contains(file))
            return directory + u'/' + file;
    }
    return {};
}

QString IconTheme::lookupInTheme(const Theme& theme, const QString& name, int size) const {
    // First pass: folders made for this size, in the index's order. Each is tried under every base
    // folder before the next one gets its turn.
    for (const Directory& d : theme.directories) {
        if (!d.matches(size))
            continue;
        for (const QString& base : m_locations.baseDirectories) {
            const QString file = fileIn(base + u'/' + theme.name + u'/' + d.path, name);
            if (!file.isEmpty())
                return file;
        }
    }
    QString closest;
    int best = INT_MAX;
    // Second pass: the nearest size that has the icon. For 40, Threshold folders of 32 and 48 with
    // threshold 2 don't match (30 to 34 and 46 to 50) and both lie 6 away; the one listed first
    // wins, as an equal distance doesn't replace it.
    for (const Directory& d : theme.directories) {
        const int distance = d.distance(size);
        if (distance >= best)
            continue;
        for (const QString& base : m_locations.baseDirectories) {
            const QString file = fileIn(base + u'/' + theme.name + u'/' + d.path, name);
            if (!file.isEmpty()) {
                closest = file;
                best = distance;
                // Further base folders would give the same distance, so the first one keeps its
                // priority.
                break;
            }
        }
    }
    return closest;
}

QString IconTheme::findInTheme(const QString& themeName, const QString& name, int size, QSet<QString>& seen) const {
    // `seen` is shared by the whole search, so themes that inherit each other don't recurse
    // forever and a parent named twice is searched once.
    if (seen.contains(themeName))
        return {};
    seen.insert(themeName);
    const Theme* t = theme(themeName);
    if (!t)
        return {};
    // Copied: looking into the parents reads more themes into the cache that `t` points into.
    const QStringList parents = t->inherits;
    QString file = lookupInTheme(*t, name, size);
    if (!file.isEmpty())
        return file;
    // Depth first: the first parent's own ancestors are tried before the second parent.
    for (const QString& parent : parents) {
        file = findInTheme(parent, name, size, seen);
        if (!file.isEmpty())
            return file;
    }
    return {};
}

QString IconTheme::lookup(const QString& name, int size) const {
    if (name.isEmpty())
        return {};
    // Both must run before m_found is read, as they may empty it.
    followEnvironment();
    recheckIfDue();
    const std::pair<QString, int> key{name, size};
    const auto found = m_found.constFind(key);
    if (found != m_found.constEnd())
        return *found;
    QString file = find(name, size);
    // A failed search is kept too, as an empty path, until dropFound() clears it.
    m_found.insert(key, file);
    return file;
}

QPixmap IconTheme::pixmap(const QString& name, const QSize& size) const {
    if (size.isEmpty())
        return {};
    // The longer side chooses the file: 32x16 looks for an icon of size 32.
    const QString path = lookup(name, std::max(size.width(), size.height()));
    if (path.isEmpty())
        return {};
    // Width goes in the upper 32 bits and height in the lower, so 32x16 and 16x32 have different
    // keys. Both are positive here, as empty sizes were turned away above.
    const std::pair<QString, quint64> key{path, (quint64(quint32(size.width())) << 32) | quint32(size.height())};
    const auto drawn = m_drawn.constFind(key);
    if (drawn != m_drawn.constEnd())
        return *drawn;
    QImageReader reader(path);
    const QSize natural = reader.size();
    // Vector images are drawn at the size asked rather than scaled afterwards.
    if (natural.isValid())
        reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    QPixmap out;
    if (!image.isNull()) {
        // Scales a picture that is too big on either side or too small on both. For 48x48, one of
        // 48x24 already touches the edge and stays; one of 24x24 grows. This matters mainly when
        // the reader couldn't tell the size beforehand.
        if (image.width() > size.width() || image.height() > size.height()
            || (image.width() < size.width() && image.height() < size.height()))
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        out = QPixmap::fromImage(std::move(image));
    }
    // An unreadable image is kept as a null pixmap. Its file time is noted below as well, so a
    // changed file gets another try.
    m_drawn.insert(key, out);
    if (!m_drawnFileTimes.contains(path))
        m_drawnFileTimes.insert(path, modificationTime(path));
    return out;
}

QString IconTheme::find(const QString& name, int size) const {
    // A full path is taken as it stands, with no theme search and no other extension tried.
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        return info.isFile() && info.isReadable() ? name : QString();
    }
    // A name is a file name, never a path into some folder.
    if (name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString bare = withoutExtension(name);
    QSet<QString> seen;
    // `seen` spans both rounds, so the fallback theme isn't searched again when the first theme
    // already inherits it.
    for (const QString& themeName : {m_themeName, kFallbackTheme}) {
        if (themeName.isEmpty())
            continue;
        const QString file = findInTheme(themeName, bare, size, seen);
        if (!file.isEmpty())
            return file;
    }
    // Unthemed icons: the base folders themselves, then the pixmap folders; a name given
    // with its extension is taken as the file name.
    QStringList folders = m_locations.baseDirectories;
    folders.append(m_locations.pixmapDirectories);
    for (const QString& folder : folders) {
        if (bare != name && filesIn(folder).contains(name))
            return folder + u'/' + name;
        const QString file = fileIn(folder, bare);
        if (!file.isEmpty())
            return file;
    }
    return {};
}

QIcon IconTheme::icon(const std::shared_ptr<IconTheme>& theme, const QString& name) {
    // The 48 only tests whether the icon exists: the search falls back to the nearest size, so an
    // icon present only at 16 is found as well. An unknown name gives a null icon, which callers
    // can test for.
    if (!theme || theme->lookup(name, 48).isEmpty())
        return {};
    return QIcon(new ThemedIconEngine(theme, name));
}

} // namespace zenspan
