/*
 * Runs the Linux workspace without an X server: it reads desktop entries and icons, assigns
 * processes to applications, starts programs and turns D-Bus signals into sleep and lock
 * notifications. The fixture points the XDG data search at temporary content, and tests install
 * their entries there before asking the workspace about them. The last test needs no fixture; it
 * starts a private bus and sends the signals itself. Real child processes are used throughout, so
 * waits are bounded in real time and the tests end what they start.
 */
#include "common/WaitUntil.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/linux/ProcFs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <csignal>

using namespace zenspan;

namespace {

// A failed open ends just this helper, so the calling test goes on and fails later at its own
// checks. The file is closed on return and can be read at once.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Installed applications in the test's own XDG folders; no X server is used.
class LinuxPlatformWorkspaceOffline : public ::testing::Test {
protected:
    // Replacing XDG_DATA_DIRS hides the machine's own applications and icon themes. XDG_DATA_HOME
    // is taken as it is and must already point at a throwaway folder, because TearDown deletes the
    // applications folder below it with everything inside.
    void SetUp() override {
        m_oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_system.path()).toUtf8());
        m_apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    }
    void TearDown() override {
        qputenv("XDG_DATA_DIRS", m_oldDirs);
        QDir(m_apps).removeRecursively();
    }
    // The id becomes the file name, and the returned path is what the tests turn into the
    // application's URL. The body must hold whole "Key=value" lines, since it is added straight
    // after the group header and type.
    QString install(const QString& id, const QByteArray& body) {
        const QString path = m_apps + "/" + id + ".desktop";
        writeFile(path, "[Desktop Entry]\nType=Application\n" + body);
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so this folder starts out empty and
    // goes away with the object.
    QTemporaryDir m_system;
    QString m_apps;
    QByteArray m_oldDirs;
};

// Waits for a D-Bus message to arrive (bounded), handling events meanwhile.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asks once more after the loop, so a condition met in the last pass still counts. On a
    // time-out it returns false and leaves the failure to the caller's assertion.
    return done();
}

} // namespace

TEST_F(LinuxPlatformWorkspaceOffline, InstalledApplicationsComeFromDesktopEntries) {
    // The icon is given as an absolute path, so this entry needs no icon theme.
    QTemporaryDir icons;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString iconPath = icons.path() + "/viewer.png";
    ASSERT_TRUE(image.save(iconPath));
    // The plain name must be used, not the German one, and the list separator at the end of
    // MimeType must not add an empty third type. The field code %U in Exec is what makes the
    // application accept files.
    const QString viewer = install("org.example.Viewer", "Name=Viewer\nName[de]=Betrachter\nExec=viewer %U\nIcon=" + iconPath.toUtf8()
                                                             + "\nMimeType=image/png;image/jpeg;\n");
    // Both entries exist on disk but must not count as installed: one is marked Hidden, the other
    // names a TryExec program that does not exist.
    install("gone", "Name=Gone\nExec=gone\nHidden=true\n");
    install("needs-missing", "Name=Missing\nExec=x\nTryExec=/nonexistent/zenspan-x\n");

    LinuxPlatformWorkspace ws(nullptr);
    const auto url = ws.urlForApplication("org.example.Viewer");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, QUrl::fromLocalFile(viewer));
    EXPECT_FALSE(ws.urlForApplication("gone"));
    EXPECT_FALSE(ws.urlForApplication("needs-missing"));
    EXPECT_FALSE(ws.urlForApplication("not-there"));

    const auto info = ws.applicationInfo(*url);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bundleIdentifier, "org.example.Viewer");
    EXPECT_EQ(info->localizedName, "Viewer");
    EXPECT_EQ(info->bundleURL, *url);
    EXPECT_EQ(info->iconName, iconPath);
    EXPECT_EQ(info->mimeTypes, QStringList({"image/png", "image/jpeg"}));
    EXPECT_TRUE(info->acceptsFiles);
    // A URL that is not a local file gives no information, and neither does a hidden entry when it
    // is named directly by its file.
    EXPECT_FALSE(ws.applicationInfo(QUrl("https://example.com/x.desktop")));
    EXPECT_FALSE(ws.applicationInfo(QUrl::fromLocalFile(m_apps + "/gone.desktop")));
    EXPECT_FALSE(ws.iconForApplication(*url).isNull());

    // Without an X server nothing is known to run.
    EXPECT_TRUE(ws.runningApplications().isEmpty());
    EXPECT_FALSE(ws.frontmostApplication());
    // The test's own process exists, yet it cannot be hidden because it is not known as a running
    // application with windows.
    EXPECT_FALSE(ws.hide(qint32(QCoreApplication::applicationPid())));
    EXPECT_EQ(ws.currentProcessIdentifier(), qint32(QCoreApplication::applicationPid()));
}

// A process without a window belongs to an application by the rule for windows: the entry that
// launched it, else its process name.
TEST_F(LinuxPlatformWorkspaceOffline, AProcessWithoutAWindowBelongsToTheEntryThatLaunchedIt) {
    const QString player = install("org.example.Player", "Name=Player\nExec=player\n");
    LinuxPlatformWorkspace ws(nullptr);
    ASSERT_TRUE(ws.urlForApplication("org.example.Player"));
    // Both children run the same program and differ in one environment variable, so a different
    // answer can come from that variable alone. Thirty seconds keeps them alive well past the
    // lookups.
    QProcess launched;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIO_LAUNCHED_DESKTOP_FILE", player);
    launched.setProcessEnvironment(env);
    launched.start("sleep", {"30"});
    QProcess plain;
    plain.start("sleep", {"30"});
    // Started means that the program has replaced the forked child. Before that, the plain process
    // could still carry the test program's name instead of "sleep".
    ASSERT_TRUE(launched.waitForStarted(5000) && plain.waitForStarted(5000));
    EXPECT_EQ(ws.applicationOfProcess(qint32(launched.processId())), QStringLiteral("org.example.Player"));
    EXPECT_EQ(ws.applicationOfProcess(qint32(plain.processId())), QStringLiteral("sleep"));
    EXPECT_FALSE(ws.applicationOfProcess(0));
    // Ends and reaps the children here, since a QProcess must not be destroyed while its process
    // runs.
    for (QProcess* p : {&launched, &plain}) {
        p->kill();
        p->waitForFinished(3000);
    }
}

TEST_F(LinuxPlatformWorkspaceOffline, IconsComeFromTheIconThemeAtTheSizeAsked) {
    // An icon theme folder of the test's own, found through XDG_DATA_DIRS like the system's.
    const QString hicolor = m_system.path() + "/icons/hicolor";
    // Type=Fixed makes the folders match 16 and 48 exactly, so a request for either size has one
    // right file.
    writeFile(hicolor + "/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps\n\n"
                                        "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    auto image = [&](const QString& path, int size, QColor color) {
        QImage i(size, size, QImage::Format_ARGB32);
        i.fill(color);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(i.save(path));
    };
    // The colour tells which file was used: red for the 16 pixel editor icon, blue for the 48
    // pixel one and green for the generic icon.
    image(hicolor + "/16x16/apps/zenspan-test-editor.png", 16, Qt::red);
    image(hicolor + "/48x48/apps/zenspan-test-editor.png", 48, Qt::blue);
    image(hicolor + "/48x48/apps/application-x-executable.png", 48, Qt::green);
    const QString editor = install("org.example.Editor", "Name=Editor\nExec=editor\nIcon=zenspan-test-editor\n");
    const QString plain = install("org.example.Plain", "Name=Plain\nExec=plain\nIcon=zenspan-test-no-such-icon\n");

    LinuxPlatformWorkspace ws(nullptr);
    // Reads the middle pixel, away from edges that scaling could blend. An empty image gives an
    // invalid colour, which equals none of the expected ones, so a missing icon fails the check
    // instead of crashing it.
    auto centre = [](const QIcon& icon, int size) {
        const QImage i = icon.pixmap(size, size).toImage();
        return i.isNull() ? QColor() : i.pixelColor(size / 2, size / 2);
    };
    const QIcon icon = ws.iconForApplication(QUrl::fromLocalFile(editor));
    EXPECT_EQ(centre(icon, 16), QColor(Qt::red));
    EXPECT_EQ(centre(icon, 48), QColor(Qt::blue));
    // The theme has no 32 pixel file, yet the pixmap must have the size asked for, not that of the
    // nearest file.
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
    // The generic application icon only when the entry's icon is nowhere.
    EXPECT_EQ(centre(ws.iconForApplication(QUrl::fromLocalFile(plain)), 48), QColor(Qt::green));
    EXPECT_EQ(centre(ws.genericApplicationIcon(), 48), QColor(Qt::green));
}

TEST_F(LinuxPlatformWorkspaceOffline, OpeningStartsTheEntryOrSaysWhyNot) {
    QTemporaryDir work;
    const QString file = work.path() + "/notes.txt";
    writeFile(file, "x");
    // tail -f keeps running until it is stopped, which leaves time to read its command line. %F
    // stands for the list of files, here a single one.
    const QString follow = install("follow", "Name=Follow\nExec=tail -f %F\n");
    install("broken", "Name=Broken\nExec=/nonexistent/zenspan-program\n");

    LinuxPlatformWorkspace ws(nullptr);
    // The coroutine is driven to its end by an event loop inside waitFor, so the result is
    // complete on the next line.
    const OpenResult opened = QCoro::waitFor(ws.openURLs({QUrl::fromLocalFile(file)}, QUrl::fromLocalFile(follow), {}));
    ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
    ASSERT_TRUE(opened.application);
    const qint32 pid = opened.application->processIdentifier;
    EXPECT_GT(pid, 0);
    EXPECT_EQ(opened.application->bundleIdentifier, "follow");
    EXPECT_EQ(opened.application->localizedName, "Follow");
    EXPECT_EQ(opened.application->bundleURL, QUrl::fromLocalFile(follow));
    // The started process runs its program soon after the open returns.
    testkit::waitUntil([&] { return ProcFs().commandLine(pid).mid(1) == QStringList({"-f", file}); });
    // mid(1) drops the program name and leaves the arguments: "-f" and the file put in place of
    // %F. Repeating the check after the wait prints both lists if the wait ran out.
    EXPECT_EQ(ProcFs().commandLine(pid).mid(1), QStringList({"-f", file}));
    ::kill(pid, SIGTERM);

    // Three ways to fail: an entry whose program does not exist, an entry that does not exist, and
    // a URL that is no local file. They must come back as a result with an error text and no
    // application, not as an exception.
    for (const QUrl& url : {QUrl::fromLocalFile(m_apps + "/broken.desktop"), QUrl::fromLocalFile(m_apps + "/none.desktop"),
                            QUrl("https://example.com/")}) {
        const OpenResult failed = QCoro::waitFor(ws.openApplication(url, {}));
        EXPECT_FALSE(failed.succeeded) << url.toString().toStdString();
        EXPECT_FALSE(failed.application);
        EXPECT_FALSE(failed.errorText.isEmpty());
    }
}

TEST(LinuxPlatformWorkspaceSession, SleepAndLockFollowTheirServicesOnce) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    // A bus of our own, so that nothing reaches the user's session.
    QProcess bus;
    // With --nofork the daemon stays the direct child, so terminating this QProcess reaches it.
    // --print-address=1 makes it write its address to standard output, which is read below.
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(5000));
    // Stops the daemon on early returns too, such as a failed ASSERT. It is declared after bus and
    // before the connections, so these and the workspace are destroyed first and the daemon's
    // QProcess last.
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.terminate();
            if (!p.waitForFinished(3000))
                p.kill();
        }
    } stop{bus};
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    // Two connections with different names make the signals cross the bus as they would from
    // another program. The same name twice would give back the same connection.
    QDBusConnection listener = QDBusConnection::connectToBus(address, "zenspan-test-listener");
    QDBusConnection sender = QDBusConnection::connectToBus(address, "zenspan-test-sender");
    ASSERT_TRUE(listener.isConnected() && sender.isConnected());

    LinuxPlatformWorkspace ws(nullptr);
    // The one listener connection serves as both arguments, so sleep and screen saver signals
    // arrive over the same bus. Listening must begin before the first signal is sent, because a
    // bus does not keep signals for later listeners.
    ws.listenForSessionSignals(listener, listener);
    QStringList events;
    QObject::connect(&ws, &PlatformWorkspace::willSleep, [&] { events << "sleep"; });
    QObject::connect(&ws, &PlatformWorkspace::didWake, [&] { events << "wake"; });
    QObject::connect(&ws, &PlatformWorkspace::sessionDidLock, [&] { events << "lock"; });
    QObject::connect(&ws, &PlatformWorkspace::sessionDidUnlock, [&] { events << "unlock"; });

    auto signal = [&](const QString& path, const QString& iface, const QString& name, bool value) {
        QDBusMessage m = QDBusMessage::createSignal(path, iface, name);
        m << value;
        ASSERT_TRUE(sender.send(m));
    };
    const QString login1 = "org.freedesktop.login1";
    // Not sent by logind: ignored (it would show as a wake first).
    signal("/org/freedesktop/login1", login1 + ".Manager", "PrepareForSleep", false);
    // From here on the sender owns logind's name, so the same kind of signal now counts. True
    // announces the sleep and false the wake.
    ASSERT_TRUE(sender.registerService(login1));
    signal("/org/freedesktop/login1", login1 + ".Manager", "PrepareForSleep", true);
    signal("/org/freedesktop/login1", login1 + ".Manager", "PrepareForSleep", false);
    ASSERT_TRUE(waitFor([&] { return events.size() >= 2; }));

    // A screen saver that speaks at both paths: one notification per change.
    for (bool active : {true, false}) {
        // Four signals carry two changes. The second signal with the same value must add nothing,
        // so true gives one "lock" and false one "unlock".
        signal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", active);
        signal("/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", active);
    }
    signal("/org/freedesktop/login1", login1 + ".Manager", "PrepareForSleep", true);  // an end marker
    // Signals from one sender arrive in order, so a surplus notification would come before the
    // final "sleep" and push it out of fifth place. Waiting for five events is therefore enough to
    // expose it.
    ASSERT_TRUE(waitFor([&] { return events.size() >= 5; }));
    EXPECT_EQ(events, QStringList({"sleep", "wake", "lock", "unlock", "sleep"}));
}
