/*
 * Assembles what a test of ActivityRecorder needs: a store on disk, settings, a fake desktop and
 * session, and a clock that the test moves. SetUp opens the store and fills the desktop but
 * creates no recorder, so a test can arrange its state first and then call start. After that
 * front, setActive and advance drive the recorder, while records and usage read the results back
 * through the container's main context. The recorder works on the container, so TearDown drops it
 * first.
 */
#pragma once

#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakeSessionMonitor.h"
#include "model/ActivityRecord.h"
#include "model/AppState.h"
#include "model/AppUsage.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "statistics/ActivityRecorder.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace zenspan::testing {

// A recorder over a store in a temporary folder, the fake desktop and session, and the manual
// clock, on a calendar in UTC.
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        storePath = dir.filePath(QStringLiteral("store/default.store"));
        openStore();
        // AppState is built from *defaults, so the defaults must exist before it.
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([] { return true; }, *defaults);
        desktop.setCurrentProcessIdentifier(1);
        desktop.addRunning(1, QStringLiteral("zenspan"), QStringLiteral("Zenspan"));
        desktop.addRunning(10, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        // The Browser has a bundle identifier but a null name, which gives tests an application
        // without a display name.
        desktop.addRunning(20, QStringLiteral("org.example.Browser"), QString());
    }

    void TearDown() override {
        recorder.reset();
        container.reset();
    }

    // Works again in mid-test to reopen the same file. A failed ASSERT returns only from this
    // helper, not from the test, and leaves container as it was.
    void openStore() {
        auto opened = ModelContainer::open(storePath);
        ASSERT_TRUE(opened.ok());
        container = std::move(opened.value());
    }

    ModelContext& context() { return *container->mainContext(); }

    // Process 1 of the desktop carries the bundle identifier given here as the recorder's own. A
    // second call builds the new recorder before the old one is destroyed; reset recorder first
    // where the two must not overlap.
    void start() {
        ActivityRecorder::Sources sources;
        sources.workspace = &desktop;
        sources.session = &session;
        sources.ownBundleID = QStringLiteral("zenspan");
        sources.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
        recorder = std::make_unique<ActivityRecorder>(*appState, *container, sources, clock);
    }

    void advance(int seconds) { clock.advance(std::chrono::seconds(seconds)); }

    // Makes the application in front and tells the recorder, as the desktop would.
    void front(qint32 pid) {
        // The frontmost process is set before the activation is sent, so a recorder that asks the
        // desktop while handling it finds the new one.
        desktop.setFrontmost(pid);
        desktop.simulateActivate(pid);
    }

    void setActive(std::optional<QUuid> id) {
        appState->setActiveWorkspaceID(id);
        QCoreApplication::processEvents();   // the recorder follows from the event loop
    }

    // A failed fetch marks the test as failed and yields an empty list. ASSERT cannot be used here
    // because the function returns a value.
    QList<ActivityRecord*> records() {
        auto r = context().fetch<ActivityRecord>();
        EXPECT_TRUE(r.ok());
        return r.ok() ? r.value() : QList<ActivityRecord*>();
    }

    // Seconds of every kept record, in store order.
    QList<qint64> recordLengths() {
        QList<qint64> lengths;
        for (ActivityRecord* r : records())
            lengths.append(r->start().secsTo(r->end()));
        return lengths;
    }

    QList<AppUsage*> usage() {
        auto r = context().fetch<AppUsage>();
        EXPECT_TRUE(r.ok());
        return r.ok() ? r.value() : QList<AppUsage*>();
    }

    // Adds up every stored entry of the application, whatever its day, and gives 0 when there is
    // none.
    double secondsOf(const QString& bundleID) {
        double sum = 0;
        for (AppUsage* u : usage())
            if (u->bundleID() == bundleID)
                sum += u->seconds();
        return sum;
    }

    // Runs SQL on the file through its own connection, past the model classes. SQLite allocates
    // the error message, so it is released with sqlite3_free, which accepts null.
    static void execRaw(const QString& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // Declared first and so destroyed last: the folder is removed after the members that keep
    // files in it.
    QTemporaryDir dir;
    QString storePath;
    // A Monday, the first day of the week in the calendar that start hands over.
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
    FakePlatformWorkspace desktop;
    FakeSessionMonitor session;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ActivityRecorder> recorder;
    const QUuid workspaceA = QUuid::createUuid();
    const QUuid workspaceB = QUuid::createUuid();
};

} // namespace zenspan::testing
