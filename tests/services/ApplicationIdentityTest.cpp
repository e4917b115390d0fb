/*
 * Checks how a window's hints, the process behind it and the installed desktop entries are turned
 * into one application identity, and which source wins when several could answer. The fixture
 * writes entries and a fake process tree into a temporary folder, and the resolver reads both from
 * there, so a test sets up processes and entries first and then resolves. Most tests compare the
 * identifier together with its source, since the same identifier could be reached by a different
 * rule. Later tests also cover how long an answer is kept for a window and what drops it.
 */
#include "platform/linux/ApplicationIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;
using Source = ApplicationIdentity::Source;

namespace {

// Creates the parent folders first, which is why process() can write straight into a pid folder
// that does not exist yet. An existing file is replaced.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A desktop with a few entries and a fake /proc.
class ApplicationIdentityTest : public ::testing::Test {
protected:
    // The entries and resolver members are already constructed when this runs, at a time when the
    // applications folder does not exist. The tests therefore depend on entries written afterwards
    // being found.
    void SetUp() override {
        apps = tmp.path() + "/share/applications";
        proc = tmp.path() + "/proc";
        QDir().mkpath(proc);
        install("org.example.Editor", "");
        install("terminal", "StartupWMClass=TermClass\n");
        install("firefox-esr", "");
        install("debian-xterm", "");
        install("launched", "");
    }

    // Exec is the bare id, so an entry that must name a program by path has to be written by hand.
    // The extra text goes at the end of the same group and needs its own newline. It may also be
    // called in the middle of a test to add an entry to a running resolver.
    void install(const QString& id, const QByteArray& extra) {
        writeFile(apps + "/" + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id.toUtf8()
                                                     + "\nExec=" + id.toUtf8() + "\n" + extra);
    }

    // A process with a parent and an environment.
    void process(qint32 pid, qint32 ppid, const QByteArrayList& env, const QByteArray& comm = "proc") {
        const QString dir = proc + "/" + QString::number(pid);
        // Follows the layout of /proc/<pid>/stat: pid, name in parentheses, state, parent pid. Pid
        // 101 with parent 100 and name bash gives "101 (bash) S 100".
        QByteArray stat = QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(ppid);
        // Twenty zeros after the first four fields make 24, so a reader that counts fields past
        // the parent pid, such as the start time in field 22, still finds a number.
        for (int i = 0; i < 20; ++i)
            stat += " 0";
        writeFile(dir + "/stat", stat + "\n");
        writeFile(dir + "/comm", comm + "\n");
        // The kernel ends each variable with a NUL, so one is added after the last as well. An
        // empty list leaves a file holding a single NUL.
        writeFile(dir + "/environ", env.join('\0') + '\0');
    }

    // Gives the variable without the companion one that notes a pid. Tests that need the pid add
    // it as a separate list element.
    QByteArray launchedEnv(const QString& id) const {
        return "GIO_LAUNCHED_DESKTOP_FILE=" + (apps + "/" + id + ".desktop").toUtf8();
    }

    // Owners are the pids that show windows. The empty default means that no process is known to
    // show one, which matters only to tests about launch environments.
    std::optional<ApplicationIdentity> resolve(const WindowIdentityHints& h, const QSet<qint32>& owners = {}) {
        return resolver.resolve(h, owners);
    }

    // Leaves the window id unset. Tests that ask whether an answer is kept fill it in themselves.
    static WindowIdentityHints hints(const QString& instance, const QString& cls, std::optional<qint32> pid = {},
                                     const QString& gtk = {}) {
        WindowIdentityHints h;
        h.wmInstance = instance;
        h.wmClass = cls;
        h.pid = pid;
        h.gtkApplicationId = gtk;
        return h;
    }

    // Has to be declared before entries and resolver, because members are initialised in
    // declaration order and both build their paths from it.
    QTemporaryDir tmp;
    QString apps, proc;
    // The path is spelled out because apps is still empty during construction; SetUp() fills it in
    // with the same value.
    DesktopEntries entries{QStringList{tmp.path() + "/share/applications"}, "C"};
    ApplicationIdentityResolver resolver{entries, ProcFs(tmp.path() + "/proc")};
};

} // namespace

TEST_F(ApplicationIdentityTest, ClassesMatchStartupWMClassThenEntryNamesThenAliasesElseFallBack) {
    // The rows go from the strongest rule to the weakest, and no pid is given, so only the two
    // class strings can decide. For Navigator and Firefox-esr the instance matches nothing, the
    // class matches an entry when case is ignored, and the result has the entry's spelling,
    // firefox-esr. The xterm row reaches debian-xterm through the alias table, as no entry is
    // called xterm.
    const struct {
        const char* instance;
        const char* cls;
        const char* bundle;
        Source source;
    } cases[] = {
        {"term", "termclass", "terminal", Source::StartupWMClass},       // ignoring case
        {"TermClass", "Other", "terminal", Source::StartupWMClass},      // instance too
        {"Navigator", "Firefox-esr", "firefox-esr", Source::DesktopFileName},
        {"org.example.editor", "Whatever", "org.example.Editor", Source::DesktopFileName},
        {"xterm", "XTerm", "debian-xterm", Source::Alias},
        {"gitk", "Gitk", "Gitk", Source::Fallback},                      // class first
        {"only-instance", "", "only-instance", Source::Fallback},
    };
    for (const auto& c : cases) {
        const auto id = resolve(hints(c.instance, c.cls));
        ASSERT_TRUE(id) << c.cls;
        EXPECT_EQ(id->bundleIdentifier, QString(c.bundle)) << c.cls;
        EXPECT_EQ(id->source, c.source) << c.cls;
        EXPECT_EQ(id->hasDesktopEntry(), c.source != Source::Fallback) << c.cls;
    }
    ASSERT_TRUE(resolve(hints("firefox-esr", "x")));
    EXPECT_EQ(resolve(hints("firefox-esr", "x"))->desktopFilePath, apps + "/firefox-esr.desktop");
}

TEST_F(ApplicationIdentityTest, GtkApplicationIdWinsWhenInstalledAndIsSkippedOtherwise) {
    process(10, 1, {launchedEnv("launched")});
    // Three rules could answer here: the application id, the launch environment with "launched",
    // and the class with "terminal". The application id has to beat the other two.
    auto id = resolve(hints("term", "TermClass", 10, "org.example.Editor"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->bundleIdentifier, "org.example.Editor");
    EXPECT_EQ(id->source, Source::GtkApplicationId);

    // With the application id out of the running, the launch environment still comes before the
    // class, which would have given "terminal".
    id = resolve(hints("term", "TermClass", 10, "org.example.NotInstalled"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->bundleIdentifier, "launched");
    EXPECT_EQ(id->source, Source::LaunchedDesktopFile);

    // Nothing but an unknown application id and no process: that id as the fallback.
    id = resolve(hints("", "", std::nullopt, "org.example.NotInstalled"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->bundleIdentifier, "org.example.NotInstalled");
    EXPECT_FALSE(id->hasDesktopEntry());
}

TEST_F(ApplicationIdentityTest, LaunchEnvironmentCountsOnlyForTheLaunchedProcessAndWindowlessDescendants) {
    // 100: a terminal started from "launched"; 101: a shell in it; 102: a program started there.
    process(100, 1, {launchedEnv("launched")}, "xterm");
    process(101, 100, {launchedEnv("launched")}, "bash");
    process(102, 101, {launchedEnv("launched")}, "gitk");
    // 200: a launcher script that started 201, which shows the windows.
    process(200, 1, {launchedEnv("terminal")}, "launcher.sh");
    process(201, 200, {launchedEnv("terminal")}, "real-app");
    // 300: launched with the pid noted (another launcher); 301 its child showing windows.
    process(300, 1, {launchedEnv("launched"), "GIO_LAUNCHED_DESKTOP_FILE_PID=300"});
    process(301, 300, {launchedEnv("launched"), "GIO_LAUNCHED_DESKTOP_FILE_PID=300"});
    // 400: the pid noted is gone (a launcher that handed over and ended).
    process(400, 1, {launchedEnv("launched"), "GIO_LAUNCHED_DESKTOP_FILE_PID=399"});
    // 500: an entry file outside the applications folders.
    process(500, 1, {"GIO_LAUNCHED_DESKTOP_FILE=/opt/thing/Thing.desktop"});
    // 600: a relative path is not trusted.
    process(600, 1, {"GIO_LAUNCHED_DESKTOP_FILE=relative.desktop"});

    // 101 and 200 are left out because they show no window. For 200 this lets its child 201 take
    // over the launch, whereas 102 may not do so through 101, since 100 further up owns a window
    // itself.
    const QSet<qint32> owners{100, 102, 201, 300, 301, 400, 500, 600};
    const struct {
        qint32 pid;
        const char* cls;
        const char* bundle;
        Source source;
    } cases[] = {
        {100, "XTerm", "launched", Source::LaunchedDesktopFile},
        {102, "Gitk", "Gitk", Source::Fallback},                       // inherited from 100
        {201, "RealApp", "terminal", Source::LaunchedDesktopFile},     // 200 shows no window
        {300, "Foo", "launched", Source::LaunchedDesktopFile},
        {301, "Firefox-esr", "firefox-esr", Source::DesktopFileName},  // 300 was the one launched
        {400, "Foo", "launched", Source::LaunchedDesktopFile},
        {500, "Foo", "Thing", Source::LaunchedDesktopFile},
        {600, "Foo", "Foo", Source::Fallback},
    };
    for (const auto& c : cases) {
        // The instance "x" matches no entry, so a result comes from either the class or the launch
        // environment. For 500 the identifier is the base name of the entry file, Thing, even
        // though that file is in no applications folder.
        const auto id = resolve(hints("x", c.cls, c.pid), owners);
        ASSERT_TRUE(id) << c.pid;
        EXPECT_EQ(id->bundleIdentifier, QString(c.bundle)) << c.pid;
        EXPECT_EQ(id->source, c.source) << c.pid;
    }
    // Once the terminal shows no window, what it started counts as part of its launch.
    EXPECT_EQ(resolve(hints("x", "Gitk", 102), {102})->bundleIdentifier, "launched");

    // An answer that rests on a launching process without a window is not kept: its window
    // may just not be mapped yet.
    WindowIdentityHints early = hints("x", "RealApp", 201);
    // Keeping is asked about a particular window, so this one needs an id.
    early.window = 0x500001;
    EXPECT_EQ(resolve(early, {201})->bundleIdentifier, "terminal");
    EXPECT_FALSE(resolver.kept(early));
    // Now that 200 shows a window, the launch belongs to it, and 201 falls back to its class. That
    // answer no longer rests on a windowless process, so it may be kept.
    EXPECT_EQ(resolve(early, {200, 201})->bundleIdentifier, "RealApp");
    EXPECT_TRUE(resolver.kept(early));
}

TEST_F(ApplicationIdentityTest, FallsBackToTheProcessNameAndGivesNothingForAnEmptyWindow) {
    process(700, 1, {}, "mystery");
    // Without class, instance or application id, the process name is the last thing left to use.
    auto id = resolve(hints("", "", 700));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->bundleIdentifier, "mystery");
    EXPECT_EQ(id->source, Source::Fallback);
    // No files exist for pid 701, so there is no name either, and the result is no identity
    // instead of one with an empty identifier.
    EXPECT_FALSE(resolve(hints("", "", 701)));
    EXPECT_FALSE(resolve(hints("", "")));
}

TEST_F(ApplicationIdentityTest, AWindowKeepsItsIdentityUntilItChangesOrEntriesChange) {
    process(100, 1, {launchedEnv("launched")}, "xterm");
    process(102, 100, {launchedEnv("launched")}, "gitk");
    std::vector<WindowIdentityHints> listing{hints("x", "XTerm", 100), hints("g", "Gitk", 102)};
    // The two windows need different ids so that each has its own kept answer.
    listing[0].window = 0x100001;
    listing[1].window = 0x200001;
    // The flag marks this as the whole listing, which allows answers for windows that are not in
    // it to be forgotten.
    auto ids = resolver.resolve(listing, true);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0]->bundleIdentifier, "launched");
    EXPECT_EQ(ids[1]->bundleIdentifier, "Gitk");

    // The terminal closes; the program it started lives on and keeps its identity.
    ids = resolver.resolve(std::span(listing).subspan(1), true);
    // A fresh look would now say "launched", because 100 no longer counts as showing a window,
    // just as with the owners {102} in the launch environment test. Only the kept answer gives
    // Gitk.
    EXPECT_EQ(ids[0]->bundleIdentifier, "Gitk");
    ASSERT_TRUE(resolver.kept(listing[1]));
    EXPECT_FALSE(resolver.kept(listing[0]));  // forgotten with the whole listing

    // A window that changes what it tells is looked at again.
    WindowIdentityHints renamed = listing[1];
    // The window id stays the same and only a hint differs, so the kept answer must be compared
    // with the hints and not looked up by window alone.
    renamed.gtkApplicationId = "org.example.Editor";
    EXPECT_EQ(resolver.resolve(renamed, {100, 102})->bundleIdentifier, "org.example.Editor");

    // Installing an entry for it is noticed.
    install("gitk", "");
    // The difference in case is the proof: "Gitk" was the class used as a fallback, "gitk" is the
    // identifier of the new entry.
    EXPECT_EQ(resolver.resolve(listing[1], {100, 102})->bundleIdentifier, "gitk");
}

TEST(ApplicationIdentityAliases, TableCoversXtermAndIgnoresCase) {
    // The result is in order of preference and includes the plain name itself.
    EXPECT_EQ(ApplicationIdentityResolver::aliasesFor("XTerm"), QStringList({"xterm", "debian-xterm"}));
    EXPECT_TRUE(ApplicationIdentityResolver::aliasesFor("unknown").isEmpty());
}

TEST_F(ApplicationIdentityTest, WhenSimpleRulesFailTheReverseDnsIdThenTheExecutableDecide) {
    install("org.xfce.ristretto", "");
    install("org.two.viewer", "");
    install("org.other.viewer", "");
    // An entry that starts a program by its absolute path, and a process running it.
    const QString program = tmp.path() + "/bin/imageviewer";
    // The entry's Exec and the process's exe link both have to lead to this one file for the
    // executable rule to match.
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    writeFile(apps + "/viewer-app.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + program.toUtf8()
                                                 + " %F\n");
    // Must come before the link below, as writing the process files creates the folder the link
    // goes into.
    process(800, 1, {}, "imageviewer");
    ASSERT_TRUE(QFile::link(program, proc + "/800/exe"));

    // For ristretto exactly one id ends in ".ristretto", so it is taken; for viewer there are two
    // candidates, and guessing between them is refused. The last row shows that the executable
    // also comes before the process name, which would have given imageviewer.
    const struct {
        const char* instance;
        const char* cls;
        std::optional<qint32> pid;
        const char* bundle;
        Source source;
    } cases[] = {
        {"ristretto", "Ristretto", {}, "org.xfce.ristretto", Source::IdSuffix},
        {"viewer", "Viewer", {}, "Viewer", Source::Fallback},                     // two entries end in ".viewer"
        {"pictures", "Pictures", 800, "viewer-app", Source::Executable},
        {"", "", 800, "viewer-app", Source::Executable},
    };
    for (const auto& c : cases) {
        const auto id = resolve(hints(c.instance, c.cls, c.pid));
        ASSERT_TRUE(id) << c.cls;
        EXPECT_EQ(id->bundleIdentifier, QString(c.bundle)) << c.cls;
        EXPECT_EQ(id->source, c.source) << c.cls;
    }
}

TEST_F(ApplicationIdentityTest, AnApplicationWithoutEntryGetsANonEmptyIdAndName) {
    // Has neither a launch variable nor an exe link, so the launch and executable rules cannot
    // answer and only the fallbacks remain.
    process(900, 1, {}, "myclock");
    const struct {
        const char* instance;
        const char* cls;
        std::optional<qint32> pid;
        const char* bundle;
        const char* name;
    } cases[] = {
        {"myclock", "XClock", 900, "XClock", "XClock"},        // class first
        {"myclock", "", 900, "myclock", "myclock"},            // then the instance
        {"", "", 900, "myclock", "myclock"},                   // then the process name
    };
    for (const auto& c : cases) {
        const auto id = resolve(hints(c.instance, c.cls, c.pid));
        ASSERT_TRUE(id) << c.instance;
        EXPECT_EQ(id->source, Source::Fallback);
        EXPECT_EQ(id->bundleIdentifier, QString(c.bundle)) << c.instance;
        EXPECT_EQ(id->fallbackName, QString(c.name)) << c.instance;
    }
}
