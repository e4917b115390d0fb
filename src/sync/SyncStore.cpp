#include "sync/SyncStore.h"

#include "sync/SyncLedger.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Json.h"
#include "support/OffThread.h"

#include <QHash>
#include <QPointer>
#include <cmath>

namespace zenspan::SyncRecords {

namespace {

template <typename P>
void appendEncoded(QList<SyncRecord>& out, SyncRecord::Kind kind, const QString& name, const P& payload) {
    if (auto bytes = encode(payload))
        out.append(SyncRecord{kind, name, *bytes});
}

WorkspacePayload workspacePayload(const Workspace& w) {
    WorkspacePayload p;
    p.id = w.id();
    p.name = w.name();
    p.colorRaw = w.colorRaw();
    p.icon = w.icon();
    p.sortIndex = w.sortIndex();
    p.createdAt = w.createdAt();
    p.updatedAt = w.updatedAt();
    p.hotkeyKeyCode = w.hotkeyKeyCode();
    p.hotkeyKeyLabel = w.hotkeyKeyLabel();
    p.hotkeyModifiers = w.hotkeyModifiers();
    p.autoSaveEnabled = w.autoSaveEnabled();
    p.addsLaunchedApps = w.addsLaunchedApps();
    p.closeOtherWindows = w.closeOtherWindows();
    p.minimizeOtherWindows = w.minimizeOtherWindows();
    p.keepOtherWindowsBundleIDs = w.keepOtherWindowsBundleIDs();
    p.closeOtherAppsWindows = w.closeOtherAppsWindows();
    p.keepOtherAppsBundleIDs = w.keepOtherAppsBundleIDs();
    p.contentOffBundleIDs = w.contentOffBundleIDs();
    p.disabledStateOptionsRaw = w.disabledStateOptionsRaw();
    p.appVolumesData = w.appVolumesData();
    return p;
}

} // namespace

namespace {

// The records of one object, from the cache when it holds them.
template <typename Build>
void appendFor(QList<SyncRecord>& out, PersistentModel* object, RecordCache* cache, Build build) {
    if (cache)
        if (const QList<SyncRecord>* cached = cache->find(object)) {
            out.append(*cached);
            return;
        }
    QList<SyncRecord> records;
    build(records);
    if (cache)
        for (SyncRecord& record : records)
            record.payloadDigest = SyncLedger::payloadHash(record.payload);
    out.append(records);
    if (cache)
        cache->insert(object, std::move(records));
}

// A workspace's own records: the workspace, its applications and rules (not its windows).
void buildWorkspaceOwn(QList<SyncRecord>& out, Workspace& w, RecordCache* cache) {
    const QUuid wid = w.id();
    appendFor(out, &w, cache, [&](QList<SyncRecord>& records) {
        appendEncoded(records, SyncRecord::Kind::workspace, workspaceName(wid), workspacePayload(w));
    });
    for (LaunchProfile* profile : w.launchProfiles())
        appendFor(out, profile, cache, [&](QList<SyncRecord>& records) {
            AppPayload p{wid, profile->bundleID(), profile->appName(), profile->order(), profile->folderPath(),
                         profile->filePath(), profile->urls(), profile->terminalCommand()};
            appendEncoded(records, SyncRecord::Kind::app, appName(wid, profile->bundleID()), p);
        });
    for (AutomationRule* rule : w.rules())
        appendFor(out, rule, cache, [&](QList<SyncRecord>& records) {
            RulePayload p{wid, rule->id(), rule->isEnabled(), rule->triggerData(), rule->actionRaw(), rule->shortcutName()};
            appendEncoded(records, SyncRecord::Kind::rule, ruleName(rule->id()), p);
        });
}

// A window's content record and, when it is placed here, its placement.
void buildWindow(QList<SyncRecord>& out, const QUuid& wid, WindowEntry* entry, const QString& deviceID,
                 RecordCache* cache) {
    appendFor(out, entry, cache, [&](QList<SyncRecord>& records) {
        const QUuid syncID = entry->ensureSyncID();
        WindowPayload p{wid, syncID, entry->bundleID(), entry->appName(), entry->title(), entry->document(),
                        entry->stateData(), entry->tabGroup(), entry->tabIndex(), entry->tabSelected()};
        appendEncoded(records, SyncRecord::Kind::window, windowName(syncID), p);
        if (entry->placedHere()) {
            PlacementPayload placement{wid, syncID, deviceID, entry->displayUUID(), entry->displayName(),
                                       entry->displayWidth(), entry->displayHeight(), entry->frame(), entry->order()};
            appendEncoded(records, SyncRecord::Kind::placement, placementName(syncID, deviceID), placement);
        }
    });
}

void buildWorkspace(QList<SyncRecord>& out, Workspace& w, const QString& deviceID, RecordCache* cache) {
    buildWorkspaceOwn(out, w, cache);
    const QList<WindowEntry*> windows = w.windows();
    for (WindowEntry* entry : windows)
        buildWindow(out, w.id(), entry, deviceID, cache);
}

} // namespace

const QList<SyncRecord>* RecordCache::find(PersistentModel* object) const {
    auto it = m_entries.constFind(object);
    return it == m_entries.constEnd() ? nullptr : &it->records;
}

void RecordCache::insert(PersistentModel* object, QList<SyncRecord> records) {
    forget(object);
    Entry entry;
    entry.records = std::move(records);
    // Any write of the object (or, for a child, a move to another workspace) makes it stale.
    entry.changed = connect(object, &PersistentModel::changed, this, [this, object] { forget(object); });
    entry.destroyed = connect(object, &QObject::destroyed, this, [this, object] { forget(object); });
    m_entries.insert(object, std::move(entry));
}

void RecordCache::reserve(qsizetype objects) {
    if (objects > m_entries.capacity())
        m_entries.reserve(objects);
}

void RecordCache::forget(PersistentModel* object) {
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    disconnect(it->changed);
    disconnect(it->destroyed);
    m_entries.erase(it);
}

void RecordCache::clear() {
    for (const Entry& entry : std::as_const(m_entries)) {
        disconnect(entry.changed);
        disconnect(entry.destroyed);
    }
    m_entries.clear();
}

QList<SyncRecord> workspaceRecords(Workspace& w, const QString& deviceID) {
    QList<SyncRecord> out;
    buildWorkspace(out, w, deviceID, nullptr);
    return out;
}

namespace {

// One record per key, the same one on every build.
QList<SyncRecord> onePerKey(QList<SyncRecord> built) {
    QHash<SyncRecord::Key, qsizetype> first;
    first.reserve(built.size());
    QList<SyncRecord> out;
    out.reserve(built.size());
    for (SyncRecord& record : built) {
        auto it = first.constFind(record.key());
        if (it == first.constEnd()) {
            first.insert(record.key(), out.size());
            out.append(std::move(record));
        } else if (record.payload > out[*it].payload) {
            out[*it] = std::move(record);
        }
    }
    return out;
}

QCoro::Task<QList<SyncRecord>> build(ModelContext& store, QString deviceID, RecordCache* cache,
                                     std::optional<std::chrono::milliseconds> slice) {
    QPointer<ModelContext> context = &store;
    QPointer<RecordCache> kept = cache;
    TimeSlices slices(slice);
    // Held weakly: in slices, the user may delete (and the store then destroy) any of them.
    const QList<QPointer<Workspace>> workspaces = heldWeakly(context->fetchWorkspaces());
    const QList<QPointer<ActivityRecord>> activity = heldWeakly(context->fetch<ActivityRecord>());
    const QList<QPointer<AppUsage>> usage = heldWeakly(context->fetch<AppUsage>());
    auto alive = [&](PersistentModel* object) { return context && (!cache || kept) && object && !object->isDeleted(); };
    auto own = [&](const std::optional<QString>& device) { return !device || device->isEmpty() || *device == deviceID; };

    // Room for every record and cache entry up front (a few records per object), so that
    // neither grows in one long step between two slices.
    qsizetype objectCount = activity.size() + usage.size();
    qsizetype recordCount = objectCount;
    for (const QPointer<Workspace>& w : workspaces)
        if (w) {
            const qsizetype children = w->launchProfiles().size() + w->rules().size() + w->windows().size();
            objectCount += 1 + children;
            recordCount += 1 + children + w->windows().size(); // a window's placement
        }
    if (cache)
        cache->reserve(objectCount);
    QList<SyncRecord> built;
    built.reserve(recordCount);
    for (const QPointer<Workspace>& w : workspaces) {
        co_await slices.turn();
        if (!alive(w))
            continue;
        if (!slices.sliced()) {
            buildWorkspace(built, *w, deviceID, cache);
            continue;
        }
        // Window by window: a workspace of thousands of windows is no one long step.
        buildWorkspaceOwn(built, *w, cache);
        const QUuid wid = w->id();
        const QList<QPointer<WindowEntry>> windows = heldWeakly(w->windows());
        for (const QPointer<WindowEntry>& entry : windows) {
            co_await slices.turn();
            if (alive(w) && alive(entry))
                buildWindow(built, wid, entry, deviceID, cache);
        }
    }
    for (const QPointer<ActivityRecord>& row : activity) {
        co_await slices.turn();
        if (alive(row) && own(row->deviceID()))
            appendFor(built, row, cache, [&](QList<SyncRecord>& out) {
                appendEncoded(out, SyncRecord::Kind::activity, activityName(deviceID, row->workspaceID(), row->start()),
                              ActivityPayload{deviceID, row->workspaceID(), row->start(), row->end()});
            });
    }
    for (const QPointer<AppUsage>& row : usage) {
        co_await slices.turn();
        if (alive(row) && own(row->deviceID()))
            appendFor(built, row, cache, [&](QList<SyncRecord>& out) {
                appendEncoded(out, SyncRecord::Kind::appUsage,
                              appUsageName(deviceID, row->workspaceID(), row->bundleID(), row->day()),
                              AppUsagePayload{deviceID, row->workspaceID(), row->bundleID(), row->appName(),
                                              row->day(), row->seconds()});
            });
    }
    if (!slices.sliced())
        co_return onePerKey(std::move(built));
    // (g++ 12: no temporary lambda inside a co_await expression.)
    auto work = [built = std::move(built)]() { return onePerKey(built); };
    QList<SyncRecord> out = co_await onPoolThread<QList<SyncRecord>>(std::move(work));
    co_return out;
}

} // namespace

QList<SyncRecord> current(ModelContext& context, const QString& deviceID, RecordCache* cache) {
    // Without slices nothing suspends: the task has finished when it returns.
    return QCoro::waitFor(build(context, deviceID, cache, std::nullopt));
}

QCoro::Task<QList<SyncRecord>> currentInSlices(ModelContext& context, QString deviceID, RecordCache* cache,
                                               std::chrono::milliseconds slice) {
    return build(context, std::move(deviceID), cache, slice);
}

} // namespace zenspan::SyncRecords
