// Reopening saved documents.

#include "restore/RestoreFakes.h"

#include <QFile>
#include <QTemporaryDir>

namespace zenspan::pipelinetest {
namespace {

// Checks how saved windows that name a document get it opened again in applications that already
// run. Each test builds saved layouts and a map of the windows now live, hands both to
// `openDocuments` through `open`, and reads the result from the returned record, the logged
// requests, the progress steps and the fake clock. Real files in a temporary folder stand behind
// the URLs, because a document whose file is gone is recorded instead of opened. The last test
// also puts texts straight to `documentURL`, which decides what may be handed on.
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kViewer = QStringLiteral("org.example.Viewer");

class RestoreCoordinatorDocumentsTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // usable folder.
        ASSERT_TRUE(dir.isValid());
    }
    // The file URL text of a new file in the temporary folder.
    QString file(const QString& name) {
        // Opening for writing creates an empty file that stays on disk after `f` closes at the end
        // of the scope; without it the document would count as missing.
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(dir.filePath(name)).toString();
    }
    WindowLayout document(const QString& bundleID, const QString& title, const QString& doc) {
        WindowLayout w = saved(bundleID, bundleID.section(QLatin1Char('.'), -1), title);
        w.document = doc;
        return w;
    }
    ReopenRecord open(RestoreCoordinator& c, const QList<WindowLayout>& windows, LiveByApp& live, const RunningApps& running) {
        return runToCompletion(c.openDocuments(windows, live, running), clock).value_or(ReopenRecord());
    }
    // Makes `pid` show a window for each document it is handed, after `delay`.
    void showsDocuments(qint32 pid, Duration delay) {
        // The handler ignores which application was asked: the windows appear under `pid` whatever
        // the request names.
        launch->onOpen = [this, pid, delay](const QList<QUrl>& items, const QString&) {
            for (const QUrl& url : items) {
                FakeWindow w = FakeWindow::make(QString(), url.fileName(), {0, 0, 400, 300});
                w.document = url.toString();
                showWindowLater(&clock, &ax, pid, w, delay);
            }
        };
    }

    QTemporaryDir dir;
};

TEST_F(RestoreCoordinatorDocumentsTest, DocumentsOfOneApplicationGoInOneRequestAndAreWaitedFor) {
    const RunningApp editor = running(10, kEditor, QStringLiteral("Editor"));
    showsDocuments(10, 300ms);
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    auto c = coordinator();
    LiveByApp live{{kEditor, {}}};
    // Both windows belong to the editor, so one request carries both URLs in the order of the
    // saved windows, and the progress step counts two documents, not one application.
    const ReopenRecord record = open(*c, {document(kEditor, QStringLiteral("a"), a), document(kEditor, QStringLiteral("b"), b)},
                                     live, {{kEditor, editor}});

    EXPECT_EQ(steps, QList<RestoreStep>{RestoreStep::reopening(2)});
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList{QStringLiteral("open org.example.Editor ") + a + u' ' + b});
    EXPECT_EQ(record.reopened, (QSet<int>{0, 1}));
    EXPECT_TRUE(record.missingDocuments.isEmpty());
    EXPECT_TRUE(record.assigned.isEmpty());
    EXPECT_TRUE(record.fallback.isEmpty());
    // The caller's map is updated in place: it went in with no editor window and comes back with
    // the two that showed.
    EXPECT_EQ(live.value(kEditor).size(), 2);
    // The windows show at 300 ms but are looked for every 250 ms, so the look at 250 ms finds none
    // and the one at 500 ms ends the wait.
    EXPECT_EQ(elapsed(), 500ms);
}

TEST_F(RestoreCoordinatorDocumentsTest, ApplicationThatNeverShowsItsDocumentsIsWatchedFortyPauses) {
    const RunningApp editor = running(10, kEditor, QStringLiteral("Editor"));
    const RunningApp viewer = running(11, kViewer, QStringLiteral("Viewer"));
    auto c = coordinator();
    LiveByApp live;
    // The viewer is listed first but asked last, so the order of requests cannot come from the
    // saved windows. No handler shows a window here, so the wait runs to its limit.
    const ReopenRecord record = open(*c, {document(kViewer, QStringLiteral("v"), file(QStringLiteral("v.png"))),
                                          document(kEditor, QStringLiteral("e"), file(QStringLiteral("e.txt")))},
                                     live, {{kEditor, editor}, {kViewer, viewer}});
    // Applications are asked in identifier order.
    const QStringList opens = calls({QStringLiteral("open ")});
    ASSERT_EQ(opens.size(), 2);
    EXPECT_TRUE(opens[0].startsWith(QStringLiteral("open org.example.Editor ")));
    // Being asked for is enough to count as reopened, even though no window ever showed.
    EXPECT_EQ(record.reopened, (QSet<int>{0, 1}));
    // Forty pauses with a look before the first and after each make 41. At 250 ms a pause that is
    // 10 s for both applications together; waiting for one after the other would take 20 s.
    EXPECT_EQ(looksAt(10), 41);
    EXPECT_EQ(elapsed(), 10s);
}

TEST_F(RestoreCoordinatorDocumentsTest, MissingFilesAreRecordedAndDocumentsAlreadyShownAreLeftAlone) {
    const RunningApp editor = running(10, kEditor, QStringLiteral("Editor"));
    const QString shown = file(QStringLiteral("shown.txt"));
    FakeWindow shownWindow = FakeWindow::make(QStringLiteral("e1"), QStringLiteral("shown.txt"), {0, 0, 400, 300});
    shownWindow.document = shown;
    ax.addWindow(10, shownWindow);
    const QString gone = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))).toString();
    // Position 0 is already shown, 1 has lost its file, 2 has saved content and 3 belongs to an
    // application that does not run. The last two name the same lost file, so a missing set of
    // just {1} shows that they are passed over before their file matters.
    QList<WindowLayout> windows{document(kEditor, QStringLiteral("shown.txt"), shown),
                                document(kEditor, QStringLiteral("gone.txt"), gone),
                                document(kEditor, QStringLiteral("project"), gone),
                                document(QStringLiteral("org.example.NotRunning"), QStringLiteral("x"), gone)};
    // A saved window with content is the content step's, document or not.
    windows[2].state = WindowState(ProjectWindowState{dir.path()});
    auto c = coordinator();
    LiveByApp live{{kEditor, c->windowsOf(editor)}};
    const ReopenRecord record = open(*c, windows, live, {{kEditor, editor}});

    EXPECT_EQ(record.missingDocuments, QSet<int>{1});
    EXPECT_TRUE(record.reopened.isEmpty());
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList());
    // With nothing requested there is nothing to wait for, so not even one pause is taken.
    EXPECT_EQ(elapsed(), 0s);
}

// Saved documents come from the store or from sync: only absolute URLs are handed on, and a
// file URL only with an absolute path, so no text can ever be read as an option.
TEST_F(RestoreCoordinatorDocumentsTest, OnlyAbsoluteDocumentURLsAreHandedOn) {
    const struct {
        const char* document;
        bool accepted;
    } cases[] = {
        {"-rf", false},
        {"--help", false},
        {"file:-rf", false},
        {"file:relative/x.txt", false},
        {"relative/x.txt", false},
        {"", false},
        {"not a url %zz", false},
        {"file:///srv/-rf", true},
        {"file:///srv/a%20b.txt", true},
        {"https://example.com/-x", true},
    };
    for (const auto& c : cases) {
        const auto url = RestoreCoordinator::documentURL(QString::fromUtf8(c.document));
        EXPECT_EQ(url.has_value(), c.accepted) << c.document;
        // The https address is accepted too but has no local path, so the leading slash is checked
        // for file URLs only.
        if (url && url->isLocalFile())
            EXPECT_TRUE(url->toLocalFile().startsWith(QLatin1Char('/'))) << c.document;
    }

    const RunningApp editor = running(10, kEditor, QStringLiteral("Editor"));
    auto c = coordinator();
    LiveByApp live{{kEditor, {}}};
    const ReopenRecord record = open(*c, {document(kEditor, QStringLiteral("1"), QStringLiteral("-rf")),
                                          document(kEditor, QStringLiteral("2"), QStringLiteral("file:-rf")),
                                          document(kEditor, QStringLiteral("3"), QStringLiteral("--help"))},
                                     live, {{kEditor, editor}});
    // A refused text leaves no trace in the record: it counts neither as reopened nor as a missing
    // file.
    EXPECT_EQ(record, ReopenRecord());
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList());
}

} // namespace
} // namespace zenspan::pipelinetest
