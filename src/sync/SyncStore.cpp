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
#include <variant>

namespace zenspan::SyncRecords {

namespace {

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

// A record read from the model but not encoded yet. Its values are copies (the texts shared,
// not copied), so it can be encoded on any thread.
using Payload = std::variant<WorkspacePayload, AppPayload, RulePayload, WindowPayload, PlacementPayload,
                             ActivityPayload, AppUsagePayload>;
struct Unencoded {
    SyncRecord::Kind kind;
    QString name;
    Payload payload;
};

// The records of one object in a build: from the cache, or read from the model and encoded
// later (a payload that does not encode gives no record).
struct Part {
    QPointer<PersistentModel> object; // set when its records are to go into the cache
    QList<SyncRecord> records;
    QList<Unencoded> unencoded;
};

void encodeInto(Part& part, bool digest) {
    for (const Unencoded& u : std::as_const(part.unencoded))
        if (auto bytes = std::visit([](const auto& payload) { return encode(payload); }, u.payload)) {
            SyncRecord record{u.kind, u.name, *bytes};
            if (digest)
                record.payloadDigest = SyncLedger::payloadHash(record.payload);
            part.records.append(std::move(record));
        }
    part.unencoded.clear();
}

// Collects the parts of a build, object by object. Read from the model on this thread; the
// encoding happens at once, or, when deferred, later on any thread.
class Parts {
public:
    Parts(RecordCache* cache, bool deferred) : m_cache(cache), m_deferred(deferred) {}

    template <typename Read>
    void add(PersistentModel* object, Read read) {
        Part part;
        if (m_cache)
            if (const QList<SyncRecord>* cached = m_cache->find(object)) {
                part.records = *cached;
                m_parts.append(std::move(part));
                return;
            }
        read(part.unencoded);
        if (m_cache) {
            part.object = object;
            m_cache->track(object); // a change from now on makes what is encoded stale
        }
        if (!m_deferred)
            finish(part);
        m_parts.append(std::move(part));
    }

    void finish(Part& part) const {
        encodeInto(part, m_cache != nullptr);
        if (m_cache && part.object)
            m_cache->fill(part.object, part.records);
    }

    QList<Part>& parts() { return m_parts; }

private:
    RecordCache* m_cache;
    bool m_deferred;
    QList<Part> m_parts;
};

QList<SyncRecord> joined(const QList<Part>& parts) {
    qsizetype count = 0;
    for (const Part& part : parts)
        count += part.records.size();
    QList<SyncRecord> out;
    out.reserve(count);
    for (const Part& part : parts)
        out.append(part.records);
    return out;
}

// A workspace's own records: the workspace, its applications and rules (not its windows).
void addWorkspaceOwn(Parts& parts, Workspace& w) {
    const QUuid wid = w.id();
    parts.add(&w, [&](QList<Unencoded>& out) {
        out.append({SyncRecord::Kind::workspace, workspaceName(wid), workspacePayload(w)});
    });
    for (LaunchProfile* profile : w.launchProfiles())
        parts.add(profile, [&](QList<Unencoded>& out) {
            out.append({SyncRecord::Kind::app, appName(wid, profile->bundleID()),
                        AppPayload{wid, profile->bundleID(), profile->appName(), profile->order(), profile->folderPath(),
                                   profile->filePath(), profile->urls(), profile->terminalCommand()}});
        });
    for (AutomationRule* rule : w.rules())
        parts.add(rule, [&](QList<Unencoded>& out) {
            out.append({SyncRecord::Kind::rule, ruleName(rule->id()),
                        RulePayload{wid, rule->id(), rule->isEnabled(), rule->triggerData(), rule->actionRaw(),
                                    rule->shortcutName()}});
        });
}

// A window's content record and, when it is placed here, its placement.
void addWindow(Parts& parts, const QUuid& wid, WindowEntry* entry, const QString& deviceID) {
    parts.add(entry, [&](QList<Unencoded>& out) {
        const QUuid syncID = entry->ensureSyncID();
        out.append({SyncRecord::Kind::window, windowName(syncID),
                    WindowPayload{wid, syncID, entry->bundleID(), entry->appName(), entry->title(), entry->document(),
                                  entry->stateData(), entry->tabGroup(), entry->tabIndex(), entry->tabSelected()}});
        if (entry->placedHere())
            out.append({SyncRecord::Kind::placement, placementName(syncID, deviceID),
                        PlacementPayload{wid, syncID, deviceID, entry->displayUUID(), entry->displayName(),
                                         entry->displayWidth(), entry->displayHeight(), entry->frame(), entry->order()}});
    });
}

void addWorkspace(Parts& parts, Workspace& w, const QString& deviceID) {
    addWorkspaceOwn(parts, w);
    const QList<WindowEntry*> windows = w.windows();
    for (WindowEntry* entry : windows)
        addWindow(parts, w.id(), entry, deviceID);
}

} // namespace

const QList<SyncRecord>* RecordCache::find(PersistentModel* object) const {
    auto it = m_entries.constFind(object);
    return it == m_entries.constEnd() || it->pending ? nullptr : &it->records;
}

void RecordCache::track(PersistentModel* object) {
    forget(object);
    Entry entry;
    entry.pending = true;
    // Any write of the object (or, for a child, a move to another workspace) makes it stale.
    entry.changed = connect(object, &PersistentModel::changed, this, [this, object] { forget(object); });
    entry.destroyed = connect(object, &QObject::destroyed, this, [this, object] { forget(object); });
    m_entries.insert(object, std::move(entry));
}

void RecordCache::fill(PersistentModel* object, QList<SyncRecord> records) {
    auto it = m_entries.find(object);
    if (it == m_entries.end() || !it->pending)
        return; // changed (or gone) since it was read
    it->records = std::move(records);
    it->pending = false;
}

void RecordCache::insert(PersistentModel* object, QList<SyncRecord> records) {
    track(object);
    fill(object, std::move(records));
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
    Parts parts(nullptr, false);
    addWorkspace(parts, w, deviceID);
    return joined(parts.parts());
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

    // Room for every cache entry up front, so that the cache does not grow in one long step
    // between two slices.
    qsizetype objectCount = activity.size() + usage.size();
    for (const QPointer<Workspace>& w : workspaces)
        if (w)
            objectCount += 1 + w->launchProfiles().size() + w->rules().size() + w->windows().size();
    if (cache)
        cache->reserve(objectCount);
    // In slices, the model is only read here; the payloads are encoded on a worker thread.
    Parts parts(cache, slices.sliced());
    parts.parts().reserve(objectCount);
    for (const QPointer<Workspace>& w : workspaces) {
        co_await slices.turn();
        if (!alive(w))
            continue;
        if (!slices.sliced()) {
            addWorkspace(parts, *w, deviceID);
            continue;
        }
        // Window by window: a workspace of thousands of windows is no one long step.
        addWorkspaceOwn(parts, *w);
        const QUuid wid = w->id();
        const QList<QPointer<WindowEntry>> windows = heldWeakly(w->windows());
        for (const QPointer<WindowEntry>& entry : windows) {
            co_await slices.turn();
            if (alive(w) && alive(entry))
                addWindow(parts, wid, entry, deviceID);
        }
    }
    for (const QPointer<ActivityRecord>& row : activity) {
        co_await slices.turn();
        if (alive(row) && own(row->deviceID()))
            parts.add(row, [&](QList<Unencoded>& out) {
                out.append({SyncRecord::Kind::activity, activityName(deviceID, row->workspaceID(), row->start()),
                            ActivityPayload{deviceID, row->workspaceID(), row->start(), row->end()}});
            });
    }
    for (const QPointer<AppUsage>& row : usage) {
        co_await slices.turn();
        if (alive(row) && own(row->deviceID()))
            parts.add(row, [&](QList<Unencoded>& out) {
                out.append({SyncRecord::Kind::appUsage,
                            appUsageName(deviceID, row->workspaceID(), row->bundleID(), row->day()),
                            AppUsagePayload{deviceID, row->workspaceID(), row->bundleID(), row->appName(), row->day(),
                                            row->seconds()}});
            });
    }
    if (!slices.sliced())
        co_return onePerKey(joined(parts.parts()));

    struct Encoded {
        QList<Part> parts;
        QList<SyncRecord> records;
    };
    // (g++ 12: no temporary lambda inside a co_await expression.)
    auto work = [parts = std::move(parts.parts()), digest = cache != nullptr]() mutable {
        for (Part& part : parts)
            if (!part.unencoded.isEmpty())
                encodeInto(part, digest);
        Encoded out;
        out.records = onePerKey(joined(parts));
        out.parts = std::move(parts);
        return out;
    };
    Encoded encoded = co_await inBackground<Encoded>(std::move(work));
    // The new records go into the cache, unless their object changed since it was read.
    for (Part& part : encoded.parts) {
        if (!part.object)
            continue;
        co_await slices.turn();
        if (kept && part.object)
            kept->fill(part.object, std::move(part.records));
    }
    QList<SyncRecord> out = std::move(encoded.records);
    releaseOffThread(std::move(encoded.parts));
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
