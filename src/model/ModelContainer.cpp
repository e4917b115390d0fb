/*
 * Opens the SQLite store, creates its tables when the file is empty, and owns the connection, the
 * checkpointer and the main context. open() first inspects an existing file through a read-only
 * connection, then opens it for writing, inspects it again and only then sets the journal mode.
 * Inside this code problems travel as thrown Refusal or SqliteError values, which open() turns
 * into a StoreError with a message for the user. openAndLoad() adds a first fetch, so unreadable
 * workspaces count as a failed opening. The parts depend on one another, so the constructor and
 * destructor follow a fixed order.
 */
#include "model/ModelContainer.h"

#include "model/ModelContext.h"
#include "model/SqliteDatabase.h"
#include "model/StoreCheckpointer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace zenspan {

// createSchema() writes this value into the file and inspect() demands an exact match, so changing
// it makes open() refuse every store written before the change.
const QString ModelContainer::schemaVersion = QStringLiteral("1.0.0");

namespace {

// The seven models, in schema order. Dates are UTC milliseconds, UUIDs text, lists of text
// JSON arrays; a NULL in a REAL column stands for NaN. Pictures live in tables of their own,
// read only when asked for.
const char* const kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE workspace(
    pk INTEGER PRIMARY KEY,
    id TEXT, name TEXT, colorRaw TEXT, icon TEXT, sortIndex INTEGER,
    createdAt INTEGER, updatedAt INTEGER,
    hotkeyKeyCode INTEGER, hotkeyKeyLabel TEXT, hotkeyModifiers INTEGER,
    savedStateOptionsRaw TEXT,
    autoSaveEnabled INTEGER, addsLaunchedApps INTEGER,
    closeOtherWindows INTEGER, minimizeOtherWindows INTEGER,
    appVolumesData BLOB,
    keepOtherWindowsBundleIDs TEXT,
    closeOtherAppsWindows INTEGER, keepOtherAppsBundleIDs TEXT,
    keepVisibleBundleIDs TEXT, contentOffBundleIDs TEXT, disabledStateOptionsRaw TEXT);
CREATE TABLE window_entry(
    pk INTEGER PRIMARY KEY,
    workspace INTEGER REFERENCES workspace(pk) ON DELETE CASCADE,
    bundleID TEXT, appName TEXT, title TEXT, "order" INTEGER,
    document TEXT, stateData BLOB,
    tabGroup INTEGER, tabIndex INTEGER, tabSelected INTEGER,
    displayUUID TEXT, displayName TEXT, displayWidth REAL, displayHeight REAL,
    unitX REAL, unitY REAL, unitWidth REAL, unitHeight REAL,
    placedHere INTEGER, syncID TEXT);
CREATE INDEX window_entry_workspace ON window_entry(workspace);
CREATE TABLE window_thumbnail(
    entry INTEGER PRIMARY KEY REFERENCES window_entry(pk) ON DELETE CASCADE,
    data BLOB NOT NULL);
CREATE TABLE launch_profile(
    pk INTEGER PRIMARY KEY,
    workspace INTEGER REFERENCES workspace(pk) ON DELETE CASCADE,
    bundleID TEXT, appName TEXT, "order" INTEGER,
    folderPath TEXT, filePath TEXT, urls TEXT, terminalCommand TEXT);
CREATE INDEX launch_profile_workspace ON launch_profile(workspace);
CREATE TABLE snapshot(
    pk INTEGER PRIMARY KEY,
    workspace INTEGER REFERENCES workspace(pk) ON DELETE CASCADE,
    id TEXT, createdAt INTEGER, reasonRaw TEXT, title TEXT,
    windowsData BLOB);
CREATE INDEX snapshot_workspace ON snapshot(workspace);
CREATE TABLE snapshot_thumbnails(
    snapshot INTEGER PRIMARY KEY REFERENCES snapshot(pk) ON DELETE CASCADE,
    data BLOB NOT NULL);
CREATE TABLE automation_rule(
    pk INTEGER PRIMARY KEY,
    workspace INTEGER REFERENCES workspace(pk) ON DELETE CASCADE,
    id TEXT, isEnabled INTEGER, triggerData BLOB, actionRaw TEXT, shortcutName TEXT);
CREATE INDEX automation_rule_workspace ON automation_rule(workspace);
CREATE TABLE activity_record(
    pk INTEGER PRIMARY KEY,
    workspaceID TEXT, start INTEGER, "end" INTEGER, deviceID TEXT);
CREATE TABLE app_usage(
    pk INTEGER PRIMARY KEY,
    workspaceID TEXT, bundleID TEXT, appName TEXT, day INTEGER, seconds REAL, deviceID TEXT);
)sql";

// Expects a query that yields a single number, and gives 0 when there is no row.
qint64 countOf(SqliteDatabase& db, const char* sql)
{
    SqliteStatement& st = db.prepare(sql);
    qint64 n = 0;
    if (st.step()) {
        n = st.columnInt(0);
        // A statement left standing on a row keeps its read transaction open, which would get in
        // the way of the later switch of journal mode.
        st.reset();
    }
    return n;
}

// A reason to leave a file alone, told in plain words.
struct Refusal {
    StoreError error;
};

QString quoted(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path));
}

Refusal refusal(StoreError::Kind kind, const QString& description, const QString& detail = {})
{
    // The library's own wording goes into the detail and stays out of the description, the only
    // part storeOpenFailureMessage() shows.
    return Refusal{StoreError{description, kind, detail}};
}

// Shared by the two ways damage is found: an error code from the library and the lines reported by
// the quick check.
Refusal damaged(const QString& path, const QString& detail)
{
    return refusal(StoreError::Kind::damaged,
                   QStringLiteral("the file %1 is damaged. Zenspan has not changed it. Quit Zenspan, keep a "
                                  "copy of the file, and put back the file from a backup; or move it elsewhere "
                                  "to start with an empty store.")
                       .arg(quoted(path)),
                   detail);
}

// A new file at `folder` can be made and written.
bool folderIsWritable(const QString& folder)
{
    // Creating a real file also detects a read-only file system, which permission bits alone would
    // not show. QTemporaryFile fills in the X characters with a unique name and removes the file
    // when `probe` goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.zenspan-write-check-XXXXXX"));
    return probe.open();
}

// What a failure of the library means for the user.
Refusal plainFailure(const QString& path, const SqliteError& e)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Groups the result codes by what the user can do about them; codes not listed get the general
    // message at the end.
    switch (e.code()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damaged(path, e.description());
    case SQLITE_FULL:
        return refusal(StoreError::Kind::diskFull,
                       QStringLiteral("the disk that holds %1 is full. Make room on it, then start Zenspan again.")
                           .arg(quoted(path)),
                       e.description());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return refusal(StoreError::Kind::inUse,
                       QStringLiteral("the file %1 is in use by another program. Quit that program, then start "
                                      "Zenspan again.")
                           .arg(quoted(path)),
                       e.description());
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        // The same codes arise from a locked folder and from a locked file, so the folder is
        // probed to choose the message. The folder matters even when the file itself is writable,
        // because SQLite creates its journal files beside it.
        if (!folderIsWritable(folder))
            return refusal(StoreError::Kind::notWritable,
                           QStringLiteral("the folder %1 is not writable. Zenspan keeps its workspaces there.")
                               .arg(quoted(folder)),
                           e.description());
        return refusal(StoreError::Kind::notWritable,
                       QStringLiteral("the file %1 can't be opened for writing. Check that it is a file you may "
                                      "change.")
                           .arg(quoted(path)),
                       e.description());
    case SQLITE_IOERR:
        return refusal(StoreError::Kind::other,
                       QStringLiteral("the file %1 could not be read or written: the disk reported an error.")
                           .arg(quoted(path)),
                       e.description());
    default:
        return refusal(StoreError::Kind::other,
                       QStringLiteral("the file %1 could not be opened.").arg(quoted(path)), e.description());
    }
}

// Tells open() whether the tables still have to be created; every other finding leaves inspect()
// as an exception.
enum class Content { empty, ours };

// Tells what an existing file holds, without writing to it: nothing yet, or a store of this
// schema (that passes the quick integrity check when `checkIntegrity`). Throws Refusal for
// anything else.
Content inspect(SqliteDatabase& db, const QString& path, bool checkIntegrity)
{
    // A missing meta table has two meanings. With nothing at all in sqlite_master, which also
    // lists indexes and views, the file is new; with anything else in it, it is refused as
    // foreign.
    if (countOf(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'") == 0) {
        if (countOf(db, "SELECT count(*) FROM sqlite_master") == 0)
            return Content::empty;
        throw refusal(StoreError::Kind::foreign,
                      QStringLiteral("the file %1 is not a Zenspan store: it holds another program's database. "
                                     "Zenspan has not changed it. Move it elsewhere to start with an empty store.")
                          .arg(quoted(path)));
    }
    SqliteStatement& st = db.prepare("SELECT value FROM meta WHERE key=?1");
    st.bind(1, QStringLiteral("schemaVersion"));
    // Stays empty when the meta table has no version row, and the comparison below then refuses
    // the file.
    QString version;
    if (st.step()) {
        version = st.columnText(0);
        st.reset();
    }
    // The test is for equality, not order, so an older version is refused just like a newer one.
    // No conversion takes place.
    if (version != ModelContainer::schemaVersion) {
        throw refusal(StoreError::Kind::newerSchema,
                      QStringLiteral("the file %1 was written by another version of Zenspan (store version "
                                     "\"%2\"; this version reads \"%3\"). Zenspan has not changed it. Use the "
                                     "version that wrote it.")
                          .arg(quoted(path), version, ModelContainer::schemaVersion));
    }
    // The quick check reads through the whole database and so takes longer the larger the file is.
    // open() asks for it on the read-only pass and not on the second one.
    if (!checkIntegrity)
        return Content::ours;
    // Damage in any table shows here, before a fetch could take it for an empty store.
    SqliteStatement& check = db.prepare("PRAGMA quick_check");
    // A sound database yields the single line "ok". At most five other lines are kept for the
    // message, but the loop steps on to the end, so the statement finishes.
    QStringList problems;
    while (check.step()) {
        const QString line = check.columnText(0);
        if (line != QLatin1String("ok") && problems.size() < 5)
            problems.append(line);
    }
    if (!problems.isEmpty())
        throw damaged(path, problems.join(QLatin1Char('\n')));
    return Content::ours;
}

// Creates the tables in a new, empty file.
void createSchema(SqliteDatabase& db)
{
    // The transaction makes the tables and the version row appear together. If tables could remain
    // without that row, the next start would refuse the file. IMMEDIATE takes the write lock at
    // once, so a competing writer shows up here and not halfway through.
    db.exec("BEGIN IMMEDIATE");
    try {
        db.exec(kSchema);
        SqliteStatement& st = db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2)");
        st.bind(1, QStringLiteral("schemaVersion")).bind(2, ModelContainer::schemaVersion);
        st.run();
        db.exec("COMMIT");
    } catch (const SqliteError&) {
        // SQLite may already have rolled back by itself, for instance on a full disk, and ROLLBACK
        // then fails. That second error is dropped so that the rethrow below passes on the
        // original one.
        try {
            db.exec("ROLLBACK");
        } catch (const SqliteError&) {
        }
        throw;
    }
}

} // namespace

QString ModelContainer::defaultStorePath()
{
    // The generic location carries no application name, so the Zenspan folder is added by hand
    // below. The fallback covers a platform that reports no location.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Zenspan/default.store");
}

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Creates missing parent folders too, and succeeds when the folder already exists. The path is
    // then checked to be a directory before anything is opened in it.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        return StoreError{QStringLiteral("the folder %1 can't be made. Check that its parent folder is writable.")
                              .arg(quoted(folder)),
                          StoreError::Kind::notWritable, {}};
    }
    if (info.isDir()) {
        return StoreError{QStringLiteral("%1 is a folder, not a store file. Move it elsewhere to start with an "
                                         "empty store.")
                              .arg(quoted(path)),
                          StoreError::Kind::other, {}};
    }
    try {
        // An existing file is looked at read-only first: nothing is written to a file that is
        // not a sound store of ours (not even the switch to the WAL journal).
        if (info.exists() && (info.size() > 0 || QFileInfo::exists(path + QStringLiteral("-wal")))) {
            // This connection closes at the end of the block, before the writable one is opened. A
            // file of zero bytes with no log beside it has nothing to inspect and skips this pass.
            SqliteDatabase look(path, SqliteDatabase::Mode::readOnly);
            look.exec("PRAGMA busy_timeout=1000");
            inspect(look, path, true);
        }
        auto db = std::make_unique<SqliteDatabase>(path);
        // SQLite can fall back to a read-only connection when writing is not permitted, and
        // reports no error for it. Raising the error here gives the user the same message as a
        // refused opening, instead of a failure at the first save.
        if (db->isReadOnly())
            throw plainFailure(path, SqliteError(db->errorText(SQLITE_READONLY), SQLITE_READONLY));
        db->exec("PRAGMA busy_timeout=1000");
        // Its schema once more on this connection (the file may have been made meanwhile), then
        // the switch to the WAL journal.
        const Content content = inspect(*db, path, false);
        db->exec("PRAGMA foreign_keys=ON");
        db->exec("PRAGMA journal_mode=WAL");
        // A save that returned has reached the disk.
        db->exec("PRAGMA synchronous=FULL");
        // Relies on the inspection made on this same connection, so a file that another process
        // filled after the first look is not given its tables twice.
        if (content == Content::empty)
            createSchema(*db);
        return std::unique_ptr<ModelContainer>(new ModelContainer(path, std::move(db)));
    } catch (const Refusal& r) {
        // Covers the refusals from both inspections and the one raised for a read-only connection.
        return r.error;
    } catch (const SqliteError& e) {
        return plainFailure(path, e).error;
    }
}

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::openAndLoad(const QString& path)
{
    auto opened = open(path);
    if (!opened)
        return opened;
    // Passing the quick check does not prove that the rows can be read as workspaces. Only the
    // success of the fetch counts here; on failure the container is destroyed on return, which
    // closes the file.
    auto loaded = (*opened)->mainContext()->fetchWorkspaces();
    if (!loaded) {
        return StoreError{QStringLiteral("the workspaces in the file %1 can't be read. Zenspan has not changed "
                                         "the file. Quit Zenspan, keep a copy of the file, and put back the file "
                                         "from a backup.")
                              .arg(quoted(path)),
                          StoreError::Kind::damaged, loaded.error().description};
    }
    return opened;
}

ModelContainer::ModelContainer(QString path, std::unique_ptr<SqliteDatabase> db)
    : m_path(std::move(path)), m_db(std::move(db))
{
    // A checkpointer that cannot start does not make the opening fail. The warning is logged, the
    // pointer is cleared, and the context is given null in its place.
    try {
        m_checkpointer = std::make_unique<StoreCheckpointer>(m_path);
        StoreCheckpointer* checkpointer = m_checkpointer.get();
        // The callback holds a plain pointer to the checkpointer, so it must be removed before the
        // checkpointer is destroyed. It asks for a checkpoint once the log has reached kLogPages
        // pages; smaller commits pass without one.
        m_db->onCommit([checkpointer](int logPages) {
            if (logPages >= StoreCheckpointer::kLogPages)
                checkpointer->request();
        });
    } catch (const SqliteError& e) {
        qWarning().noquote() << "The store is written back to its file on the main thread:" << e.description();
        m_checkpointer.reset();
    }
    // Comes last because the context is handed both the connection and the checkpointer, which may
    // be null by now.
    m_context.reset(new ModelContext(*m_db, m_checkpointer.get()));
}

ModelContainer::~ModelContainer()
{
    // The context goes first, while the connection and the checkpointer it was given still exist.
    m_context.reset();
    // The main connection closes last, and copies what is left of the log into the file.
    m_db->onCommit({});
    // The commit callback has been cleared by now, so nothing can call into the checkpointer
    // through its plain pointer once it is gone.
    m_checkpointer.reset();
    m_db.reset();
}

StoreResult<std::unique_ptr<ModelContainer>> makeContainer()
{
    return ModelContainer::openAndLoad(ModelContainer::defaultStorePath());
}

QString storeOpenFailureMessage(const StoreError& error)
{
    // The descriptions built in this code continue this sentence after the colon, which is why
    // they begin in lower case.
    return QStringLiteral("Can't open the Zenspan store: ") + error.description;
}

} // namespace zenspan
