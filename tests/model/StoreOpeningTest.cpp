// Opening a store file that is damaged, another program's, of another version or in a folder
// that cannot be written: refused with a message in plain words, and the file left byte for
// byte as it was.
#include "StoreFixture.h"

#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace zenspan;
using zenspan::testing::queryInt;

namespace {

// A fixed UTC instant, so the stored times don't depend on when or in which time zone the test
// runs.
const QDateTime t0 = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30), Qt::UTC);

// Gives an empty array when the file can't be opened, so a missing file and an empty one compare
// as equal.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs SQL through a plain SQLite connection, past the model's own code. SQLite creates a missing
// file but not a missing folder, so the folder has to exist before the call.
void execRaw(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // In a helper this assertion leaves only the helper, so the calling test goes on after a
    // failed open.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    // The message stays null on success; the fallback to an empty text keeps a null pointer out of
    // the stream.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A real store with enough workspaces and snapshots to fill several pages, closed cleanly.
void writeStore(const QString& path)
{
    auto opened = ModelContainer::open(path);
    ASSERT_TRUE(opened.ok());
    auto container = std::move(*opened);
    // 40 workspaces with 5 snapshots each give 200 snapshots. A title such as "Title 12 3 " has 11
    // characters and is repeated 8 times, so 88 characters each push the tables past a single
    // page.
    for (int i = 0; i < 40; ++i) {
        auto* w = new Workspace(QStringLiteral("Workspace %1").arg(i), WorkspaceColor::blue, "star", i, t0);
        for (int s = 0; s < 5; ++s) {
            WindowLayout l;
            l.bundleID = QStringLiteral("org.example.app");
            l.appName = QStringLiteral("App");
            l.title = QStringLiteral("Title %1 %2 ").arg(i).arg(s).repeated(8);
            w->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, {l}, t0.addSecs(s), std::nullopt));
        }
        // Only the workspace is inserted; its snapshots are saved along with it because they were
        // added to it.
        container->mainContext()->insert(w);
    }
    ASSERT_TRUE(container->mainContext()->save().ok());
    // The container goes first, which closes the store. No event loop runs here, so the deferred
    // deletions have to be delivered by hand afterwards.
    container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens a file that must be refused, and compares its bytes from before and after the attempt. The
// error's kind, the fixed start of the message and the given words are checked separately, so a
// failure tells which of them went wrong.
void expectRefused(const QString& path, StoreError::Kind kind, const char* words)
{
    const QByteArray before = contentOf(path);
    auto result = ModelContainer::open(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, kind);
    const QString message = storeOpenFailureMessage(result.error());
    EXPECT_TRUE(message.startsWith("Can't open the Zenspan store: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(words))) << message.toStdString();
    // The message has to name the file in the platform's own path style; a notWritable error is
    // exempt from this.
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path)) || kind == StoreError::Kind::notWritable)
        << message.toStdString();
    EXPECT_EQ(contentOf(path), before) << "the file was changed";
    // A rollback journal left beside the file would show that a write had been started on it.
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

} // namespace

// Overwrites the root page of one table at a time and expects the opening to notice it. Each table
// gets a folder and a store of its own, so the second round starts from a sound file.
TEST(StoreOpening, ADamagedPageGivesTheDamageMessageAndTheFileStaysAsItWas)
{
    QTemporaryDir dir;
    for (const char* table : {"workspace", "snapshot"}) {
        const QString path = dir.filePath(QStringLiteral("%1/default.store").arg(table));
        writeStore(path);
        // SQLite's schema table tells on which page the tree of a table begins; the damage is
        // aimed there, so it hits a page in use.
        const QString sql = QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(table);
        const qint64 root = queryInt(path, sql.toUtf8().constData());
        const qint64 pageSize = queryInt(path, "PRAGMA page_size");
        // Page 1 holds the file header and the schema. The root must lie after it, so that the
        // file is still recognised as a database; this also catches the -1 of a failed query.
        ASSERT_GT(root, 1);
        ASSERT_GT(queryInt(path, "PRAGMA page_count"), root);
        {
            // The inner block closes the file, so the garbage is written out before the store is
            // opened.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Pages are numbered from 1: with pages of 4096 bytes, root page 5 begins at byte 4 *
            // 4096 = 16384.
            ASSERT_TRUE(f.seek((root - 1) * pageSize));
            QByteArray garbage(pageSize, '\0');
            // The bytes run 7, 138, 13 and so on, the same in each run. The first one, 7, is not a
            // page type that SQLite uses for its trees, so the page can't pass for a valid one.
            for (qint64 i = 0; i < pageSize; ++i)
                garbage[i] = char((i * 131 + 7) & 0xff);
            f.write(garbage);
        }
        expectRefused(path, StoreError::Kind::damaged, "is damaged");
        // Refused again at the next start: nothing was repaired or written meanwhile.
        expectRefused(path, StoreError::Kind::damaged, "keep a copy of the file");
    }
}

TEST(StoreOpening, ForeignAndOtherVersionFilesAreRefusedUnchanged)
{
    QTemporaryDir dir;
    // Another program's database in the rollback journal: switching it to WAL would change
    // its header.
    const QString foreign = dir.filePath("foreign/default.store");
    // Needed because execRaw can create the file but not its folder.
    QDir().mkpath(dir.filePath("foreign"));
    execRaw(foreign, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('keep me')");
    expectRefused(foreign, StoreError::Kind::foreign, "another program's database");
    // Beyond the equal bytes, the other program's row can still be read.
    EXPECT_EQ(queryInt(foreign, "SELECT count(*) FROM notes"), 1);
    EXPECT_FALSE(QFile::exists(foreign + "-wal"));

    const QString newer = dir.filePath("newer/default.store");
    writeStore(newer);
    // Leaving WAL mode first copies the log back and removes it, so the changed version is in the
    // store file itself, which is the only file expectRefused compares.
    execRaw(newer, "PRAGMA journal_mode=DELETE; UPDATE meta SET value='2.0.0' WHERE key='schemaVersion'");
    // The quotation marks belong to the expected words: the message has to quote the version it
    // found.
    expectRefused(newer, StoreError::Kind::newerSchema, "\"2.0.0\"");

    const QString junk = dir.filePath("junk/default.store");
    QDir().mkpath(dir.filePath("junk"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A full 4096 bytes without SQLite's header: such a file counts as damaged, not as another
        // program's database.
        f.write(QByteArray(4096, 'x'));
    }
    expectRefused(junk, StoreError::Kind::damaged, "is damaged");
}

TEST(StoreOpening, AFolderThatCannotBeMadeIsNamed)
{
    QTemporaryDir dir;
    // A file where the store's folder should be.
    QFile blocker(dir.filePath("data"));
    // Opening for writing creates the file. With a plain file named "data" in the way, the folder
    // "data/Zenspan" can't be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto result = ModelContainer::open(dir.filePath("data/Zenspan/default.store"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, StoreError::Kind::notWritable);
    EXPECT_TRUE(result.error().description.contains("can't be made")) << result.error().description.toStdString();
}

// The counterpart of the refusals: what writeStore leaves behind opens when nobody has touched it,
// so the refusals above come from the changes made to the file.
TEST(StoreOpening, ASoundStoreOpensAgainWithItsData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store/default.store");
    writeStore(path);
    auto result = ModelContainer::open(path);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto workspaces = (*result)->mainContext()->fetchWorkspaces();
    ASSERT_TRUE(workspaces.ok());
    EXPECT_EQ(workspaces->size(), 40);
}

TEST(StoreOpening, HugeNamesAndTitlesAreCutWhenRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store/default.store");
    {
        // The block ends the container's life before the raw SQL runs, so the edits below meet a
        // closed store.
        auto opened = ModelContainer::open(path);
        ASSERT_TRUE(opened.ok());
        auto* w = new Workspace(QStringLiteral("Small"), WorkspaceColor::blue, "star", 0, t0);
        // One window and one snapshot are enough: the updates below have no WHERE and change each
        // row of their table.
        w->addWindow(new WindowEntry(WindowLayout{}, 0));
        WindowLayout l;
        l.bundleID = QStringLiteral("org.example.app");
        w->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, {l}, t0, QStringLiteral("t")));
        (*opened)->mainContext()->insert(w);
        ASSERT_TRUE((*opened)->mainContext()->save().ok());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // 5 MB of text where the names and titles are (a damaged store, or another computer), with
    // a surrogate pair across the name's bound.
    execRaw(path, "UPDATE workspace SET name = substr(hex(zeroblob(128)), 1, 255) || char(128512) || hex(zeroblob(2500000))");
    // hex() writes two digits for each byte, so 2500000 zero bytes become 5000000 characters.
    execRaw(path, "UPDATE window_entry SET title = hex(zeroblob(2500000)), appName = hex(zeroblob(2500000))");
    // The list of windows stays well-formed JSON with its required members, so it still decodes
    // and the cut can be seen. Its appName has 600 digits against a bound of 256, and the cast
    // stores the text as bytes.
    execRaw(path, "UPDATE snapshot SET title = hex(zeroblob(2500000)), windowsData = CAST("
                  "'[{\"bundleID\":\"a\",\"appName\":\"' || hex(zeroblob(300)) || '\",\"title\":\"' || "
                  "hex(zeroblob(2500000)) || '\",\"display\":{\"uuid\":\"u\",\"name\":\"n\",\"width\":1,"
                  "\"height\":1},\"frame\":{\"x\":0,\"y\":0,\"width\":1,\"height\":1}}]' AS BLOB)");

    auto opened = ModelContainer::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    auto workspaces = (*opened)->mainContext()->fetchWorkspaces();
    ASSERT_TRUE(workspaces.ok());
    ASSERT_EQ(workspaces->size(), 1);
    Workspace* w = workspaces->first();
    // The name starts with 255 digits, and the next character takes two UTF-16 units. Cutting at
    // 256 would keep only the first half of that character, so the cut falls back to 255.
    EXPECT_EQ(w->name().size(), 255) << "cut before the surrogate pair, not inside it";
    ASSERT_EQ(w->windows().size(), 1);
    EXPECT_EQ(w->windows().first()->title().size(), 1024);
    EXPECT_EQ(w->windows().first()->appName().size(), 256);
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots().first()->title()->size(), 1024);
    // The texts inside the stored JSON are held to the same bounds as those in the columns.
    const QList<WindowLayout> layouts = w->snapshots().first()->windows();
    ASSERT_EQ(layouts.size(), 1);
    EXPECT_EQ(layouts.first().title.size(), 1024);
    EXPECT_EQ(layouts.first().appName.size(), 256);
}

TEST(StoreOpening, WorkspacesThatCannotBeReadFailTheOpeningInsteadOfLookingEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store/default.store");
    writeStore(path);
    // Sound pages, but a table the loading reads is gone.
    execRaw(path, "DROP TABLE automation_rule");
    // openAndLoad reads the workspaces as part of opening, so the missing table turns up as a
    // failed opening and not as a store with no workspaces.
    auto result = ModelContainer::openAndLoad(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, StoreError::Kind::damaged);
    const QString message = storeOpenFailureMessage(result.error());
    EXPECT_TRUE(message.contains("the workspaces in the file")) << message.toStdString();
    EXPECT_TRUE(message.contains("can't be read")) << message.toStdString();

    // A sound store loads: its workspaces are there at once.
    const QString sound = dir.filePath("sound/default.store");
    // A folder of its own, because the first store keeps its missing table.
    writeStore(sound);
    auto loaded = ModelContainer::openAndLoad(sound);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ((*loaded)->mainContext()->fetchWorkspaces()->size(), 40);
}
