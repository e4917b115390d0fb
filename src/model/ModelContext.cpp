/*
 * Keeps the model objects of the store in memory, one list per kind, and turns their changes into
 * SQL inside one transaction. A table's statements, its bindFields() and its read function share
 * one column order, so they change together. A fetch loads rows that are not held yet and then
 * answers from the lists, unsaved changes included. insert(), remove() and noteWrite() touch no
 * rows: they queue objects, and save() writes the queues. A failed save rolls back and leaves the
 * queues filled, so that the next save() tries the same work again.
 */
#include "model/ModelContext.h"
#include "model/StoredTextLimits.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/Snapshot.h"
#include "model/SqliteDatabase.h"
#include "model/StoreCheckpointer.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <string>

namespace zenspan {

namespace {

using Kind = PersistentModel::Kind;

// --- row mapping -----------------------------------------------------------------------------

// The statements of one table, built once from its column list. Children carry their
// workspace's row id in the column "workspace", first after "pk".
struct TableSql {
    std::string select;   // pk[, workspace], columns... ORDER BY pk
    std::string insert;   // [workspace,] columns...
    std::string update;   // SET [workspace,] columns... WHERE pk = last parameter
    std::string remove;
    // For a table with a "workspaceID" column: the select of one workspace's rows (?1).
    std::string selectOfWorkspace;
};

// Column i of the list becomes parameter i + 1 in both the insert and the update. For "snapshot"
// with a workspace and four columns, the insert takes workspace as ?1 and id to title as ?2 to ?5,
// and the update adds pk as ?6. In the select, pk is column 0, workspace column 1 and id column 2.
TableSql makeSql(const char* table, bool hasWorkspace, std::initializer_list<const char*> columns)
{
    std::vector<std::string> cols;
    if (hasWorkspace)
        cols.emplace_back("workspace");
    // Quoted because a column named "order" is an SQL keyword and would be a syntax error when
    // bare.
    for (const char* c : columns)
        cols.push_back(std::string("\"") + c + "\"");
    TableSql sql;
    sql.select = "SELECT pk";
    sql.insert = std::string("INSERT INTO ") + table + "(";
    sql.update = std::string("UPDATE ") + table + " SET ";
    std::string values;
    bool byWorkspaceID = false;
    for (size_t i = 0; i < cols.size(); ++i) {
        // Compared with its quotes, since the names in cols already carry them.
        byWorkspaceID = byWorkspaceID || cols[i] == "\"workspaceID\"";
        const std::string param = "?" + std::to_string(i + 1);
        sql.select += "," + cols[i];
        sql.insert += (i ? "," : "") + cols[i];
        values += (i ? "," : "") + param;
        sql.update += (i ? "," : "") + cols[i] + "=" + param;
    }
    // Has to come before sql.select gets its own FROM below: both selects start from the same
    // column list, and this one adds a WHERE to it.
    if (byWorkspaceID)
        sql.selectOfWorkspace = sql.select + " FROM " + table + " WHERE \"workspaceID\"=?1 ORDER BY pk";
    sql.select += std::string(" FROM ") + table + " ORDER BY pk";
    sql.insert += ") VALUES(" + values + ")";
    // The number after the last column, which is also what Binder::next() returns once all fields
    // are bound.
    sql.update += " WHERE pk=?" + std::to_string(cols.size() + 1);
    sql.remove = std::string("DELETE FROM ") + table + " WHERE pk=?1";
    return sql;
}

const TableSql& workspaceSql()
{
    // Built on the first call and kept, so the c_str() pointers handed to prepare() stay valid.
    // The 22 names stand in the order that bindFields() and readWorkspace() use; a new column goes
    // into all three at the same place.
    static const TableSql sql = makeSql(
        "workspace", false,
        {"id", "name", "colorRaw", "icon", "sortIndex", "createdAt", "updatedAt", "hotkeyKeyCode",
         "hotkeyKeyLabel", "hotkeyModifiers", "savedStateOptionsRaw", "autoSaveEnabled",
         "addsLaunchedApps", "closeOtherWindows", "minimizeOtherWindows", "appVolumesData",
         "keepOtherWindowsBundleIDs", "closeOtherAppsWindows", "keepOtherAppsBundleIDs",
         "keepVisibleBundleIDs", "contentOffBundleIDs", "disabledStateOptionsRaw"});
    return sql;
}

const TableSql& windowSql()
{
    // These 19 columns follow "workspace", so bundleID is parameter ?2 and the pk of the update is
    // ?21.
    static const TableSql sql = makeSql(
        "window_entry", true,
        {"bundleID", "appName", "title", "order", "document", "stateData", "tabGroup", "tabIndex",
         "tabSelected", "displayUUID", "displayName", "displayWidth", "displayHeight", "unitX",
         "unitY", "unitWidth", "unitHeight", "placedHere", "syncID"});
    return sql;
}

const TableSql& profileSql()
{
    static const TableSql sql = makeSql(
        "launch_profile", true,
        {"bundleID", "appName", "order", "folderPath", "filePath", "urls", "terminalCommand"});
    return sql;
}

// The header only: windowsData is read and written on its own.
const TableSql& snapshotSql()
{
    static const TableSql sql =
        makeSql("snapshot", true, {"id", "createdAt", "reasonRaw", "title"});
    return sql;
}

const TableSql& ruleSql()
{
    static const TableSql sql = makeSql(
        "automation_rule", true, {"id", "isEnabled", "triggerData", "actionRaw", "shortcutName"});
    return sql;
}

const TableSql& recordSql()
{
    // No "workspace" column here: the row names its workspace by UUID in "workspaceID", which also
    // makes makeSql() fill selectOfWorkspace. The same holds for app_usage.
    static const TableSql sql =
        makeSql("activity_record", false, {"workspaceID", "start", "end", "deviceID"});
    return sql;
}

const TableSql& usageSql()
{
    static const TableSql sql = makeSql(
        "app_usage", false, {"workspaceID", "bundleID", "appName", "day", "seconds", "deviceID"});
    return sql;
}

const TableSql& sqlFor(Kind kind)
{
    switch (kind) {
    case Kind::workspace: return workspaceSql();
    case Kind::windowEntry: return windowSql();
    case Kind::launchProfile: return profileSql();
    case Kind::snapshot: return snapshotSql();
    case Kind::automationRule: return ruleSql();
    case Kind::activityRecord: return recordSql();
    case Kind::appUsage: return usageSql();
    }
    return workspaceSql();
}

// Writes a compact JSON array, so an empty list is stored as "[]", the text that decodeList()
// returns early on.
QString encodeList(const QStringList& list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList decodeList(const QString& text)
{
    // Most lists are empty: the empty array as written above needs no parser.
    if (text.isEmpty() || text == QLatin1String("[]"))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QStringList list;
    // Text that is no JSON array gives an empty list, as array() is empty then, and elements that
    // are not strings are dropped: ["a",1,"b"] reads as a and b.
    for (const QJsonValue& v : doc.array()) {
        if (v.isString())
            list.append(v.toString());
    }
    return list;
}

// Binds consecutive parameters.
class Binder {
public:
    explicit Binder(SqliteStatement& st) : m_st(st) {}
    // Takes the field types that SqliteStatement::bind() accepts. A QStringList goes to the
    // overload below instead, because a plain function is preferred to a template that matches
    // equally well.
    template <typename T>
    Binder& operator<<(const T& v) {
        m_st.bind(m_i++, v);
        return *this;
    }
    Binder& operator<<(const QStringList& v) {
        m_st.bind(m_i++, encodeList(v));
        return *this;
    }
    // The owning workspace's row, or NULL.
    Binder& parent(qint64 row) {
        // Row id 0 stands for "no row" throughout this code. To fill ?1, parent() is called before
        // the first field is bound.
        if (row)
            m_st.bind(m_i++, row);
        else
            m_st.bindNull(m_i++);
        return *this;
    }
    int next() const { return m_i; }

private:
    SqliteStatement& m_st;
    // SQLite numbers parameters from 1, but result columns from 0.
    int m_i = 1;
};

// Reads consecutive columns.
class Reader {
public:
    // `first` skips the leading key columns: 1 after pk alone, 2 after pk and workspace. Each call
    // below moves on by one column, so the calls have to follow the order of the select, one per
    // statement.
    Reader(SqliteStatement& st, int first) : m_st(st), m_c(first) {}
    QString text() { return m_st.columnText(m_c++); }
    std::optional<QString> optText() { return m_st.optionalText(m_c++); }
    qint64 integer() { return m_st.columnInt(m_c++); }
    std::optional<qint64> optInteger() { return m_st.optionalInt(m_c++); }
    bool boolean() { return m_st.columnInt(m_c++) != 0; }
    // Keeps three states apart: NULL becomes nullopt, 0 false and any other number true.
    std::optional<bool> optBoolean() {
        auto v = m_st.optionalInt(m_c++);
        return v ? std::optional<bool>(*v != 0) : std::nullopt;
    }
    double real() { return m_st.columnDouble(m_c++); }
    QByteArray blob() { return m_st.columnBlob(m_c++); }
    std::optional<QByteArray> optBlob() { return m_st.optionalBlob(m_c++); }
    QUuid uuid() { return m_st.columnUuid(m_c++); }
    std::optional<QUuid> optUuid() { return m_st.optionalUuid(m_c++); }
    QDateTime date() { return m_st.columnDate(m_c++); }
    QStringList list() { return decodeList(m_st.columnText(m_c++)); }

private:
    SqliteStatement& m_st;
    int m_c;
};

// The order is that of the column list in workspaceSql(). Two neighbours of the same type that
// change places, such as createdAt and updatedAt, would still bind without an error and end up in
// each other's column.
void bindFields(Binder& b, const Workspace::Fields& f)
{
    b << f.id << f.name << f.colorRaw << f.icon << f.sortIndex << f.createdAt << f.updatedAt
      << f.hotkeyKeyCode << f.hotkeyKeyLabel << f.hotkeyModifiers << f.savedStateOptionsRaw
      << f.autoSaveEnabled << f.addsLaunchedApps << f.closeOtherWindows << f.minimizeOtherWindows
      << f.appVolumesData << f.keepOtherWindowsBundleIDs << f.closeOtherAppsWindows
      << f.keepOtherAppsBundleIDs << f.keepVisibleBundleIDs << f.contentOffBundleIDs
      << f.disabledStateOptionsRaw;
}

Workspace::Fields readWorkspace(Reader r)
{
    Workspace::Fields f;
    f.id = r.uuid();
    // The limit is applied while reading. Loading queues no write, so the text in the file stays
    // as it is until the object is saved for some other change.
    f.name = StoredTextLimits::boundedName(r.text());
    f.colorRaw = r.text();
    f.icon = r.text();
    f.sortIndex = r.integer();
    f.createdAt = r.date();
    f.updatedAt = r.date();
    f.hotkeyKeyCode = r.optInteger();
    f.hotkeyKeyLabel = r.optText();
    f.hotkeyModifiers = r.optInteger();
    f.savedStateOptionsRaw = r.list();
    f.autoSaveEnabled = r.boolean();
    f.addsLaunchedApps = r.boolean();
    f.closeOtherWindows = r.boolean();
    f.minimizeOtherWindows = r.boolean();
    f.appVolumesData = r.optBlob();
    f.keepOtherWindowsBundleIDs = r.list();
    f.closeOtherAppsWindows = r.boolean();
    f.keepOtherAppsBundleIDs = r.list();
    f.keepVisibleBundleIDs = r.list();
    f.contentOffBundleIDs = r.list();
    f.disabledStateOptionsRaw = r.list();
    return f;
}

// Starts at bundleID; the caller has already bound the workspace through Binder::parent().
void bindFields(Binder& b, const WindowEntry::Fields& f)
{
    b << f.bundleID << f.appName << f.title << f.order << f.document << f.stateData << f.tabGroup
      << f.tabIndex << f.tabSelected << f.displayUUID << f.displayName << f.displayWidth
      << f.displayHeight << f.unitX << f.unitY << f.unitWidth << f.unitHeight << f.placedHere
      << f.syncID;
}

WindowEntry::Fields readWindow(Reader r)
{
    WindowEntry::Fields f;
    f.bundleID = r.text();
    f.appName = StoredTextLimits::boundedName(r.text());
    f.title = StoredTextLimits::boundedTitle(r.text());
    f.order = r.integer();
    f.document = r.optText();
    f.stateData = r.optBlob();
    f.tabGroup = r.optInteger();
    f.tabIndex = r.optInteger();
    f.tabSelected = r.optBoolean();
    f.displayUUID = r.optText();
    f.displayName = r.text();
    f.displayWidth = r.real();
    f.displayHeight = r.real();
    f.unitX = r.real();
    f.unitY = r.real();
    f.unitWidth = r.real();
    f.unitHeight = r.real();
    f.placedHere = r.boolean();
    f.syncID = r.optUuid();
    return f;
}

void bindFields(Binder& b, const LaunchProfile::Fields& f)
{
    b << f.bundleID << f.appName << f.order << f.folderPath << f.filePath << f.urls
      << f.terminalCommand;
}

LaunchProfile::Fields readProfile(Reader r)
{
    LaunchProfile::Fields f;
    f.bundleID = r.text();
    f.appName = StoredTextLimits::boundedName(r.text());
    f.order = r.integer();
    f.folderPath = r.optText();
    f.filePath = r.optText();
    f.urls = r.list();
    f.terminalCommand = r.optText();
    return f;
}

void bindFields(Binder& b, const Snapshot::Fields& f)
{
    b << f.id << f.createdAt << f.reasonRaw << f.title;
}

Snapshot::Fields readSnapshot(Reader r)
{
    Snapshot::Fields f;
    f.id = r.uuid();
    f.createdAt = r.date();
    f.reasonRaw = r.text();
    // A missing title stays apart from an empty one, as the optional is passed on whole.
    f.title = StoredTextLimits::bounded(r.optText(), StoredTextLimits::maxTitleLength);
    return f;
}

void bindFields(Binder& b, const AutomationRule::Fields& f)
{
    b << f.id << f.isEnabled << f.triggerData << f.actionRaw << f.shortcutName;
}

AutomationRule::Fields readRule(Reader r)
{
    AutomationRule::Fields f;
    f.id = r.uuid();
    f.isEnabled = r.boolean();
    f.triggerData = r.blob();
    f.actionRaw = r.text();
    f.shortcutName = r.optText();
    return f;
}

void bindFields(Binder& b, const ActivityRecord::Fields& f)
{
    b << f.workspaceID << f.start << f.end << f.deviceID;
}

ActivityRecord::Fields readRecord(Reader r)
{
    ActivityRecord::Fields f;
    f.workspaceID = r.uuid();
    f.start = r.date();
    f.end = r.date();
    f.deviceID = r.optText();
    return f;
}

void bindFields(Binder& b, const AppUsage::Fields& f)
{
    b << f.workspaceID << f.bundleID << f.appName << f.day << f.seconds << f.deviceID;
}

AppUsage::Fields readUsage(Reader r)
{
    AppUsage::Fields f;
    f.workspaceID = r.uuid();
    f.bundleID = r.text();
    f.appName = r.text();
    f.day = r.date();
    f.seconds = r.real();
    f.deviceID = r.optText();
    return f;
}

// Gives fetch<T>() the kind of its class at compile time. The general template has no body, so
// using a class without a line below does not compile.
template <typename T> struct KindOf;
template <> struct KindOf<Workspace> { static constexpr Kind value = Kind::workspace; };
template <> struct KindOf<WindowEntry> { static constexpr Kind value = Kind::windowEntry; };
template <> struct KindOf<LaunchProfile> { static constexpr Kind value = Kind::launchProfile; };
template <> struct KindOf<Snapshot> { static constexpr Kind value = Kind::snapshot; };
template <> struct KindOf<AutomationRule> { static constexpr Kind value = Kind::automationRule; };
template <> struct KindOf<ActivityRecord> { static constexpr Kind value = Kind::activityRecord; };
template <> struct KindOf<AppUsage> { static constexpr Kind value = Kind::appUsage; };

// Large values: slot 0 of a window entry is its picture; slots 0 and 1 of a snapshot are its
// layouts and its pictures.
const char* selectLargeSql(Kind kind, int slot)
{
    // The slot is not looked at for a window entry, which has one large value.
    if (kind == Kind::windowEntry)
        return "SELECT data FROM window_thumbnail WHERE entry=?1";
    if (kind == Kind::snapshot && slot == 0)
        return "SELECT windowsData FROM snapshot WHERE pk=?1";
    return "SELECT data FROM snapshot_thumbnails WHERE snapshot=?1";
}

// True for the kinds that loadGraph() reads together. Apart from the workspace itself, the callers
// cast objects of these kinds to WorkspaceChild, so a kind that is no such child has to be
// excluded here.
bool isGraphKind(Kind kind)
{
    return kind != Kind::activityRecord && kind != Kind::appUsage;
}

// Children after their workspace when inserting.
constexpr Kind kInsertOrder[] = {Kind::workspace, Kind::windowEntry, Kind::launchProfile,
                                 Kind::snapshot, Kind::automationRule, Kind::activityRecord,
                                 Kind::appUsage};

} // namespace

// --- ModelContext ----------------------------------------------------------------------------

ModelContext::ModelContext(SqliteDatabase& db, StoreCheckpointer* checkpointer)
    : m_db(db), m_checkpointer(checkpointer)
{
}

// `model` has to be a WorkspaceChild, as the cast is not checked. The result is 0, stored as NULL,
// for a child without a workspace and also for one whose workspace has no row yet; save()
// therefore inserts workspaces first.
qint64 ModelContext::parentRow(PersistentModel* model)
{
    const Workspace* w = static_cast<WorkspaceChild*>(model)->workspace();
    return w ? w->m_rowId : 0;
}

// Objects not saved yet have row id 0 and are left out. Removed objects stay in the list until the
// next successful save and so count as held; otherwise a load before that save would bring their
// rows back as new objects.
QSet<qint64> ModelContext::heldRows(Kind kind)
{
    QSet<qint64> rows;
    for (const PersistentModel* m : objects(kind)) {
        if (m->m_rowId)
            rows.insert(m->m_rowId);
    }
    return rows;
}

// The context owns its objects and deletes them here. Nothing is saved on the way, so changes
// still queued are lost.
ModelContext::~ModelContext()
{
    // Children first, so that none reaches back into a workspace being destroyed.
    for (int k = kKinds - 1; k >= 0; --k) {
        for (PersistentModel* m : m_objects[k]) {
            m->m_context = nullptr;
            delete m;
        }
        m_objects[k].clear();
    }
}

// Takes ownership of an object just read from a row. It goes into none of the change queues, so
// loading leaves hasChanges() as it was, and clearing m_largeLoaded marks its large values as not
// read yet.
void ModelContext::adopt(PersistentModel* model, qint64 rowId)
{
    model->m_context = this;
    model->m_rowId = rowId;
    model->m_largeLoaded = 0;
    objects(model->kind()).push_back(model);
}

void ModelContext::loadGraph()
{
    // Maps a row id to its workspace, for linking the children below. Workspaces already held are
    // entered first, so that children read now link to those same objects.
    QHash<qint64, Workspace*> byRow;
    for (PersistentModel* m : objects(Kind::workspace)) {
        if (m->m_rowId)
            byRow.insert(m->m_rowId, static_cast<Workspace*>(m));
    }
    {
        SqliteStatement& st = m_db.prepare(workspaceSql().select.c_str());
        while (st.step()) {
            const qint64 pk = st.columnInt(0);
            // The held object wins over its row: reading it again would make a second object for
            // one row and pass over unsaved changes.
            if (byRow.contains(pk))
                continue;
            auto* w = new Workspace(readWorkspace(Reader(st, 1)));
            adopt(w, pk);
            byRow.insert(pk, w);
        }
    }

    // Runs after the workspace pass, since a child finds its workspace through byRow. `make` gets
    // a Reader placed behind pk and workspace and returns the new object.
    auto loadChildren = [&](Kind kind, auto make) {
        const QSet<qint64> held = heldRows(kind);
        SqliteStatement& st = m_db.prepare(sqlFor(kind).select.c_str());
        while (st.step()) {
            const qint64 pk = st.columnInt(0);
            if (held.contains(pk))
                continue;
            PersistentModel* child = make(Reader(st, 2));
            adopt(child, pk);
            // A child with NULL here, or with a row id that no workspace has, is still adopted,
            // but stays without a workspace.
            if (!st.isNull(1)) {
                if (Workspace* w = byRow.value(st.columnInt(1)))
                    w->linkLoadedChild(child);
            }
        }
    };
    loadChildren(Kind::windowEntry, [](Reader r) { return new WindowEntry(readWindow(r)); });
    loadChildren(Kind::launchProfile, [](Reader r) { return new LaunchProfile(readProfile(r)); });
    loadChildren(Kind::snapshot, [](Reader r) {
        // Starts with empty layouts and no pictures, because the header select does not fetch
        // them; loadLarge() reads each from its own statement.
        return new Snapshot(readSnapshot(r), QByteArray(), std::nullopt);
    });
    loadChildren(Kind::automationRule, [](Reader r) { return new AutomationRule(readRule(r)); });
}

// Meant for the two kinds outside the graph: whatever is not an activity record is read as app
// usage. With a workspaceID only the rows of that workspace are read, through a select that exists
// just for tables with such a column.
void ModelContext::loadRows(Kind kind, const QUuid* workspaceID)
{
    const QSet<qint64> held = heldRows(kind);
    const TableSql& sql = sqlFor(kind);
    SqliteStatement& st = m_db.prepare(workspaceID ? sql.selectOfWorkspace.c_str() : sql.select.c_str());
    if (workspaceID)
        st.bind(1, *workspaceID);
    while (st.step()) {
        const qint64 pk = st.columnInt(0);
        // Rows can be held already when fetchOfWorkspace() read a part of the table earlier.
        if (held.contains(pk))
            continue;
        if (kind == Kind::activityRecord)
            adopt(new ActivityRecord(readRecord(Reader(st, 1))), pk);
        else
            adopt(new AppUsage(readUsage(Reader(st, 1))), pk);
    }
}

// The flags are set after the reading is done. If it throws halfway, the kind counts as not
// loaded, and the next fetch reads again while skipping the rows adopted so far.
void ModelContext::ensureLoaded(Kind kind)
{
    if (m_loaded[int(kind)])
        return;
    if (isGraphKind(kind)) {
        loadGraph();
        // One pass of loadGraph() covers all five kinds, so a fetch of windows also spares a later
        // fetch of rules its read.
        for (Kind k : {Kind::workspace, Kind::windowEntry, Kind::launchProfile, Kind::snapshot,
                       Kind::automationRule})
            m_loaded[int(k)] = true;
    } else {
        loadRows(kind, nullptr);
        m_loaded[int(kind)] = true;
    }
}

// The pointers returned belong to the context, and a removed object is destroyed some time after
// the next successful save, so callers should not keep them across one without a QPointer. A read
// error comes back as a StoreError; an empty predicate matches all objects.
template <typename T>
StoreResult<QList<T*>> ModelContext::fetch(const std::function<bool(const T&)>& predicate)
{
    constexpr Kind kind = KindOf<T>::value;
    try {
        ensureLoaded(kind);
    } catch (const SqliteError& e) {
        return StoreError{e.description()};
    }
    return heldMatching<T>(predicate);
}

template <typename T>
QList<T*> ModelContext::heldMatching(const std::function<bool(const T&)>& predicate)
{
    constexpr Kind kind = KindOf<T>::value;
    QList<T*> result;
    for (PersistentModel* m : objects(kind)) {
        // Removed objects disappear from results at once, although their rows stay until save().
        // Inserted objects that are not saved yet are included.
        if (m->m_deleted)
            continue;
        T* t = static_cast<T*>(m);
        if (!predicate || predicate(*t))
            result.append(t);
    }
    return result;
}

// Leaves m_loaded unset, since just a part of the table was read: another call queries again, and
// a later fetch() still reads the remaining rows. The final filter is needed because the list can
// also hold rows of other workspaces.
template <typename T>
StoreResult<QList<T*>> ModelContext::fetchOfWorkspace(const QUuid& workspaceID)
{
    constexpr Kind kind = KindOf<T>::value;
    static_assert(kind == Kind::activityRecord || kind == Kind::appUsage);
    try {
        // Before the whole table is read, only this workspace's rows; rows already held (and
        // their unsaved changes) are kept, not read again.
        if (!m_loaded[int(kind)])
            loadRows(kind, &workspaceID);
    } catch (const SqliteError& e) {
        return StoreError{e.description()};
    }
    return heldMatching<T>([&workspaceID](const T& t) { return t.workspaceID() == workspaceID; });
}

// The template bodies are in this source file, so other files can link only to the instantiations
// named here. A new model class needs its own line.
template StoreResult<QList<ActivityRecord*>> ModelContext::fetchOfWorkspace(const QUuid&);
template StoreResult<QList<AppUsage*>> ModelContext::fetchOfWorkspace(const QUuid&);
template StoreResult<QList<Workspace*>> ModelContext::fetch(const std::function<bool(const Workspace&)>&);
template StoreResult<QList<WindowEntry*>> ModelContext::fetch(const std::function<bool(const WindowEntry&)>&);
template StoreResult<QList<LaunchProfile*>> ModelContext::fetch(const std::function<bool(const LaunchProfile&)>&);
template StoreResult<QList<Snapshot*>> ModelContext::fetch(const std::function<bool(const Snapshot&)>&);
template StoreResult<QList<AutomationRule*>> ModelContext::fetch(const std::function<bool(const AutomationRule&)>&);
template StoreResult<QList<ActivityRecord*>> ModelContext::fetch(const std::function<bool(const ActivityRecord&)>&);
template StoreResult<QList<AppUsage*>> ModelContext::fetch(const std::function<bool(const AppUsage&)>&);

StoreResult<QList<Workspace*>> ModelContext::fetchWorkspaces()
{
    return fetch<Workspace>();
}

// Null means either that no workspace has this id or that the store could not be read; the two
// look the same to the caller. If several match, the first one held is returned.
Workspace* ModelContext::workspace(const QUuid& id)
{
    auto all = fetch<Workspace>([&](const Workspace& w) { return w.id() == id; });
    if (!all.ok() || all->isEmpty())
        return nullptr;
    return all->first();
}

// --- changes ---------------------------------------------------------------------------------

void ModelContext::insert(PersistentModel* model)
{
    // The m_context test also ends the recursion below. Inserting a window inserts its workspace,
    // which walks its children and meets the same window again; by then the window has its context
    // and is passed over.
    if (!model || model->m_deleted || model->m_context)
        return;
    model->m_context = this;
    model->m_pendingInsert = true;
    // The context deletes its objects itself. A QObject parent left in place would delete the
    // object too when it is destroyed.
    model->setParent(nullptr);
    objects(model->kind()).push_back(model);
    m_inserted.push_back(model);

    if (model->kind() == Kind::workspace) {
        auto* w = static_cast<Workspace*>(model);
        for (auto* c : w->windows())
            insert(c);
        for (auto* c : w->launchProfiles())
            insert(c);
        for (auto* c : w->snapshots())
            insert(c);
        for (auto* c : w->rules())
            insert(c);
    } else if (isGraphKind(model->kind())) {
        // A child brings its workspace along, and through it the siblings, so that a row is not
        // written with NULL for a workspace that merely was not inserted.
        if (Workspace* w = static_cast<WorkspaceChild*>(model)->workspace())
            insert(w);
    }
}

// Marks the object and cuts its links; the row is deleted by save(), and the object lives on until
// then.
void ModelContext::remove(PersistentModel* model)
{
    if (!model || model->m_context != this || model->m_deleted)
        return;
    model->m_deleted = true;
    m_hasDeletions = true;
    // An object without a row needs no DELETE. If it was inserted and not saved yet, save() skips
    // its INSERT, and m_hasDeletions alone gets it cleared away.
    if (model->m_rowId)
        m_removed.push_back(model);

    if (model->kind() == Kind::workspace) {
        // Cascade: the children go with their workspace.
        auto* w = static_cast<Workspace*>(model);
        // The lists are emptied before any child is removed, so the workspace shows no removed
        // child when the notifications go out.
        const auto windows = std::exchange(w->m_windows, {});
        const auto profiles = std::exchange(w->m_launchProfiles, {});
        const auto snapshots = std::exchange(w->m_snapshots, {});
        const auto rules = std::exchange(w->m_rules, {});
        if (!rules.isEmpty())
            w->m_rulesVersion = AutomationRule::noteSnapshotInputsChanged();
        auto drop = [&](const auto& list, const char* property) {
            for (WorkspaceChild* c : list) {
                // With its workspace cleared, the child skips the detachChild() branch in the
                // nested remove(), and the workspace notifies once per list rather than once per
                // child.
                c->m_workspace = nullptr;
                remove(c);
            }
            if (!list.isEmpty())
                w->notify(property);
        };
        drop(windows, "windows");
        drop(profiles, "launchProfiles");
        drop(snapshots, "snapshots");
        drop(rules, "rules");
    } else if (isGraphKind(model->kind())) {
        auto* child = static_cast<WorkspaceChild*>(model);
        if (Workspace* w = child->workspace()) {
            child->m_workspace = nullptr;
            w->detachChild(child);
        }
    }
}

// An object waiting for its INSERT is not queued, because insertRow() writes its fields as they
// are at save time. m_queued keeps an object written many times from entering the list twice.
void ModelContext::noteWrite(PersistentModel* model)
{
    if (model->m_pendingInsert || model->m_queued)
        return;
    model->m_queued = true;
    m_written.push_back(model);
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_written.empty() || !m_removed.empty() || m_hasDeletions;
}

void ModelContext::loadLarge(PersistentModel* model, int slot)
{
    try {
        SqliteStatement& st = m_db.prepare(selectLargeSql(model->kind(), slot));
        st.bind(1, model->m_rowId);
        // Stays empty both when there is no row and when the column is NULL; the model is told the
        // same in either case.
        std::optional<QByteArray> value;
        if (st.step()) {
            value = st.optionalBlob(0);
            // The statement has not been stepped to its end. Without the reset it would keep its
            // read transaction open, and in WAL mode that holds back the copying of the log into
            // the file.
            st.reset();
        }
        model->loadLarge(slot, std::move(value));
        // Reached only after a read that worked, so a failed one leaves the slot marked as not
        // loaded.
        model->setLargeLoaded(slot);
    } catch (const SqliteError&) {
        // Unreadable now: reads as absent, and is tried again on the next read.
    }
}

// For a child, the row of its workspace has to exist already, as parentRow() takes the id from
// there.
void ModelContext::insertRow(PersistentModel* model)
{
    const TableSql& sql = sqlFor(model->kind());
    SqliteStatement& st = m_db.prepare(sql.insert.c_str());
    Binder b(st);
    switch (model->kind()) {
    case Kind::workspace: bindFields(b, static_cast<Workspace*>(model)->m_f); break;
    case Kind::windowEntry: bindFields(b.parent(parentRow(model)), static_cast<WindowEntry*>(model)->m_f); break;
    case Kind::launchProfile: bindFields(b.parent(parentRow(model)), static_cast<LaunchProfile*>(model)->m_f); break;
    case Kind::snapshot: bindFields(b.parent(parentRow(model)), static_cast<Snapshot*>(model)->m_f); break;
    case Kind::automationRule: bindFields(b.parent(parentRow(model)), static_cast<AutomationRule*>(model)->m_f); break;
    case Kind::activityRecord: bindFields(b, static_cast<ActivityRecord*>(model)->m_f); break;
    case Kind::appUsage: bindFields(b, static_cast<AppUsage*>(model)->m_f); break;
    }
    st.run();
    // Taken before the large values are written: they need the id as their key, and their own
    // INSERT can change the connection's last row id.
    model->m_rowId = m_db.lastInsertRowId();

    // Large values of a new row: the layouts always, pictures when there are some.
    if (model->kind() == Kind::windowEntry) {
        if (static_cast<WindowEntry*>(model)->m_thumbnailData)
            writeLarge(model, 0);
    } else if (model->kind() == Kind::snapshot) {
        // The INSERT above covers the header columns alone, so the layouts follow in an UPDATE of
        // the new row.
        writeLarge(model, 0);
        if (static_cast<Snapshot*>(model)->m_thumbnailsData)
            writeLarge(model, 1);
    }
}

// Writes all columns, whichever field changed, and the workspace with them, so a child moved to
// another workspace is covered as well.
void ModelContext::updateRow(PersistentModel* model)
{
    const TableSql& sql = sqlFor(model->kind());
    SqliteStatement& st = m_db.prepare(sql.update.c_str());
    Binder b(st);
    switch (model->kind()) {
    case Kind::workspace: bindFields(b, static_cast<Workspace*>(model)->m_f); break;
    case Kind::windowEntry: bindFields(b.parent(parentRow(model)), static_cast<WindowEntry*>(model)->m_f); break;
    case Kind::launchProfile: bindFields(b.parent(parentRow(model)), static_cast<LaunchProfile*>(model)->m_f); break;
    case Kind::snapshot: bindFields(b.parent(parentRow(model)), static_cast<Snapshot*>(model)->m_f); break;
    case Kind::automationRule: bindFields(b.parent(parentRow(model)), static_cast<AutomationRule*>(model)->m_f); break;
    case Kind::activityRecord: bindFields(b, static_cast<ActivityRecord*>(model)->m_f); break;
    case Kind::appUsage: bindFields(b, static_cast<AppUsage*>(model)->m_f); break;
    }
    // For a rule, parent() and five fields use ?1 to ?6, so next() is 7, the number makeSql() gave
    // to pk.
    st.bind(b.next(), model->m_rowId);
    st.run();
}

// Needs a row id, so it runs after insertRow() has set one. The layouts are a column of the
// snapshot row and are updated in place; pictures have tables of their own, where an absent value
// means that the row is deleted.
void ModelContext::writeLarge(PersistentModel* model, int slot)
{
    if (model->kind() == Kind::snapshot && slot == 0) {
        SqliteStatement& st = m_db.prepare("UPDATE snapshot SET windowsData=?1 WHERE pk=?2");
        st.bind(1, static_cast<Snapshot*>(model)->m_windowsData).bind(2, model->m_rowId);
        st.run();
        return;
    }
    const std::optional<QByteArray>& value =
        model->kind() == Kind::windowEntry ? static_cast<WindowEntry*>(model)->m_thumbnailData
                                           : static_cast<Snapshot*>(model)->m_thumbnailsData;
    const bool entry = model->kind() == Kind::windowEntry;
    if (value) {
        SqliteStatement& st = m_db.prepare(
            entry ? "INSERT OR REPLACE INTO window_thumbnail(entry, data) VALUES(?1, ?2)"
                  : "INSERT OR REPLACE INTO snapshot_thumbnails(snapshot, data) VALUES(?1, ?2)");
        st.bind(1, model->m_rowId).bind(2, *value);
        st.run();
    } else {
        SqliteStatement& st = m_db.prepare(entry ? "DELETE FROM window_thumbnail WHERE entry=?1"
                                                 : "DELETE FROM snapshot_thumbnails WHERE snapshot=?1");
        st.bind(1, model->m_rowId);
        st.run();
    }
}

// Uses the row id that the removed object keeps until the commit has succeeded.
void ModelContext::deleteRow(PersistentModel* model)
{
    // The store's foreign keys take a workspace's children and every row's pictures along.
    SqliteStatement& st = m_db.prepare(sqlFor(model->kind()).remove.c_str());
    st.bind(1, model->m_rowId);
    st.run();
}

QFuture<bool> ModelContext::flushToDisk()
{
    if (m_checkpointer)
        return m_checkpointer->flush();
    // Without the store's own thread every save waited for the disk.
    return QtFuture::makeReadyFuture(true);
}

// With nothing queued it returns success without opening a transaction or emitting didSave().
// Otherwise all queues are written in one transaction, and flags, queues and removed objects are
// settled only after the commit.
StoreResult<void> ModelContext::save(Durability durability)
{
    if (!hasChanges())
        return {};
    // Only a save whose flush can be waited for leaves the disk for later; the connection
    // waits for the disk again after it, whatever happens.
    struct Sync {
        // Stays null unless the setting was really lowered, so other saves run no extra statement.
        // The destructor covers the error return too, and it swallows an SqliteError because an
        // exception leaving a destructor ends the program.
        SqliteDatabase* db = nullptr;
        ~Sync() {
            if (db) {
                try {
                    db->exec("PRAGMA synchronous=FULL");
                } catch (const SqliteError&) {
                }
            }
        }
    } sync;
    // Objects given a row id in this transaction, kept so that a rollback can take the ids back.
    std::vector<PersistentModel*> assigned;
    try {
        if (durability == Durability::afterFlush && m_checkpointer) {
            // Set before BEGIN, because SQLite refuses to change this setting inside a
            // transaction. In WAL mode NORMAL lets a commit return without waiting for the log to
            // reach the disk.
            m_db.exec("PRAGMA synchronous=NORMAL");
            sync.db = &m_db;
        }
        // IMMEDIATE takes the write lock now, so a store locked by another writer fails here and
        // not after some rows are written.
        m_db.exec("BEGIN IMMEDIATE");
        // Goes through the queue once per kind, because its own order will not do: inserting a
        // window that belongs to a new workspace queues the window first and the workspace second.
        // Writing the workspace first gives parentRow() its id.
        for (Kind kind : kInsertOrder) {
            for (PersistentModel* m : m_inserted) {
                if (m->kind() == kind && !m->m_deleted) {
                    insertRow(m);
                    assigned.push_back(m);
                }
            }
        }
        for (PersistentModel* m : m_written) {
            // Objects to be deleted need no update, and objects still marked as inserted were
            // written in full above.
            if (m->m_deleted || m->m_pendingInsert || !m->m_rowId)
                continue;
            if (m->m_fieldsDirty)
                updateRow(m);
            for (int slot = 0; slot < 2; ++slot) {
                // One bit per slot: a value of 2 skips slot 0 (2 & 1 is 0) and writes slot 1 (2 &
                // 2 is 2).
                if (m->m_largeDirty & (1u << slot))
                    writeLarge(m, slot);
            }
        }
        // A workspace is queued ahead of the children removed with it. Its DELETE takes their rows
        // along, and their own DELETEs then match nothing, which SQL does not count as an error.
        for (PersistentModel* m : m_removed)
            deleteRow(m);
        m_db.exec("COMMIT");
    } catch (const SqliteError& e) {
        // ROLLBACK fails when no transaction is open, for example when BEGIN itself was refused.
        // That second error is dropped so that the caller gets the first one.
        try {
            m_db.exec("ROLLBACK");
        } catch (const SqliteError&) {
        }
        // The rows are gone after the rollback, and SQLite may give their ids to others. An object
        // keeping such an id would pass for a stored one in heldRows() and remove().
        for (PersistentModel* m : assigned)
            m->m_rowId = 0;
        return StoreError{e.description()};
    }

    // Cleared only now, after the commit: an error before this point leaves flags and queues as
    // they were for the next attempt.
    for (PersistentModel* m : m_inserted) {
        m->m_pendingInsert = false;
        m->m_fieldsDirty = false;
        m->m_largeDirty = 0;
        m->m_queued = false;
    }
    for (PersistentModel* m : m_written) {
        m->m_fieldsDirty = false;
        m->m_largeDirty = 0;
        m->m_queued = false;
    }
    // Emptied before the removed objects are handed over for deletion, so no queue keeps a pointer
    // to a destroyed object.
    m_inserted.clear();
    m_written.clear();
    m_removed.clear();

    if (m_hasDeletions) {
        // Deleted models leave the context now and are destroyed on the next turn of the
        // event loop, so holders of QPointers see null instead of freed memory.
        for (auto& list : m_objects) {
            std::erase_if(list, [](PersistentModel* m) {
                if (!m->m_deleted)
                    return false;
                // Once off the list and without a context, the object is left to deleteLater()
                // alone; the destructor of the context does not meet it again.
                m->m_context = nullptr;
                m->m_rowId = 0;
                m->deleteLater();
                return true;
            });
        }
        m_hasDeletions = false;
    }
    // Comes last, when the queues are empty, so a slot called directly can fetch, change and even
    // save() again from a settled state.
    emit didSave();
    return {};
}

} // namespace zenspan
