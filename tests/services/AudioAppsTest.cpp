// Which applications may get a volume control: a volume already set, a sound stream playing,
// a browser, or a category that plays sound; from fixture desktop entries.

#include "fakes/FakeAppVolumeService.h"
#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "services/AudioApps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

void writeEntry(const QString& dir, const QString& id, const QByteArray& body) {
    QDir().mkpath(dir);
    QFile f(dir + "/" + id + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\nType=Application\nExec=true\nName=" + id.toUtf8() + "\n" + body);
}

} // namespace

TEST(AudioApps, VolumeStreamBrowserOrCategoryInThatOrder) {
    QTemporaryDir root;
    const QString dir = root.path() + "/applications";
    writeEntry(dir, "editor", "Categories=Development;TextEditor;\nMimeType=text/plain;\n");
    writeEntry(dir, "browser", "Categories=Network;WebBrowser;\nMimeType=text/html;x-scheme-handler/https;\n");
    writeEntry(dir, "player", "Categories=AudioVideo;Audio;Player;\n");
    writeEntry(dir, "chess", "Categories=Game;BoardGame;\n");
    DesktopEntries entries({dir}, QStringLiteral("C"));
    FakeAppVolumeService volumes;
    Workspace workspace(QStringLiteral("W"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    auto capable = [&](const char* id) {
        return AudioApps::isAudioCapable(QString::fromLatin1(id), workspace, &volumes, entries);
    };
    EXPECT_FALSE(capable("editor"));
    EXPECT_TRUE(capable("browser"));
    EXPECT_TRUE(capable("player"));
    EXPECT_TRUE(capable("chess"));
    EXPECT_FALSE(capable("missing"));
    // Not installed but with a volume: capable; the editor while the volume service saw one of
    // its processes play a stream: capable.
    workspace.setAppVolumes({{"missing", 0.5}});
    EXPECT_TRUE(capable("missing"));
    volumes.playing = {"other"};
    EXPECT_FALSE(capable("editor"));
    volumes.playing.insert("editor");
    EXPECT_TRUE(capable("editor"));
    EXPECT_EQ(AudioApps::audioCategories().size(), 24);
    EXPECT_EQ(AudioApps::categoryType(*entries.findApplication("chess")), QStringLiteral("public.app-category.board-games"));
    EXPECT_EQ(AudioApps::categoryType(*entries.findApplication("editor")), QStringLiteral("public.app-category.developer-tools"));
}
