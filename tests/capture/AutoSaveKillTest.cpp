// kill -9 at random moments while Auto Save writes: a child process (this test binary, asked
// for the worker case) runs Auto Save passes over a real store file as fast as it can, each
// pass saving a new window title, and reports every pass that wrote; the parent kills it at a
// random moment, then checks the file: the integrity check passes and the newest title that a
// finished save reported is there. 20 rounds.
#include "CaptureFakes.h"

#include "workspace/AutoSaveService.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <cstdio>

using namespace zenspan;
using namespace zenspan::capturetest;
using namespace std::chrono_literals;

namespace {

const char* const kWorkerVariable = "ZENSPAN_AUTOSAVE_KILL_WORKER";
const QString kEditor = QStringLiteral("org.example.editor");
const QRectF kFrame(192, 120, 960, 600);

class AutoSaveKillWorker : public CaptureWorld {};

// The number in "Draft <n>", or -1.
int draftNumber(const QString& title) {
    static const QRegularExpression pattern(QStringLiteral("^Draft (\\d+)$"));
    const auto match = pattern.match(title);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString integrityCheck(const QString& path) {
    sqlite3* db = nullptr;
    // Read-write, as the next start would open it: the journal left by the kill is rolled forward.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("can't open");
    }
    sqlite3_stmt* st = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

} // namespace

// The worker: runs only when the parent test starts this binary for it.
TEST_F(AutoSaveKillWorker, Worker) {
    if (qEnvironmentVariableIsEmpty(kWorkerVariable))
        GTEST_SKIP() << "runs only as the child of AutoSaveKill.KillNineDuringAutoSaveLosesNothing";
    dir.setAutoRemove(false); // the parent reads the file and removes the folder
    appState->setAccessibilityTrusted(true);
    appState->setConnectedDisplays({leftDisplay(), rightDisplay()});
    launch->apps = {RunningApp{100, kEditor, QStringLiteral("Editor"), false}};
    windows->list = {window(kEditor, QStringLiteral("Draft 0"), kFrame, 100, 1, 11)};
    provider->handled = {kEditor};
    Workspace* workspace = storedWorkspace(QStringLiteral("Work"), {layout(kEditor, QStringLiteral("Draft 0"))});
    appState->setActiveWorkspaceID(workspace->id());
    int wrote = 0;
    controller->setPictureRefresh(
        [&wrote](QPointer<Workspace>, AppState&, QList<DisplayInfo>, ModelContext&) -> QCoro::Task<void> {
            ++wrote; // only a pass whose save returned refreshes the pictures
            co_return;
        });
    FakeAccessibility ax;
    FakePlatformWorkspace desktop;
    AutoSaveService service(*appState, *controller, *container, desktop, ax, clock);
    std::printf("store %s\n", qPrintable(container->path()));
    std::fflush(stdout);
    for (int n = 1; n < 1000000; ++n) {
        // A move is what makes a pass write; the title tells the passes apart.
        windows->list.first().title = QStringLiteral("Draft %1").arg(n);
        windows->list.first().frame = kFrame.translated(n % 2 ? 480 : 0, 0);
        const int before = wrote;
        service.appChanged(kEditor);
        clock.advance(AutoSaveService::settleDelay + 1s);
        if (wrote > before) {
            std::printf("saved %d\n", n);
            std::fflush(stdout);
        }
    }
}

TEST(AutoSaveKill, KillNineDuringAutoSaveLosesNothing) {
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkerVariable), QStringLiteral("1"));
        worker.setProcessEnvironment(env);
        worker.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=AutoSaveKillWorker.Worker")});
        ASSERT_TRUE(worker.waitForStarted(10000));

        QString storePath;
        int lastSaved = 0;
        QByteArray pending;
        auto readLines = [&] {
            pending += worker.readAllStandardOutput();
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(newline));
                pending.remove(0, newline + 1);
                if (line.startsWith(QLatin1String("store ")))
                    storePath = line.mid(6);
                else if (line.startsWith(QLatin1String("saved ")))
                    lastSaved = line.mid(6).toInt();
            }
        };
        // Let it save for a random while (at least one save), then kill it mid-work.
        QElapsedTimer started;
        started.start();
        while (lastSaved == 0 && started.elapsed() < 30000) {
            worker.waitForReadyRead(100);
            readLines();
        }
        ASSERT_GT(lastSaved, 0) << "the worker saved nothing";
        const int runFor = int(QRandomGenerator::global()->bounded(20, 400));
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < runFor) {
            worker.waitForReadyRead(5);
            readLines();
        }
        ::kill(pid_t(worker.processId()), SIGKILL);
        worker.waitForFinished(10000);
        readLines(); // every "saved" it printed before it died
        ASSERT_FALSE(storePath.isEmpty());

        {
            // Opened as the next start opens it: the journal the kill left is looked at
            // read-only first, then taken up.
            auto opened = ModelContainer::open(storePath);
            ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
            auto workspaces = (*opened)->mainContext()->fetchWorkspaces();
            ASSERT_TRUE(workspaces.ok());
            ASSERT_EQ(workspaces->size(), 1);
            Workspace* w = workspaces->first();
            ASSERT_EQ(w->windows().size(), 1);
            // A save may have finished after the last line was printed, never before.
            EXPECT_GE(draftNumber(w->windows().first()->title()), lastSaved);
            int newest = -1;
            for (Snapshot* s : w->snapshots())
                for (const WindowLayout& l : s->windows())
                    newest = std::max(newest, draftNumber(l.title));
            EXPECT_GE(newest, lastSaved);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(integrityCheck(storePath), QStringLiteral("ok"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir folder = QFileInfo(storePath).absoluteDir(); // <temporary folder>/store
        if (folder.cdUp())
            folder.removeRecursively();
    }
}
