#pragma once

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zenspan {

// Finds named icons (a desktop entry's Icon=) as the desktop does, by the freedesktop icon
// theme rules: the session's theme and the themes it inherits from, then "hicolor", each
// searched for the directory that fits the asked size (else the nearest size), then the plain
// pixmap folders. An absolute path is taken as it is. PNG, SVG and XPM files count.
//
// Theme indexes, folder listings, found files and drawn pictures are kept. At most once per
// recheck interval the modification times of the folders and files read are compared again: a
// folder that changed is listed again and what was found or drawn is dropped, so icons installed
// or replaced later show. A
// change of the session's theme or of the XDG variables drops everything at the next lookup.
// Main thread only.
class IconTheme {
public:
    struct Locations {
        // Where theme folders live, in search order ($HOME/.icons, $XDG_DATA_HOME/icons, then
        // each $XDG_DATA_DIRS entry's icons).
        QStringList baseDirectories;
        // Folders of unthemed icons searched last (/usr/share/pixmaps).
        QStringList pixmapDirectories;
        friend bool operator==(const Locations&, const Locations&) = default;
    };

    // Fixed folders and theme (tests). An empty theme name means "hicolor" alone.
    IconTheme(Locations locations, QString themeName);
    // Follows the XDG variables and the session's icon theme (QIcon::themeName()) at each lookup.
    IconTheme();

    // The instance that follows the environment.
    static std::shared_ptr<IconTheme> shared();
    static Locations locationsFromEnvironment();

    // The file that shows icon `name` best at `size` pixels; empty when there is none anywhere.
    QString lookup(const QString& name, int size) const;
    // The icon `name`: each size asked of it is drawn from lookup(name, size), scaled to fit.
    // A null icon when no file for it exists. Holds the theme, so it outlives this object.
    static QIcon icon(const std::shared_ptr<IconTheme>& theme, const QString& name);
    // The icon `name` drawn to fit `size` from lookup(name, max side); null when there is no file.
    QPixmap pixmap(const QString& name, const QSize& size) const;

    // How long what was found is trusted before the folders are looked at again.
    void setRecheckInterval(std::chrono::milliseconds interval) { m_recheckInterval = interval; }

private:
    struct Directory {
        QString path; // relative to the theme folder
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
        bool matches(int iconSize) const;
        int distance(int iconSize) const;
    };
    struct Theme {
        QString name;
        QList<Directory> directories;
        QStringList inherits;
    };
    struct Listing {
        QDateTime modified;
        QSet<QString> files;
    };

    void followEnvironment() const;
    // When the recheck interval has passed, compares the times of the folders listed and of the
    // files drawn: what was found or drawn is dropped when one of them changed.
    void recheckIfDue() const;
    void dropFound() const;
    QString find(const QString& name, int size) const;
    const Theme* theme(const QString& name) const;
    QString findInTheme(const QString& themeName, const QString& name, int size, QSet<QString>& seen) const;
    QString lookupInTheme(const Theme& theme, const QString& name, int size) const;
    QString fileIn(const QString& directory, const QString& name) const;
    const QSet<QString>& filesIn(const QString& directory) const;

    bool m_followsEnvironment = false;
    mutable Locations m_locations;
    mutable QString m_themeName;
    mutable QHash<QString, std::optional<Theme>> m_themes;
    mutable QHash<QString, Listing> m_listings;
    // (name, size) -> file found (empty: none), and (file, size) -> picture, with the times of
    // the files drawn.
    mutable QHash<std::pair<QString, int>, QString> m_found;
    mutable QHash<std::pair<QString, quint64>, QPixmap> m_drawn;
    mutable QHash<QString, QDateTime> m_drawnFileTimes;
    mutable std::optional<std::chrono::steady_clock::time_point> m_checked;
    std::chrono::milliseconds m_recheckInterval{2000};
};

} // namespace zenspan
