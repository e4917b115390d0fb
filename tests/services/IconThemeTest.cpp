#include "platform/linux/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace zenspan;

namespace {

void writeText(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void writeImage(const QString& path, int size, QColor color) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

QColor centre(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Two base folders (a user's and the system's), a session theme "Fancy" that inherits from
// hicolor, and a pixmap folder.
class IconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        user = root.path() + "/home/icons";
        system = root.path() + "/share/icons";
        pixmaps = root.path() + "/pixmaps";
        writeText(system + "/hicolor/index.theme",
                  "# A comment, spaces around the equals sign and a line with a carriage return\n"
                  "[Icon Theme]\nName=Hicolor\nDirectories = 16x16/apps,48x48/apps,32x32@2/apps,scalable/apps\r\n\n"
                  "[16x16/apps]\nSize=16\n  Type=Threshold\n\n"
                  "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                  "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n\n"
                  "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        writeText(user + "/Fancy/index.theme",
                  "[Icon Theme]\nName=Fancy\nInherits=hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        writeImage(system + "/hicolor/16x16/apps/tool.png", 16, Qt::red);
        writeImage(system + "/hicolor/48x48/apps/tool.png", 48, Qt::blue);
        // Only in the user's folder, though the theme's index lies in the system's.
        writeImage(user + "/hicolor/48x48/apps/mine.png", 48, Qt::cyan);
        // Only for high-density screens: never taken.
        writeImage(system + "/hicolor/32x32@2/apps/dense.png", 64, Qt::black);
        writeImage(user + "/Fancy/32x32/apps/styled.png", 32, Qt::green);
        writeImage(system + "/hicolor/48x48/apps/styled.png", 48, Qt::gray);
        writeImage(pixmaps + "/legacy.png", 32, Qt::magenta);
        writeText(system + "/hicolor/scalable/apps/vector.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                  "<rect width='10' height='10' fill='#ffff00'/></svg>");
    }

    std::shared_ptr<IconTheme> make(const QString& themeName) const {
        return std::make_shared<IconTheme>(IconTheme::Locations{{user, system}, {pixmaps}}, themeName);
    }

    QTemporaryDir root;
    QString user, system, pixmaps;
};

} // namespace

TEST_F(IconThemeTest, FindsTheFileForEachSizeAsTheDesktopDoes) {
    const auto theme = make("Fancy");
    const struct {
        const char* name;
        int size;
        QString expected; // relative to the temporary root; empty: none
    } cases[] = {
        {"tool", 16, "/share/icons/hicolor/16x16/apps/tool.png"},
        {"tool", 18, "/share/icons/hicolor/16x16/apps/tool.png"}, // within the threshold
        {"tool", 48, "/share/icons/hicolor/48x48/apps/tool.png"},
        {"tool", 24, "/share/icons/hicolor/16x16/apps/tool.png"}, // nearest: 18 is closer than 48
        {"tool", 256, "/share/icons/hicolor/48x48/apps/tool.png"},
        {"tool.png", 16, "/share/icons/hicolor/16x16/apps/tool.png"}, // a file name names the icon
        {"mine", 48, "/home/icons/hicolor/48x48/apps/mine.png"},
        {"styled", 48, "/home/icons/Fancy/32x32/apps/styled.png"}, // the session's theme first
        {"vector", 64, "/share/icons/hicolor/scalable/apps/vector.svg"},
        {"legacy", 32, "/pixmaps/legacy.png"},
        {"legacy.png", 32, "/pixmaps/legacy.png"},
        {"dense", 32, ""},
        {"nothing-like-it", 32, ""},
        {"../hicolor/16x16/apps/tool", 16, ""},
        {"", 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        EXPECT_EQ(theme->lookup(QString::fromUtf8(c.name), c.size),
                  c.expected.isEmpty() ? QString() : root.path() + c.expected);
    }
    // Without a session theme, or with one that is not installed, hicolor alone.
    for (const QString& name : {QString(), QStringLiteral("NotInstalled")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(make(name)->lookup("styled", 48), system + "/hicolor/48x48/apps/styled.png");
    }
    // An absolute path is the file itself, when it is there.
    EXPECT_EQ(theme->lookup(pixmaps + "/legacy.png", 16), pixmaps + "/legacy.png");
    EXPECT_EQ(theme->lookup(pixmaps + "/gone.png", 16), QString());
}

TEST_F(IconThemeTest, IconsDrawEachSizeFromItsOwnFile) {
    const auto theme = make(QString());
    const QIcon tool = IconTheme::icon(theme, "tool");
    ASSERT_FALSE(tool.isNull());
    EXPECT_EQ(tool.name(), "tool");
    const QPixmap small = tool.pixmap(16, 16);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(centre(small), QColor(Qt::red));
    const QPixmap large = tool.pixmap(48, 48);
    EXPECT_EQ(large.size(), QSize(48, 48));
    EXPECT_EQ(centre(large), QColor(Qt::blue));
    // A size between them is drawn from the nearest file, scaled.
    EXPECT_EQ(tool.pixmap(24, 24).size(), QSize(24, 24));
    EXPECT_EQ(centre(tool.pixmap(24, 24)), QColor(Qt::red));

    // Vector icons are drawn at the size asked.
    const QPixmap vector = IconTheme::icon(theme, "vector").pixmap(64, 64);
    ASSERT_EQ(vector.size(), QSize(64, 64));
    EXPECT_EQ(centre(vector), QColor(Qt::yellow));

    EXPECT_TRUE(IconTheme::icon(theme, "nothing-like-it").isNull());
}

TEST_F(IconThemeTest, WhatWasFoundGivesWayToLaterChanges) {
    // Icons installed or replaced after a lookup show once the folders are looked at again.
    const auto theme = make(QString());
    theme->setRecheckInterval(std::chrono::milliseconds(0));
    // The folder and the file as they were a minute ago, so that the writes below change their
    // times whatever the clock's grain.
    const timespec aMinuteAgo[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    for (const QString& path : {system + "/hicolor/48x48/apps", system + "/hicolor/48x48/apps/tool.png"})
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), aMinuteAgo, 0), 0);
    EXPECT_EQ(theme->lookup("late", 48), QString());
    EXPECT_EQ(centre(theme->pixmap("tool", QSize(48, 48))), QColor(Qt::blue));
    writeImage(system + "/hicolor/48x48/apps/late.png", 48, Qt::darkGreen);
    writeImage(system + "/hicolor/48x48/apps/tool.png", 48, Qt::darkRed);
    EXPECT_EQ(theme->lookup("late", 48), system + "/hicolor/48x48/apps/late.png");
    EXPECT_EQ(centre(theme->pixmap("tool", QSize(48, 48))), QColor(Qt::darkRed));

    // The session's theme and folders are followed at once, however long the rest is trusted.
    const QByteArray saved[] = {qgetenv("HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
    const QString savedTheme = QIcon::themeName();
    qputenv("HOME", (root.path() + "/nohome").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/home").toUtf8());
    qputenv("XDG_DATA_DIRS", (root.path() + "/share").toUtf8());
    QIcon::setThemeName(QString());
    IconTheme following;
    following.setRecheckInterval(std::chrono::hours(1));
    const QString plain = following.lookup("styled", 48);
    QIcon::setThemeName("Fancy");
    const QString styled = following.lookup("styled", 48);
    qputenv("XDG_DATA_HOME", (root.path() + "/elsewhere").toUtf8());
    const QString moved = following.lookup("styled", 48);
    QIcon::setThemeName(savedTheme);
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    EXPECT_EQ(plain, system + "/hicolor/48x48/apps/styled.png");
    EXPECT_EQ(styled, user + "/Fancy/32x32/apps/styled.png");
    EXPECT_EQ(moved, system + "/hicolor/48x48/apps/styled.png") << "the theme's folder is no longer searched";
}
