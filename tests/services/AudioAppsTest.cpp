// Which applications may get a volume control: a volume already set, a sound stream playing,
// a browser, or a category that plays sound; from fixture desktop entries.

#include "model/Workspace.h"
#include "platform/AudioStreams.h"
#include "platform/linux/DesktopEntries.h"
#include "services/AudioApps.h"
#include "services/LaunchService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

class Apps final : public LaunchService {
public:
    QList<RunningApp> apps;
    QList<RunningApp> runningApps() override { return apps; }
    bool isInstalled(const QString&) override { return true; }
    QCoro::Task<RunningApp> launch(QString id) override { co_return RunningApp{0, id, id, false}; }
    void activate(qint32) override {}
    QCoro::Task<> open(QList<QUrl>, QString) override { co_return; }
    void unhide(qint32) override {}
    void hide(qint32) override {}
    QCoro::Task<> openApp(QString) override { co_return; }
};

class Streams final : public AudioStreams {
public:
    QList<Stream> playing;
    QList<Stream> streams() override { return playing; }
    bool setVolume(quint32, double) override { return true; }
    void setStreamsChanged(std::function<void()>) override {}
};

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
    Apps launch;
    Streams streams;
    Workspace workspace(QStringLiteral("W"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    auto capable = [&](const char* id) {
        return AudioApps::isAudioCapable(QString::fromLatin1(id), workspace, launch, &streams, entries);
    };
    EXPECT_FALSE(capable("editor"));
    EXPECT_TRUE(capable("browser"));
    EXPECT_TRUE(capable("player"));
    EXPECT_TRUE(capable("chess"));
    EXPECT_FALSE(capable("missing"));
    // Not installed but with a volume: capable; the editor while it plays a stream: capable.
    workspace.setAppVolumes({{"missing", 0.5}});
    EXPECT_TRUE(capable("missing"));
    launch.apps = {{40, "editor", "Editor", false}};
    streams.playing = {{3, 41}};
    EXPECT_FALSE(capable("editor"));
    streams.playing.append({4, 40});
    EXPECT_TRUE(capable("editor"));
    EXPECT_EQ(AudioApps::audioCategories().size(), 24);
    EXPECT_EQ(AudioApps::categoryType(*entries.findApplication("chess")), QStringLiteral("public.app-category.board-games"));
    EXPECT_EQ(AudioApps::categoryType(*entries.findApplication("editor")), QStringLiteral("public.app-category.developer-tools"));
}
