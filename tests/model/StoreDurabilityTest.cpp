// Saves that leave the wait for the disk to the store's own thread: what they stored survives a
// killed program at once, and is in the store file itself once flushed.
#include "StoreFixture.h"

#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sqlite3.h>

using namespace zenspan;
using zenspan::testing::queryInt;
using StoreDurability = zenspan::testing::StoreFixture;

namespace {

const QDateTime t0 = QDateTime(QDate(2026, 3, 4), QTime(10, 20), Qt::UTC);

// Adds `count` workspaces of `windows` windows each, saving after each one as asked.
void addAndSave(ModelContext& context, int count, int windows, ModelContext::Durability durability)
{
    for (int i = 0; i < count; ++i) {
        auto* w = new Workspace(QStringLiteral("W%1").arg(i), WorkspaceColor::teal, "star", i, t0);
        for (int n = 0; n < windows; ++n) {
            WindowEntry::Fields f;
            f.bundleID = QStringLiteral("org.example.app");
            f.title = QStringLiteral("Document %1 of %2 ").arg(n).arg(i).repeated(8);
            f.order = n;
            w->addWindow(new WindowEntry(f));
        }
        context.insert(w);
        ASSERT_TRUE(context.save(durability).ok());
    }
}

} // namespace

TEST_F(StoreDurability, AFlushPutsEverySaveIntoTheStoreFileItself)
{
    // Many saves, together far more pages than the log holds before it is copied back.
    addAndSave(context(), 60, 40, ModelContext::Durability::afterFlush);
    addAndSave(context(), 1, 1, ModelContext::Durability::onDisk);
    QFuture<bool> flushed = context().flushToDisk();
    flushed.waitForFinished();
    ASSERT_TRUE(flushed.result());

    // The file alone, without its log, holds them all.
    const QString copy = m_dir.filePath("copy.store");
    ASSERT_TRUE(QFile::copy(m_path, copy));
    EXPECT_EQ(queryInt(copy, "SELECT count(*) FROM workspace"), 61);
    EXPECT_EQ(queryInt(copy, "SELECT count(*) FROM window_entry"), 60 * 40 + 1);

    // And the store goes on saving and reading as before.
    addAndSave(context(), 1, 2, ModelContext::Durability::onDisk);
    reopen();
    EXPECT_EQ(all<Workspace>().size(), 62);
    EXPECT_EQ(all<WindowEntry>().size(), 60 * 40 + 3);
}

TEST_F(StoreDurability, SavesNotYetFlushedSurviveAKilledProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it finds the store's place in its
    // environment.
    const char* kPlace = "ZENSPAN_TEST_KILLED_STORE";
    if (qEnvironmentVariableIsEmpty(kPlace))
        qputenv(kPlace, m_dir.filePath("killed/default.store").toUtf8());
    const QString path = qEnvironmentVariable(kPlace);

    EXPECT_EXIT(
        {
            auto opened = ModelContainer::open(path);
            if (!opened.ok())
                std::_Exit(3);
            addAndSave(*opened.value()->mainContext(), 40, 30, ModelContext::Durability::afterFlush);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(kPlace);

    ASSERT_TRUE(QFile::exists(path + "-wal")) << "the child did not leave its log behind";
    auto reopened = ModelContainer::openAndLoad(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().description.toStdString();
    ModelContext& context = *reopened.value()->mainContext();
    EXPECT_EQ(context.fetch<Workspace>()->size(), 40);
    EXPECT_EQ(context.fetch<WindowEntry>()->size(), 40 * 30);
}
