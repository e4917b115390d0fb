#include "sync/SyncStore.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/StoredTextLimits.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Json.h"
#include "support/OffThread.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorofuture.h>
#include <cmath>
#include <variant>
#include <vector>

namespace zenspan::SyncRecords {

namespace {

// --- import: decoding and bounding (any thread) ---------------------------------------------

using Payload = std::variant<std::monostate, WorkspacePayload, AppPayload, RulePayload, WindowPayload,
                             PlacementPayload, ActivityPayload, AppUsagePayload>;

using StoredTextLimits::boundedName;
using StoredTextLimits::boundedText;
using StoredTextLimits::boundedTitle;

QStringList boundedList(QStringList list) {
    if (list.size() > StoredTextLimits::maxListLength)
        list.resize(StoredTextLimits::maxListLength);
    for (QString& text : list)
        text = boundedText(std::move(text));
    return list;
}

// Texts from another computer are cut to the limits that texts read from the store are.
void bound(WorkspacePayload& p) {
    p.name = boundedName(std::move(p.name));
    p.colorRaw = boundedText(std::move(p.colorRaw));
    p.icon = boundedText(std::move(p.icon));
    p.hotkeyKeyLabel = boundedText(std::move(p.hotkeyKeyLabel));
    p.keepOtherWindowsBundleIDs = boundedList(std::move(p.keepOtherWindowsBundleIDs));
    p.keepOtherAppsBundleIDs = boundedList(std::move(p.keepOtherAppsBundleIDs));
    p.contentOffBundleIDs = boundedList(std::move(p.contentOffBundleIDs));
    p.disabledStateOptionsRaw = boundedList(std::move(p.disabledStateOptionsRaw));
}
void bound(AppPayload& p) {
    p.bundleID = boundedText(std::move(p.bundleID));
    p.appName = boundedName(std::move(p.appName));
    p.folderPath = boundedText(std::move(p.folderPath));
    p.filePath = boundedText(std::move(p.filePath));
    p.urls = boundedList(std::move(p.urls));
    p.terminalCommand = boundedText(std::move(p.terminalCommand));
}
void bound(RulePayload& p) {
    p.actionRaw = boundedText(std::move(p.actionRaw));
    p.shortcutName = boundedText(std::move(p.shortcutName));
}
void bound(WindowPayload& p) {
    p.bundleID = boundedText(std::move(p.bundleID));
    p.appName = boundedName(std::move(p.appName));
    p.title = boundedTitle(std::move(p.title));
    p.document = boundedText(std::move(p.document));
}
void bound(PlacementPayload& p) {
    p.deviceID = boundedText(std::move(p.deviceID));
    p.displayUUID = boundedText(std::move(p.displayUUID));
    p.displayName = boundedName(std::move(p.displayName));
}
void bound(ActivityPayload& p) { p.deviceID = boundedText(std::move(p.deviceID)); }
void bound(AppUsagePayload& p) {
    p.deviceID = boundedText(std::move(p.deviceID));
    p.bundleID = boundedText(std::move(p.bundleID));
    p.appName = boundedName(std::move(p.appName));
}

template <typename P>
Payload decodeBounded(const QByteArray& bytes) {
    std::optional<P> p = decode<P>(bytes);
    if (!p)
        return std::monostate{};
    bound(*p);
    return std::move(*p);
}

Payload decodePayload(const SyncRecord& record) {
    switch (record.kind) {
    case SyncRecord::Kind::workspace: return decodeBounded<WorkspacePayload>(record.payload);
    case SyncRecord::Kind::app: return decodeBounded<AppPayload>(record.payload);
    case SyncRecord::Kind::rule: return decodeBounded<RulePayload>(record.payload);
    case SyncRecord::Kind::window: return decodeBounded<WindowPayload>(record.payload);
    case SyncRecord::Kind::placement: return decodeBounded<PlacementPayload>(record.payload);
    case SyncRecord::Kind::activity: return decodeBounded<ActivityPayload>(record.payload);
    case SyncRecord::Kind::appUsage: return decodeBounded<AppUsagePayload>(record.payload);
    }
    return std::monostate{};
}

// A record that decoded, in the order of application: kind by kind, each kind in arrival order.
struct Decoded {
    int record = 0;
    SyncRecord::Kind kind = SyncRecord::Kind::workspace;
    Payload payload;
};

std::vector<Decoded> decodeAll(const QList<SyncRecord>& records) {
    std::vector<Decoded> out;
    out.reserve(size_t(records.size()));
    QList<int> byKind[7];
    for (int i = 0; i < records.size(); ++i)
        byKind[int(records[i].kind)].append(i);
    for (SyncRecord::Kind kind : SyncRecord::allKinds())
        for (int i : byKind[int(kind)]) {
            Payload payload = decodePayload(records[i]);
            if (!std::holds_alternative<std::monostate>(payload))
                out.push_back(Decoded{i, kind, std::move(payload)});
        }
    return out;
}

// --- the store's keys (taken on the GUI thread, read anywhere) -------------------------------

// The sender as the store keeps it: none for this computer.
std::optional<QString> sender(const QString& payloadDevice, const QString& deviceID) {
    if (payloadDevice == deviceID)
        return std::nullopt;
    return payloadDevice;
}

// A time row's identity: workspace, whole second of the start (activity) or day in
// milliseconds (usage), application (usage) and sender.
struct TimeKey {
    QUuid workspace;
    qint64 time = 0;
    QString bundleID;
    std::optional<QString> device;
    friend bool operator==(const TimeKey&, const TimeKey&) = default;
};

size_t qHash(const TimeKey& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.workspace, k.time, k.bundleID, k.device.has_value(), k.device.value_or(QString()));
}

// Every object that records can find, by the key they find it with. Objects are named by a
// slot: a number that the GUI thread turns into the object, so the worker never touches one.
struct StoreKeys {
    int slotCount = 0;
    QHash<QUuid, int> workspaces;
    QHash<std::pair<QUuid, QString>, int> profiles;
    QHash<std::pair<QUuid, QUuid>, int> rules;
    QHash<QUuid, QList<int>> rulesByID;
    QHash<std::pair<QUuid, QUuid>, int> windows;
    QHash<QUuid, QList<int>> windowsBySyncID;
    QHash<int, qint64> windowCount; // by workspace slot
    QHash<TimeKey, int> activity;
    QHash<TimeKey, QList<int>> usage;

    // The first object met keeps a key, as a search in store order finds it.
    template <typename K>
    static void keep(QHash<K, int>& map, const K& key, int slot) {
        if (!map.contains(key))
            map.insert(key, slot);
    }
};

std::optional<qint64> dayKey(const QDateTime& day) {
    if (!day.isValid())
        return std::nullopt;
    return day.toMSecsSinceEpoch();
}

// Records the store's objects under their keys; `objects` gets one entry per slot.
class Indexer {
public:
    Indexer(StoreKeys& keys, std::vector<QPointer<PersistentModel>>& objects) : m_keys(keys), m_objects(objects) {}

    void add(Workspace& w) {
        const int ws = slot(&w);
        StoreKeys::keep(m_keys.workspaces, w.id(), ws);
        for (LaunchProfile* profile : w.launchProfiles())
            StoreKeys::keep(m_keys.profiles, {w.id(), profile->bundleID()}, slot(profile));
        for (AutomationRule* rule : w.rules()) {
            const int r = slot(rule);
            StoreKeys::keep(m_keys.rules, {w.id(), rule->id()}, r);
            m_keys.rulesByID[rule->id()].append(r);
        }
        const QList<WindowEntry*>& windows = w.windows();
        m_keys.windowCount.insert(ws, windows.size());
        for (WindowEntry* entry : windows) {
            const int e = slot(entry);
            if (!entry->syncID())
                continue; // matches nothing
            StoreKeys::keep(m_keys.windows, {w.id(), *entry->syncID()}, e);
            m_keys.windowsBySyncID[*entry->syncID()].append(e);
        }
    }
    void add(ActivityRecord& row) {
        const int r = slot(&row);
        if (auto second = wholeSeconds(row.start()))
            StoreKeys::keep(m_keys.activity, TimeKey{row.workspaceID(), *second, {}, row.deviceID()}, r);
    }
    void add(AppUsage& row) {
        const int r = slot(&row);
        if (auto day = dayKey(row.day()))
            m_keys.usage[TimeKey{row.workspaceID(), *day, row.bundleID(), row.deviceID()}].append(r);
    }

private:
    int slot(PersistentModel* object) {
        m_objects.emplace_back(object);
        return m_keys.slotCount++;
    }
    StoreKeys& m_keys;
    std::vector<QPointer<PersistentModel>>& m_objects;
};

// --- the plan: what each record does (any thread) --------------------------------------------

struct Step {
    enum class Op : quint8 { update, create, remove };
    Op op = Op::update;
    int decoded = -1; // none for a removal
    int slot = -1;
    int parent = -1;    // the workspace's slot, for a new child
    qint64 order = 0;   // a new window's order
};

struct Plan {
    std::vector<Step> steps;
    QList<int> deferred; // record indexes waiting for their workspace or window
    int slotCount = 0;
};

// Seconds in a record name: a plain decimal number, no blanks.
std::optional<double> nameSeconds(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> wholeOf(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e15) // beyond what a date holds
        return std::nullopt;
    return qint64(std::trunc(seconds));
}

// The id of a rule or window deletion: the record name is the id's text, exactly.
std::optional<QUuid> exactID(const QString& name) {
    auto id = json::uuidFromText(name);
    if (!id || json::uuidText(*id) != name)
        return std::nullopt;
    return id;
}

class Planner {
public:
    Planner(StoreKeys keys, const QString& deviceID) : m_keys(std::move(keys)), m_deviceID(deviceID) {}

    Plan plan(const std::vector<Decoded>& decoded, const QList<SyncRecord::Key>& deletions) {
        for (int d = 0; d < int(decoded.size()); ++d)
            std::visit([&](const auto& p) { this->record(d, decoded[size_t(d)].record, p); }, decoded[size_t(d)].payload);
        for (const SyncRecord::Key& key : deletions)
            remove(key);
        m_plan.slotCount = m_keys.slotCount;
        return std::move(m_plan);
    }

private:
    void step(Step::Op op, int d, int slot, int parent = -1, qint64 order = 0) {
        m_plan.steps.push_back(Step{op, d, slot, parent, order});
    }
    int created() { return m_keys.slotCount++; }
    void removeSlot(int slot) { step(Step::Op::remove, -1, slot); }

    // Finds the object under `key` or plans a new one.
    template <typename K>
    void upsert(QHash<K, int>& map, const K& key, int d, int parent = -1) {
        const int found = map.value(key, -1);
        if (found >= 0) {
            step(Step::Op::update, d, found);
            return;
        }
        const int slot = created();
        map.insert(key, slot);
        step(Step::Op::create, d, slot, parent);
    }

    void record(int, int, const std::monostate&) {}
    void record(int d, int, const WorkspacePayload& p) { upsert(m_keys.workspaces, p.id, d); }
    void record(int d, int r, const AppPayload& p) {
        const int ws = m_keys.workspaces.value(p.workspaceID, -1);
        if (ws < 0)
            return m_plan.deferred.append(r);
        upsert(m_keys.profiles, {p.workspaceID, p.bundleID}, d, ws);
    }
    void record(int d, int r, const RulePayload& p) {
        const int ws = m_keys.workspaces.value(p.workspaceID, -1);
        if (ws < 0)
            return m_plan.deferred.append(r);
        const std::pair<QUuid, QUuid> key{p.workspaceID, p.id};
        const bool isNew = !m_keys.rules.contains(key);
        upsert(m_keys.rules, key, d, ws);
        if (isNew)
            m_keys.rulesByID[p.id].append(m_keys.rules.value(key));
    }
    void record(int d, int r, const WindowPayload& p) {
        const int ws = m_keys.workspaces.value(p.workspaceID, -1);
        if (ws < 0)
            return m_plan.deferred.append(r);
        const std::pair<QUuid, QUuid> key{p.workspaceID, p.id};
        if (const int found = m_keys.windows.value(key, -1); found >= 0)
            return step(Step::Op::update, d, found);
        const int slot = created();
        m_keys.windows.insert(key, slot);
        m_keys.windowsBySyncID[p.id].append(slot);
        step(Step::Op::create, d, slot, ws, m_keys.windowCount[ws]++);
    }
    void record(int d, int r, const PlacementPayload& p) {
        const int window = m_keys.windows.value({p.workspaceID, p.windowID}, -1);
        if (!m_keys.workspaces.contains(p.workspaceID) || window < 0)
            return m_plan.deferred.append(r);
        step(Step::Op::update, d, window);
    }
    void record(int d, int, const ActivityPayload& p) {
        const std::optional<qint64> second = wholeSeconds(p.start);
        if (!second) // matches nothing: always a row of its own
            return step(Step::Op::create, d, created());
        upsert(m_keys.activity, TimeKey{p.workspaceID, *second, {}, sender(p.deviceID, m_deviceID)}, d);
    }
    void record(int d, int, const AppUsagePayload& p) {
        const std::optional<qint64> day = dayKey(p.day);
        if (!day)
            return step(Step::Op::create, d, created());
        QList<int>& rows = m_keys.usage[TimeKey{p.workspaceID, *day, p.bundleID, sender(p.deviceID, m_deviceID)}];
        if (!rows.isEmpty())
            return step(Step::Op::update, d, rows.first());
        const int slot = created();
        rows.append(slot);
        step(Step::Op::create, d, slot);
    }

    void remove(const SyncRecord::Key& key) {
        switch (key.kind) {
        case SyncRecord::Kind::workspace:
            if (auto id = json::uuidFromText(key.name); id && m_keys.workspaces.contains(*id))
                removeSlot(m_keys.workspaces.take(*id));
            break;
        case SyncRecord::Kind::app: removeApp(key.name); break;
        case SyncRecord::Kind::rule:
            if (auto id = exactID(key.name))
                for (int slot : m_keys.rulesByID.take(*id))
                    removeSlot(slot);
            break;
        case SyncRecord::Kind::window:
            if (auto id = exactID(key.name))
                for (int slot : m_keys.windowsBySyncID.take(*id))
                    removeSlot(slot);
            break;
        case SyncRecord::Kind::placement: break; // a deleted placement changes no window
        case SyncRecord::Kind::activity: removeActivity(key.name); break;
        case SyncRecord::Kind::appUsage: removeAppUsage(key.name); break;
        }
    }

    // "<workspace id>/<bundle id>": split at the first "/" after the leading ones.
    void removeApp(const QString& name) {
        qsizetype start = 0;
        while (start < name.size() && name[start] == QLatin1Char('/'))
            ++start;
        const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
        if (slash < 0 || slash + 1 >= name.size())
            return;
        auto id = json::uuidFromText(name.mid(start, slash - start));
        if (!id || !m_keys.workspaces.contains(*id))
            return;
        const std::pair<QUuid, QString> key{*id, name.mid(slash + 1)};
        if (m_keys.profiles.contains(key))
            removeSlot(m_keys.profiles.take(key));
    }

    // "<device>/<workspace id>/<second>": only the sender's own row, never this computer's.
    void removeActivity(const QString& name) {
        const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return;
        auto id = json::uuidFromText(parts[1]);
        auto seconds = nameSeconds(parts[2]);
        const std::optional<qint64> second = seconds ? wholeOf(*seconds) : std::nullopt;
        if (!id || !second)
            return;
        const TimeKey key{*id, *second, {}, parts[0]};
        if (m_keys.activity.contains(key))
            removeSlot(m_keys.activity.take(key));
    }

    // "<device>/<workspace id>/<bundle id>/<day second>": every such row of that sender.
    void removeAppUsage(const QString& name) {
        const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() != 4)
            return;
        auto id = json::uuidFromText(parts[1]);
        auto seconds = nameSeconds(parts[3]);
        if (!id || !seconds || !std::isfinite(*seconds) || std::fabs(*seconds) >= 9.2e12)
            return;
        const qint64 ms = std::llround(*seconds * 1000.0);
        if (double(ms) / 1000.0 != *seconds)
            return; // no day falls on that instant
        for (int slot : m_keys.usage.take(TimeKey{*id, ms, parts[2], parts[0]}))
            removeSlot(slot);
    }

    StoreKeys m_keys;
    QString m_deviceID;
    Plan m_plan;
};

// --- the writes (GUI thread) -----------------------------------------------------------------

void write(Workspace& w, const WorkspacePayload& p) {
    w.setName(p.name);
    w.setColorRaw(p.colorRaw);
    w.setIcon(p.icon);
    w.setSortIndex(p.sortIndex);
    w.setCreatedAt(p.createdAt);
    w.setUpdatedAt(p.updatedAt);
    w.setHotkeyKeyCode(p.hotkeyKeyCode);
    w.setHotkeyKeyLabel(p.hotkeyKeyLabel);
    w.setHotkeyModifiers(p.hotkeyModifiers);
    w.setAutoSaveEnabled(p.autoSaveEnabled);
    w.setAddsLaunchedApps(p.addsLaunchedApps.value_or(true));
    w.setCloseOtherWindows(p.closeOtherWindows);
    w.setMinimizeOtherWindows(p.minimizeOtherWindows);
    w.setKeepOtherWindowsBundleIDs(p.keepOtherWindowsBundleIDs);
    w.setCloseOtherAppsWindows(p.closeOtherAppsWindows);
    w.setKeepOtherAppsBundleIDs(p.keepOtherAppsBundleIDs);
    w.setContentOffBundleIDs(p.contentOffBundleIDs);
    w.setDisabledStateOptionsRaw(p.disabledStateOptionsRaw);
    w.setAppVolumesData(p.appVolumesData);
}

// Carries out the plan's steps on the store, one at a time; an object deleted since the plan
// was made (by the user, between slices) is left alone.
class Writer {
public:
    Writer(ModelContext& context, QString deviceID, std::vector<QPointer<PersistentModel>> objects,
           const QList<SyncRecord>& records, std::shared_ptr<const std::vector<Decoded>> decoded,
           std::shared_ptr<const Plan> plan)
        : m_context(context), m_deviceID(std::move(deviceID)), m_objects(std::move(objects)), m_records(records),
          m_decodedHeld(std::move(decoded)), m_planHeld(std::move(plan)), m_decoded(*m_decodedHeld),
          m_plan(*m_planHeld) {
        m_objects.resize(size_t(m_plan.slotCount));
        // At most one record per step: no growth of a long list between two slices.
        m_outcome.applied.reserve(qsizetype(m_plan.steps.size()));
        for (int r : std::as_const(m_plan.deferred))
            m_outcome.deferred.append(m_records[r]);
    }

    bool done() const { return m_next >= m_plan.steps.size(); }
    void next() {
        const Step& s = m_plan.steps[m_next++];
        if (s.op == Step::Op::remove) {
            if (PersistentModel* object = live(s.slot))
                m_context.remove(object);
            return;
        }
        const Decoded& d = m_decoded[size_t(s.decoded)];
        const bool applied = std::visit([&](const auto& p) { return this->apply(s, p); }, d.payload);
        if (applied)
            m_outcome.applied.append(m_records[d.record]);
    }
    ApplyOutcome outcome() { return std::move(m_outcome); }

private:
    PersistentModel* live(int slot) const {
        PersistentModel* object = m_objects[size_t(slot)].data();
        return object && !object->isDeleted() ? object : nullptr;
    }
    template <typename T>
    T* target(const Step& s) const {
        return static_cast<T*>(live(s.slot));
    }
    Workspace* parent(const Step& s) const { return static_cast<Workspace*>(live(s.parent)); }
    void keep(const Step& s, PersistentModel* object) { m_objects[size_t(s.slot)] = object; }

    bool apply(const Step&, const std::monostate&) { return false; }
    bool apply(const Step& s, const WorkspacePayload& p) {
        Workspace* w = nullptr;
        if (s.op == Step::Op::create) {
            w = new Workspace(p.name, WorkspaceColor::blue, p.icon, p.sortIndex, QDateTime::currentDateTimeUtc());
            w->setId(p.id);
            m_context.insert(w);
            keep(s, w);
        } else {
            w = target<Workspace>(s);
        }
        if (!w)
            return false;
        write(*w, p);
        return true;
    }
    // The step's object: found, or made in its workspace by `make` (none when either is gone).
    template <typename T, typename Make>
    T* child(const Step& s, Make make) {
        if (s.op != Step::Op::create)
            return target<T>(s);
        Workspace* w = parent(s);
        if (!w)
            return nullptr;
        T* made = make(*w);
        keep(s, made);
        return made;
    }
    bool apply(const Step& s, const AppPayload& p) {
        LaunchProfile* profile = child<LaunchProfile>(s, [&](Workspace& w) {
            auto* made = new LaunchProfile(p.bundleID, p.appName, 0);
            w.addLaunchProfile(made);
            return made;
        });
        if (!profile)
            return false;
        profile->setAppName(p.appName);
        profile->setOrder(p.order);
        profile->setFolderPath(p.folderPath);
        profile->setFilePath(p.filePath);
        profile->setUrls(p.urls);
        profile->setTerminalCommand(p.terminalCommand);
        return true;
    }
    bool apply(const Step& s, const RulePayload& p) {
        AutomationRule* rule = child<AutomationRule>(s, [&](Workspace& w) {
            AutomationRule::Fields fields;
            fields.id = p.id;
            auto* made = new AutomationRule(fields);
            w.addRule(made);
            return made;
        });
        if (!rule)
            return false;
        rule->setIsEnabled(p.isEnabled);
        rule->setTriggerData(p.triggerData);
        rule->setActionRaw(p.actionRaw);
        rule->setShortcutName(p.shortcutName);
        return true;
    }
    bool apply(const Step& s, const WindowPayload& p) {
        WindowEntry* entry = child<WindowEntry>(s, [&](Workspace& w) {
            // Last in its workspace, in the middle of no display until a placement comes.
            WindowEntry::Fields f;
            f.bundleID = p.bundleID;
            f.appName = p.appName;
            f.title = p.title;
            f.order = s.order;
            f.syncID = p.id;
            f.placedHere = false;
            auto* made = new WindowEntry(f);
            made->setFrame(UnitRect{0.25, 0.125, 0.5, 0.75});
            w.addWindow(made);
            return made;
        });
        if (!entry)
            return false;
        entry->setAppName(p.appName);
        entry->setTitle(p.title);
        entry->setDocument(p.document);
        entry->setStateData(p.stateData);
        entry->setTabGroup(p.tabGroup);
        entry->setTabIndex(p.tabIndex);
        entry->setTabSelected(p.tabSelected);
        return true;
    }
    bool apply(const Step& s, const PlacementPayload& p) {
        WindowEntry* entry = target<WindowEntry>(s);
        if (!entry)
            return false;
        const bool own = p.deviceID == m_deviceID;
        if (!own && entry->placedHere())
            return true; // another computer's placement of a window placed here: ignored
        entry->setDisplay(DisplayRef{p.displayUUID, p.displayName, p.displayWidth, p.displayHeight});
        entry->setFrame(p.frame);
        entry->setOrder(p.order);
        entry->setPlacedHere(own ? true : entry->placedHere());
        return true;
    }
    bool apply(const Step& s, const ActivityPayload& p) {
        if (s.op == Step::Op::update) {
            ActivityRecord* row = target<ActivityRecord>(s);
            if (!row)
                return false;
            row->setEnd(row->end() > p.end ? row->end() : p.end);
            return true;
        }
        auto* row = new ActivityRecord(p.workspaceID, p.start, p.end);
        row->setDeviceID(sender(p.deviceID, m_deviceID));
        m_context.insert(row);
        keep(s, row);
        return true;
    }
    bool apply(const Step& s, const AppUsagePayload& p) {
        if (s.op == Step::Op::update) {
            AppUsage* row = target<AppUsage>(s);
            if (!row)
                return false;
            row->setSeconds(row->seconds() > p.seconds ? row->seconds() : p.seconds);
            return true;
        }
        auto* row = new AppUsage(p.workspaceID, p.bundleID, p.appName, p.day, p.seconds);
        row->setDeviceID(sender(p.deviceID, m_deviceID));
        m_context.insert(row);
        keep(s, row);
        return true;
    }

    ModelContext& m_context;
    QString m_deviceID;
    std::vector<QPointer<PersistentModel>> m_objects;
    const QList<SyncRecord>& m_records;
    std::shared_ptr<const std::vector<Decoded>> m_decodedHeld;
    std::shared_ptr<const Plan> m_planHeld;
    const std::vector<Decoded>& m_decoded;
    const Plan& m_plan;
    size_t m_next = 0;
    ApplyOutcome m_outcome;
};

// What storing the writes made since the last save is expected to take, learnt from the
// last save: its time per write. Before the first save, as long as anything may take.
class SaveCost {
public:
    void wrote() { ++m_writes; }
    std::chrono::nanoseconds expected() const {
        if (!m_perWrite)
            return std::chrono::nanoseconds::max();
        return std::chrono::nanoseconds(qint64(*m_perWrite * double(m_writes)));
    }
    // The writes made since the last save.
    qint64 pending() const { return m_writes; }
    // A save stores at least this many writes (its own cost is not all per write).
    static constexpr qint64 fewest = 32;
    template <typename Save>
    void measure(Save save) {
        QElapsedTimer timer;
        timer.start();
        save();
        if (m_writes > 0)
            m_perWrite = double(timer.nsecsElapsed()) / double(m_writes);
        m_writes = 0;
    }

private:
    std::optional<double> m_perWrite; // nanoseconds
    qint64 m_writes = 0;
};

// Decoding and planning on a worker thread when slices are asked for, else right here; taking
// the keys and writing on this thread, in slices when asked for.
QCoro::Task<ApplyOutcome> run(QList<SyncRecord> records, QList<SyncRecord::Key> deletions, ModelContext& store,
                              QString deviceID, std::optional<std::chrono::milliseconds> slice) {
    QPointer<ModelContext> context = &store;
    TimeSlices slices(slice);
    // Shared, not copied: the worker's result reaches this thread without a copy of every
    // payload.
    using Decodings = std::shared_ptr<std::vector<Decoded>>;
    auto decoding = [records] { return std::make_shared<std::vector<Decoded>>(decodeAll(records)); };
    Decodings decoded; // (g++ 12: no co_await inside a conditional expression)
    if (slice)
        decoded = co_await inBackground<Decodings>(std::move(decoding));
    else
        decoded = decoding();
    if (!context)
        co_return ApplyOutcome{};

    StoreKeys keys;
    std::vector<QPointer<PersistentModel>> objects;
    {
        Indexer indexer(keys, objects);
        for (const QPointer<Workspace>& w : heldWeakly(context->fetchWorkspaces())) {
            co_await slices.turn();
            if (!context)
                co_return ApplyOutcome{};
            if (w && !w->isDeleted())
                indexer.add(*w);
        }
        // Time rows are read only when records or deletions of their kind came.
        bool activity = false, usage = false;
        for (const Decoded& d : *decoded) {
            activity = activity || d.kind == SyncRecord::Kind::activity;
            usage = usage || d.kind == SyncRecord::Kind::appUsage;
        }
        for (const SyncRecord::Key& key : std::as_const(deletions)) {
            activity = activity || key.kind == SyncRecord::Kind::activity;
            usage = usage || key.kind == SyncRecord::Kind::appUsage;
        }
        // Row by row: years of statistics are no one long step either.
        if (activity)
            for (const QPointer<ActivityRecord>& row : heldWeakly(context->fetch<ActivityRecord>())) {
                co_await slices.turn();
                if (!context)
                    co_return ApplyOutcome{};
                if (row && !row->isDeleted())
                    indexer.add(*row);
            }
        if (usage)
            for (const QPointer<AppUsage>& row : heldWeakly(context->fetch<AppUsage>())) {
                co_await slices.turn();
                if (!context)
                    co_return ApplyOutcome{};
                if (row && !row->isDeleted())
                    indexer.add(*row);
            }
    }

    using Plans = std::shared_ptr<Plan>;
    auto planning = [keys = std::move(keys), decoded, deletions, deviceID]() mutable {
        return std::make_shared<Plan>(Planner(std::move(keys), deviceID).plan(*decoded, deletions));
    };
    Plans plan;
    if (slice)
        plan = co_await inBackground<Plans>(std::move(planning));
    else
        plan = planning();
    if (!context)
        co_return ApplyOutcome{};

    Writer writer(*context, deviceID, std::move(objects), records, decoded, plan);
    // Each slice's writes are stored before the event loop runs, so that no one save has to
    // store the whole batch. The save counts in the slice's time: writes stop early by what
    // storing them is expected to take (as long per write as the last save took; storing a
    // write may take several times as long as making it), once a save has a few writes to
    // store. These saves do not wait for the disk (the store's own thread does, below).
    SaveCost saveCost;
    const auto durability = ModelContext::Durability::afterFlush;
    const std::chrono::nanoseconds wholeSlice = slice.value_or(std::chrono::milliseconds(0));
    while (!writer.done()) {
        if (slices.due() ||
            (saveCost.pending() >= SaveCost::fewest && slices.dueWith(std::min(saveCost.expected(), wholeSlice)))) {
            if (context->hasChanges())
                saveCost.measure([&] { context->save(durability); });
            slices.end();
        }
        co_await slices.turn();
        if (!context)
            co_return ApplyOutcome{};
        writer.next();
        saveCost.wrote();
    }
    ApplyOutcome outcome = writer.outcome();
    if (slices.sliced()) {
        // What was applied is on the disk before the caller counts it as applied (and so
        // would not fetch it again after a crash of the computer).
        if (context->hasChanges())
            context->save(durability);
        // (A failure of the disk is told by the store; the changes stay saved for the program.)
        co_await context->flushToDisk();
        if (!context)
            co_return ApplyOutcome{};
        releaseOffThread(std::move(decoded));
        releaseOffThread(std::move(plan));
        releaseOffThread(std::move(records));
    }
    co_return outcome;
}

} // namespace

ApplyOutcome apply(const QList<SyncRecord>& records, const QList<SyncRecord::Key>& deletions, ModelContext& context,
                   const QString& deviceID) {
    // Without slices nothing suspends: the task has finished when it returns.
    return QCoro::waitFor(run(records, deletions, context, deviceID, std::nullopt));
}

QCoro::Task<ApplyOutcome> applyInSlices(QList<SyncRecord> records, QList<SyncRecord::Key> deletions,
                                        ModelContext& context, QString deviceID, std::chrono::milliseconds slice) {
    return run(std::move(records), std::move(deletions), context, std::move(deviceID), slice);
}

} // namespace zenspan::SyncRecords
