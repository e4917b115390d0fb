#pragma once

#include "model/StoreResult.h"

#include <QString>
#include <memory>

namespace zenspan {

class ModelContext;
class SqliteDatabase;
class StoreCheckpointer;

// The model store: one SQLite file holding the seven models (Workspace, WindowEntry,
// LaunchProfile, Snapshot, AutomationRule, ActivityRecord, AppUsage) under schema version
// "1.0.0", in WAL mode, with one main context. Made once at start-up and kept for the life of
// the process.
class ModelContainer {
public:
    static const QString schemaVersion;   // "1.0.0"

    // "$XDG_DATA_HOME/Zenspan/default.store".
    static QString defaultStorePath();

    // Opens (or creates) the store at `path`, making its folder when missing. Fails when the
    // file cannot be opened, is not a database, is a database of something else, or holds
    // another schema version.
    static StoreResult<std::unique_ptr<ModelContainer>> open(const QString& path);
    // open(), then loads the workspaces with their windows, profiles, rules and snapshot
    // headers, as the application does at start: a store whose workspaces cannot be read fails
    // here instead of looking empty.
    static StoreResult<std::unique_ptr<ModelContainer>> openAndLoad(const QString& path);

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    const QString& path() const { return m_path; }
    // The one context every component uses for fetches, inserts, deletes and saves.
    ModelContext* mainContext() const { return m_context.get(); }

private:
    ModelContainer(QString path, std::unique_ptr<SqliteDatabase> db);

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_db;
    // Copies the write-ahead log back into the file off the GUI thread; none when its own
    // connection could not be opened (the main connection then copies, as the library does).
    std::unique_ptr<StoreCheckpointer> m_checkpointer;
    std::unique_ptr<ModelContext> m_context;
};

// The store at its default place, opened and loaded (openAndLoad); the application ends with storeOpenFailureMessage() of
// the error when this fails.
StoreResult<std::unique_ptr<ModelContainer>> makeContainer();

// "Can't open the Zenspan store: " followed by the error's description.
QString storeOpenFailureMessage(const StoreError& error);

} // namespace zenspan
