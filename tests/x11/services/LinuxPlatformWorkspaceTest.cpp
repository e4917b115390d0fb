#include "XtermHarness.h"

#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/linux/ProcFs.h"
#include "platform/x11/X11ApplicationIdentity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <csignal>
#include <unistd.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {

// Every notification of the workspace, in order, as "kind:bundle identifier:pid".
struct Recorder {
    QList<std::pair<QString, RunningApplication>> events;

    explicit Recorder(PlatformWorkspace& ws) {
        auto record = [this](const char* kind) {
            return [this, kind](const RunningApplication& app) { events.append({QString::fromLatin1(kind), app}); };
        };
        QObject::connect(&ws, &PlatformWorkspace::didLaunchApplication, record("launch"));
        QObject::connect(&ws, &PlatformWorkspace::didTerminateApplication, record("terminate"));
        QObject::connect(&ws, &PlatformWorkspace::didHideApplication, record("hide"));
        QObject::connect(&ws, &PlatformWorkspace::didUnhideApplication, record("unhide"));
        QObject::connect(&ws, &PlatformWorkspace::didActivateApplication, record("activate"));
    }
    // The kinds recorded for one application (other tests' windows come and go meanwhile).
    QStringList kindsFor(const QString& bundleIdentifier) const {
        QStringList out;
        for (const auto& [kind, app] : events)
            if (app.bundleIdentifier == bundleIdentifier)
                out << kind;
        return out;
    }
    // How often the application of process `pid` was told to be activated.
    qsizetype activations(qint32 pid) const {
        return std::count_if(events.cbegin(), events.cend(), [pid](const auto& event) {
            return event.first == QLatin1String("activate") && event.second.processIdentifier == pid;
        });
    }
    std::optional<RunningApplication> last(const QString& kind, const QString& bundleIdentifier) const {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->first == kind && it->second.bundleIdentifier == bundleIdentifier)
                return it->second;
        return std::nullopt;
    }
};

// Ends a process the test started, by its id, and waits (bounded) until it is gone.
void endProcess(qint32 pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    XtermHarness::waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const auto fields = ProcFs::statFields(stat.readAll());
        return !fields || fields->value(0) == "Z";
    }, 3000);
}

QList<qint32> childrenOf(qint32 parent) {
    QList<qint32> out;
    const ProcFs proc;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (ok && proc.parentPid(pid) == parent)
            out << pid;
    }
    return out;
}

// A terminal application installed for this test only: $XDG_DATA_HOME/applications holds its
// entry (an xterm with a window class of its own), and XDG_DATA_DIRS points at an empty folder
// so that no system entry takes part.
class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ZENSPAN_REQUIRE_X11();
        conn = XtermHarness::connection();
        m_oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", m_system.path().toUtf8());
        const QString tag = QString::number(::getpid());
        bundleID = "zenspan-test-term-" + tag;
        wmClass = "ZenspanTestTerm" + tag;
        entryPath = entryPathOf(bundleID);
        QDir().mkpath(QFileInfo(entryPath).absolutePath());
        writeEntry(bundleID, "Name=Zenspan Test Terminal\nExec=xterm -class " + wmClass.toUtf8() + " -T \"Zenspan test "
                                 + tag.toUtf8() + "\" -geometry 40x8+300+300 -e sleep 3600\nStartupWMClass="
                                 + wmClass.toUtf8() + "\n");
        // A terminal from whose process another program with windows of its own starts (as a
        // shell in it would start one; xterm itself clears the launch variables for its shell).
        nestedID = "zenspan-test-nested-" + tag;
        childID = "zenspan-test-child-" + tag;
        writeEntry(nestedID, "Name=Nested\nExec=sh -c \"xterm -class ZenspanChild" + tag.toUtf8()
                                 + " -geometry 40x8+340+340 -e sleep 3600 & exec xterm -class ZenspanNested"
                                 + tag.toUtf8() + " -geometry 40x8+320+320 -e sleep 3600\"\nStartupWMClass=ZenspanNested"
                                 + tag.toUtf8() + "\n");
        writeEntry(childID, "Name=Child\nExec=true\nStartupWMClass=ZenspanChild" + tag.toUtf8() + "\n");
        ws = std::make_unique<LinuxPlatformWorkspace>(conn);
        recorder = std::make_unique<Recorder>(*ws);
    }
    void TearDown() override {
        // The processes the test started, and what those started in turn.
        QList<qint32> all = started;
        for (qint32 pid : started)
            all << childrenOf(pid);
        for (qint32 pid : all)
            endProcess(pid);
        recorder.reset();
        ws.reset();
        QFile::remove(entryPath);
        QFile::remove(entryPathOf(nestedID));
        QFile::remove(entryPathOf(childID));
        if (!m_oldDirs.isNull())
            qputenv("XDG_DATA_DIRS", m_oldDirs);
    }

    static QString entryPathOf(const QString& id) {
        return qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + id + ".desktop";
    }
    static void writeEntry(const QString& id, const QByteArray& body) {
        QFile f(entryPathOf(id));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("[Desktop Entry]\nType=Application\n" + body);
    }

    bool waitForEvent(const QString& kind, int timeoutMs = 10000) {
        return XtermHarness::waitUntil([&] { return recorder->last(kind, bundleID).has_value(); }, timeoutMs);
    }

    // Starts the application's xterm directly (not through the workspace), or, with
    // `otherClass`, an xterm of another application.
    qint32 startDirectly(const QString& title, const QString& otherClass = {}) {
        qint64 pid = 0;
        QProcess p;
        p.setProgram("xterm");
        p.setArguments({"-class", otherClass.isEmpty() ? wmClass : otherClass, "-T", title, "-geometry",
                        "40x8+350+350", "-e", "sleep", "3600"});
        p.setStandardErrorFile(QProcess::nullDevice());
        if (!p.startDetached(&pid))
            return 0;
        started << qint32(pid);
        return qint32(pid);
    }

    X11Connection* conn = nullptr;
    std::unique_ptr<LinuxPlatformWorkspace> ws;
    std::unique_ptr<Recorder> recorder;
    QString bundleID, wmClass, entryPath, nestedID, childID;
    QList<qint32> started;

private:
    QTemporaryDir m_system;
    QByteArray m_oldDirs;
};

} // namespace

TEST_F(WorkspaceFixture, LaunchesHidesUnhidesAndSeesTheApplicationQuit) {
    const auto url = ws->urlForApplication(bundleID);
    ASSERT_TRUE(url);
    const OpenResult opened = QCoro::waitFor(ws->openApplication(*url, {}));
    ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
    const qint32 pid = opened.application->processIdentifier;
    started << pid;
    EXPECT_EQ(opened.application->bundleIdentifier, bundleID);

    // The window appears: a launch, for the process that was started.
    ASSERT_TRUE(waitForEvent("launch"));
    const auto launched = recorder->last("launch", bundleID);
    EXPECT_EQ(launched->processIdentifier, pid);
    EXPECT_EQ(launched->localizedName, "Zenspan Test Terminal");
    EXPECT_EQ(launched->bundleURL, *url);
    EXPECT_TRUE(launched->executablePath.endsWith("xterm"));
    EXPECT_EQ(launched->activationPolicy, ActivationPolicy::Regular);
    EXPECT_FALSE(launched->isHidden);
    auto app = ws->runningApplication(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, bundleID);
    EXPECT_TRUE(app->launchDate.isValid());
    const auto listed = ws->runningApplications();
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [&](const auto& a) { return a.bundleIdentifier == bundleID; }), 1);

    // Hiding iconifies its window; the state shows as soon as hide() returns. A tiling window
    // manager iconifies nothing: the application shows as it is, not hidden, and no hide is told.
    const bool tiles = XtermHarness::windowsTile();
    ASSERT_TRUE(ws->hide(pid));
    EXPECT_EQ(ws->runningApplication(pid)->isHidden, !tiles);
    if (!tiles) {
        ASSERT_TRUE(waitForEvent("hide"));
        EXPECT_TRUE(recorder->last("hide", bundleID)->isHidden);
    }

    ASSERT_TRUE(ws->unhide(pid));
    EXPECT_FALSE(ws->runningApplication(pid)->isHidden);
    if (!tiles) {
        ASSERT_TRUE(waitForEvent("unhide"));
    }

    // The process ends: its window goes, and so does the application.
    endProcess(pid);
    ASSERT_TRUE(waitForEvent("terminate"));
    const auto gone = recorder->last("terminate", bundleID);
    EXPECT_TRUE(gone->isTerminated);
    EXPECT_EQ(gone->processIdentifier, pid);
    EXPECT_FALSE(ws->runningApplication(pid));
    const QStringList kinds = recorder->kindsFor(bundleID);
    EXPECT_EQ(kinds.first(), "launch");
    EXPECT_EQ(kinds.count("launch"), 1);
    EXPECT_EQ(kinds.count("terminate"), 1);
    if (tiles)
        EXPECT_FALSE(kinds.contains("hide"));
    else
        EXPECT_LT(kinds.indexOf("hide"), kinds.indexOf("unhide"));
    EXPECT_EQ(kinds.last(), "terminate");

    EXPECT_FALSE(ws->hide(pid));
    EXPECT_FALSE(ws->unhide(pid));
}

TEST_F(WorkspaceFixture, WindowsOfSeveralProcessesAreOneApplicationUntilTheLastGoes) {
    const QString tag = QString::number(::getpid());
    const qint32 first = startDirectly("Zenspan first " + tag);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForEvent("launch"));
    EXPECT_EQ(recorder->last("launch", bundleID)->processIdentifier, first);

    const qint32 second = startDirectly("Zenspan second " + tag);
    ASSERT_GT(second, 0);
    // The second window joins the application: found under either process, listed once.
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        const auto viaSecond = ws->runningApplication(second);
        return viaSecond && viaSecond->bundleIdentifier == bundleID;
    }));
    EXPECT_EQ(ws->runningApplication(second)->processIdentifier, first);
    const auto listed = ws->runningApplications();
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [&](const auto& a) { return a.bundleIdentifier == bundleID; }), 1);

    // Hiding the application hides both windows (where the window manager iconifies: a tiling
    // one keeps both in their tiles).
    ASSERT_TRUE(ws->hide(second));
    const auto windows = conn->readWindows(conn->clientList(), X11Fields(X11Field::WmState) | X11ApplicationIdentity::kFields);
    int ours = 0;
    for (const auto& w : windows) {
        if (w.wmClass == wmClass) {
            ++ours;
            EXPECT_EQ(w.isIconic(), !XtermHarness::windowsTile());
        }
    }
    EXPECT_EQ(ours, 2);
    ASSERT_TRUE(ws->unhide(first));

    // The first process ends; the application lives on under the second.
    endProcess(first);
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        const auto app = ws->runningApplication(second);
        return app && app->processIdentifier == second;
    }));
    ws->refresh();
    EXPECT_FALSE(recorder->last("terminate", bundleID));

    endProcess(second);
    ASSERT_TRUE(waitForEvent("terminate"));
    EXPECT_EQ(recorder->kindsFor(bundleID).count("launch"), 1);
}

TEST_F(WorkspaceFixture, ActivatingBringsTheApplicationForward) {
    const qint32 pid = startDirectly("Zenspan activate " + QString::number(::getpid()));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForEvent("launch"));
    // Another application's new window takes the focus. Waited for until the workspace has told
    // of it: the list may show the change a moment before the notification goes out, and an
    // activation sent in that moment would find nothing to tell when the notification runs.
    const qint32 other = startDirectly("Zenspan other " + QString::number(::getpid()), "ZenspanOther");
    ASSERT_GT(other, 0);
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return recorder->activations(other) > 0; }));
    const auto front = ws->frontmostApplication();
    ASSERT_TRUE(front && front->processIdentifier == other);

    const qsizetype before = recorder->kindsFor(bundleID).count("activate");
    ASSERT_TRUE(ws->activate(pid));
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return recorder->kindsFor(bundleID).count("activate") > before; }));
    EXPECT_TRUE(recorder->last("activate", bundleID)->isActive);
    EXPECT_FALSE(ws->activate(0));
}

// Activation (without options) brings the application's frontmost window in front of the other
// applications' windows and focuses it; its other windows keep their places, also behind another
// application's window. Activating again while it is in front only focuses it.
TEST_F(WorkspaceFixture, ActivatingBringsOnlyTheFrontWindowForward) {
    const QString tag = QString::number(::getpid());
    const QString front = "Zenspan order front " + tag, back = "Zenspan order back " + tag,
                  other = "Zenspan order other " + tag;
    ASSERT_GT(startDirectly(back), 0);
    ASSERT_GT(startDirectly(front), 0);
    ASSERT_GT(startDirectly(other, "ZenspanOrderOther" + tag), 0);
    auto windowOf = [&](const QString& title) -> xcb_window_t {
        for (const X11ClientWindow& w : conn->clients(true)->windows)
            if (w.title == title)
                return w.id;
        return XCB_WINDOW_NONE;
    };
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        return windowOf(front) && windowOf(back) && windowOf(other) && ws->runningApplications().size() > 0;
    }, 10000));
    const xcb_window_t f = windowOf(front), b = windowOf(back), o = windowOf(other);
    // The three windows front to back, as listed.
    auto order = [&] {
        QList<xcb_window_t> out;
        for (const X11ClientWindow& w : conn->clients(true)->windows)
            if (w.id == f || w.id == b || w.id == o)
                out << w.id;
        return out;
    };
    std::optional<qint32> pid;
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        for (const RunningApplication& app : ws->runningApplications())
            if (app.bundleIdentifier == bundleID)
                pid = app.processIdentifier;
        return pid.has_value();
    }, 10000));

    // Activation raises where the window manager stacks windows; a tiling one keeps them
    // side by side, in the order it mapped them, and only moves the focus: there the focus alone
    // is looked at, and the application's front window is the one of its two listed first.
    const bool tiles = XtermHarness::windowsTile();
    auto expectOrder = [&](const QList<xcb_window_t>& frontToBack) {
        if (!tiles) {
            EXPECT_EQ(order(), frontToBack);
        }
    };
    // Front to back: other, front, back.
    for (xcb_window_t w : {b, f, o})
        conn->requestRestack(w);
    if (!tiles) {
        ASSERT_EQ(order(), (QList<xcb_window_t>{o, f, b}));
    }
    xcb_window_t appFront = f;
    if (tiles) {
        const QList<xcb_window_t> listed = order();
        appFront = listed.indexOf(b) < listed.indexOf(f) ? b : f;
    }

    ASSERT_TRUE(ws->activate(*pid));
    expectOrder({f, o, b});
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return conn->activeWindow() == appFront; }));

    // The other window takes the focus without coming forward; activating again focuses the
    // front window and leaves the order.
    XtermHarness::run("xdotool", {"windowfocus", "--sync", QString::number(o)});
    XtermHarness::waitUntil([&] { return conn->activeWindow() == o; }, 2000);
    expectOrder({f, o, b});
    ASSERT_TRUE(ws->activate(*pid));
    expectOrder({f, o, b});
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return conn->activeWindow() == appFront; }));

    // Right after a raise, nothing listed in between: the raised window is the application's
    // frontmost one when it is the application's own ...
    conn->requestRestack(b);
    ASSERT_TRUE(ws->activate(*pid));
    expectOrder({b, f, o});
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return conn->activeWindow() == b; }));
    // ... and not when it is another application's. (Where windows tile, nothing put b in front:
    // the front one is as listed.)
    conn->requestRestack(o);
    ASSERT_TRUE(ws->activate(*pid));
    expectOrder({b, o, f});
    EXPECT_TRUE(XtermHarness::waitUntil([&] {
        const xcb_window_t active = conn->activeWindow();
        return active == b || (tiles && active == appFront);
    }));
}

TEST_F(WorkspaceFixture, AProgramStartedFromALaunchedTerminalIsItsOwnApplication) {
    const OpenResult opened = QCoro::waitFor(ws->openApplication(*ws->urlForApplication(nestedID), {}));
    ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
    const qint32 terminal = opened.application->processIdentifier;
    started << terminal;
    // The second xterm inherits the launch's GIO_LAUNCHED_DESKTOP_FILE from the launched
    // process, yet it is not the application that was launched. (Its window may show before the
    // terminal's; until then it passes for the launched application.)
    auto find = [&](const QString& id) -> std::optional<RunningApplication> {
        for (const auto& app : ws->runningApplications())
            if (app.bundleIdentifier == id)
                return app;
        return std::nullopt;
    };
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        const auto nested = find(nestedID);
        return nested && nested->processIdentifier == terminal && find(childID);
    }));
    const qint32 child = find(childID)->processIdentifier;
    EXPECT_NE(child, terminal);
    EXPECT_EQ(ProcFs().parentPid(child), terminal);
    EXPECT_EQ(ProcFs().environmentValue(child, "GIO_LAUNCHED_DESKTOP_FILE"), entryPathOf(nestedID).toUtf8());
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return recorder->last("launch", childID).has_value(); }));
}
