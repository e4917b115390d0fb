#pragma once

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zenspan {

// Finds named icons (a desktop entry's Icon=) as the desktop does, by the freedesktop icon
// theme rules: the session's theme and the themes it inherits from, then "hicolor", each
// searched for the directory that fits the asked size (else the nearest size), then the plain
// pixmap folders. An absolute path is taken as it is. PNG, SVG and XPM files count.
//
// Theme indexes and folder listings are read once and kept; a folder is listed again when its
// modification time changed, so icons installed later are found. Main thread only.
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
};

} // namespace zenspan
