#include "model/ModelContainer.h"

#include "model/ModelContext.h"
#include "model/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zenspan {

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

qint64 countOf(SqliteDatabase& db, const char* sql)
{
    SqliteStatement& st = db.prepare(sql);
    qint64 n = 0;
    if (st.step()) {
        n = st.columnInt(0);
        st.reset();
    }
    return n;
}

// Creates the tables in a new file, or checks that an existing file is a store of this schema.
void prepareSchema(SqliteDatabase& db)
{
    if (countOf(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'") == 0) {
        if (countOf(db, "SELECT count(*) FROM sqlite_master") != 0)
            throw SqliteError(QStringLiteral("the file holds another kind of database (%1)")
                                  .arg(db.path()));
        db.exec("BEGIN IMMEDIATE");
        try {
            db.exec(kSchema);
            SqliteStatement& st = db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2)");
            st.bind(1, QStringLiteral("schemaVersion")).bind(2, ModelContainer::schemaVersion);
            st.run();
            db.exec("COMMIT");
        } catch (const SqliteError&) {
            try {
                db.exec("ROLLBACK");
            } catch (const SqliteError&) {
            }
            throw;
        }
        return;
    }
    SqliteStatement& st = db.prepare("SELECT value FROM meta WHERE key=?1");
    st.bind(1, QStringLiteral("schemaVersion"));
    QString version;
    if (st.step()) {
        version = st.columnText(0);
        st.reset();
    }
    if (version != ModelContainer::schemaVersion) {
        throw SqliteError(QStringLiteral("the store has schema version \"%1\", this version of "
                                         "Zenspan reads \"%2\" (%3)")
                              .arg(version, ModelContainer::schemaVersion, db.path()));
    }
}

} // namespace

QString ModelContainer::defaultStorePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Zenspan/default.store");
}

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        auto db = std::make_unique<SqliteDatabase>(path);
        db->exec("PRAGMA foreign_keys=ON");
        db->exec("PRAGMA busy_timeout=1000");
        // The first statement that reads the file: it fails for a file that is no database.
        db->exec("PRAGMA journal_mode=WAL");
        // A save that returned has reached the disk.
        db->exec("PRAGMA synchronous=FULL");
        prepareSchema(*db);
        return std::unique_ptr<ModelContainer>(new ModelContainer(path, std::move(db)));
    } catch (const SqliteError& e) {
        return StoreError{e.description()};
    }
}

ModelContainer::ModelContainer(QString path, std::unique_ptr<SqliteDatabase> db)
    : m_path(std::move(path)), m_db(std::move(db)), m_context(new ModelContext(*m_db))
{
}

ModelContainer::~ModelContainer()
{
    m_context.reset();
    m_db.reset();
}

StoreResult<std::unique_ptr<ModelContainer>> makeContainer()
{
    return ModelContainer::open(ModelContainer::defaultStorePath());
}

QString storeOpenFailureMessage(const StoreError& error)
{
    return QStringLiteral("Can't open the Zenspan store: ") + error.description;
}

} // namespace zenspan
