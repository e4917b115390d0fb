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

#include <QHash>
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

// The sender as the store keeps it: none for this computer.
std::optional<QString> sender(const QString& payloadDevice, const QString& deviceID) {
    if (payloadDevice == deviceID)
        return std::nullopt;
    return payloadDevice;
}

// Seconds in a record name: a plain decimal number, no blanks; its whole part toward zero.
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

QStringList nonEmptyParts(const QString& name) {
    return name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

ActivityRecord* activityRecord(ModelContext& context, const QUuid& workspaceID, std::optional<qint64> second,
                               const std::optional<QString>& device) {
    if (!second)
        return nullptr;
    auto rows = context.fetch<ActivityRecord>();
    if (!rows)
        return nullptr;
    for (ActivityRecord* row : *rows)
        if (row->workspaceID() == workspaceID && wholeSeconds(row->start()) == second && row->deviceID() == device)
            return row;
    return nullptr;
}

// Returns false when the record's workspace (or window) is not in the store yet.
bool applyApp(const AppPayload& p, ModelContext& context) {
    Workspace* w = context.workspace(p.workspaceID);
    if (!w)
        return false;
    LaunchProfile* profile = nullptr;
    for (LaunchProfile* candidate : w->launchProfiles())
        if (candidate->bundleID() == p.bundleID) {
            profile = candidate;
            break;
        }
    if (!profile) {
        profile = new LaunchProfile(p.bundleID, p.appName, 0);
        w->addLaunchProfile(profile);
    }
    profile->setAppName(p.appName);
    profile->setOrder(p.order);
    profile->setFolderPath(p.folderPath);
    profile->setFilePath(p.filePath);
    profile->setUrls(p.urls);
    profile->setTerminalCommand(p.terminalCommand);
    return true;
}

bool applyRule(const RulePayload& p, ModelContext& context) {
    Workspace* w = context.workspace(p.workspaceID);
    if (!w)
        return false;
    AutomationRule* rule = nullptr;
    for (AutomationRule* candidate : w->rules())
        if (candidate->id() == p.id) {
            rule = candidate;
            break;
        }
    if (!rule) {
        AutomationRule::Fields fields;
        fields.id = p.id;
        rule = new AutomationRule(fields);
        w->addRule(rule);
    }
    rule->setIsEnabled(p.isEnabled);
    rule->setTriggerData(p.triggerData);
    rule->setActionRaw(p.actionRaw);
    rule->setShortcutName(p.shortcutName);
    return true;
}

WindowEntry* windowWithSyncID(Workspace& w, const QUuid& id) {
    for (WindowEntry* candidate : w.windows())
        if (candidate->syncID() && *candidate->syncID() == id)
            return candidate;
    return nullptr;
}

bool applyWindow(const WindowPayload& p, ModelContext& context) {
    Workspace* w = context.workspace(p.workspaceID);
    if (!w)
        return false;
    WindowEntry* entry = windowWithSyncID(*w, p.id);
    if (!entry) {
        WindowEntry::Fields f;
        f.bundleID = p.bundleID;
        f.appName = p.appName;
        f.title = p.title;
        f.order = w->windows().size();
        f.unitX = 0.25;
        f.unitY = 0.125;
        f.unitWidth = 0.5;
        f.unitHeight = 0.75;
        f.syncID = p.id;
        f.placedHere = false;
        entry = new WindowEntry(f);
        w->addWindow(entry);
    }
    entry->setAppName(p.appName);
    entry->setTitle(p.title);
    entry->setDocument(p.document);
    entry->setStateData(p.stateData);
    entry->setTabGroup(p.tabGroup);
    entry->setTabIndex(p.tabIndex);
    entry->setTabSelected(p.tabSelected);
    return true;
}

bool applyPlacement(const PlacementPayload& p, ModelContext& context, const QString& deviceID) {
    Workspace* w = context.workspace(p.workspaceID);
    if (!w)
        return false;
    WindowEntry* entry = windowWithSyncID(*w, p.windowID);
    if (!entry)
        return false;
    const bool own = p.deviceID == deviceID;
    if (!own && entry->placedHere())
        return true; // another computer's placement of a window placed here: ignored
    entry->setDisplay(DisplayRef{p.displayUUID, p.displayName, p.displayWidth, p.displayHeight});
    entry->setFrame(p.frame);
    entry->setOrder(p.order);
    entry->setPlacedHere(own ? true : entry->placedHere());
    return true;
}

void applyActivity(const ActivityPayload& p, ModelContext& context, const QString& deviceID) {
    const std::optional<QString> from = sender(p.deviceID, deviceID);
    if (ActivityRecord* row = activityRecord(context, p.workspaceID, wholeSeconds(p.start), from)) {
        row->setEnd(row->end() > p.end ? row->end() : p.end);
        return;
    }
    auto* row = new ActivityRecord(p.workspaceID, p.start, p.end);
    row->setDeviceID(from);
    context.insert(row);
}

void applyAppUsage(const AppUsagePayload& p, ModelContext& context, const QString& deviceID) {
    const std::optional<QString> from = sender(p.deviceID, deviceID);
    if (auto rows = context.fetch<AppUsage>()) {
        for (AppUsage* row : *rows)
            if (row->workspaceID() == p.workspaceID && row->bundleID() == p.bundleID && row->day() == p.day &&
                row->deviceID() == from) {
                row->setSeconds(row->seconds() > p.seconds ? row->seconds() : p.seconds);
                return;
            }
    }
    auto* row = new AppUsage(p.workspaceID, p.bundleID, p.appName, p.day, p.seconds);
    row->setDeviceID(from);
    context.insert(row);
}

// Returns false when the record waits for its workspace or window.
bool applyRecord(const SyncRecord& record, ModelContext& context, const QString& deviceID, bool* decoded) {
    *decoded = true;
    switch (record.kind) {
    case SyncRecord::Kind::workspace: {
        auto p = decode<WorkspacePayload>(record.payload);
        if (!p)
            break;
        Workspace* w = context.workspace(p->id);
        if (!w) {
            w = new Workspace(p->name, WorkspaceColor::blue, p->icon, p->sortIndex, QDateTime::currentDateTimeUtc());
            w->setId(p->id);
            context.insert(w);
        }
        w->setName(p->name);
        w->setColorRaw(p->colorRaw);
        w->setIcon(p->icon);
        w->setSortIndex(p->sortIndex);
        w->setCreatedAt(p->createdAt);
        w->setUpdatedAt(p->updatedAt);
        w->setHotkeyKeyCode(p->hotkeyKeyCode);
        w->setHotkeyKeyLabel(p->hotkeyKeyLabel);
        w->setHotkeyModifiers(p->hotkeyModifiers);
        w->setAutoSaveEnabled(p->autoSaveEnabled);
        w->setAddsLaunchedApps(p->addsLaunchedApps.value_or(true));
        w->setCloseOtherWindows(p->closeOtherWindows);
        w->setMinimizeOtherWindows(p->minimizeOtherWindows);
        w->setKeepOtherWindowsBundleIDs(p->keepOtherWindowsBundleIDs);
        w->setCloseOtherAppsWindows(p->closeOtherAppsWindows);
        w->setKeepOtherAppsBundleIDs(p->keepOtherAppsBundleIDs);
        w->setContentOffBundleIDs(p->contentOffBundleIDs);
        w->setDisabledStateOptionsRaw(p->disabledStateOptionsRaw);
        w->setAppVolumesData(p->appVolumesData);
        return true;
    }
    case SyncRecord::Kind::app:
        if (auto p = decode<AppPayload>(record.payload))
            return applyApp(*p, context);
        break;
    case SyncRecord::Kind::rule:
        if (auto p = decode<RulePayload>(record.payload))
            return applyRule(*p, context);
        break;
    case SyncRecord::Kind::window:
        if (auto p = decode<WindowPayload>(record.payload))
            return applyWindow(*p, context);
        break;
    case SyncRecord::Kind::placement:
        if (auto p = decode<PlacementPayload>(record.payload))
            return applyPlacement(*p, context, deviceID);
        break;
    case SyncRecord::Kind::activity:
        if (auto p = decode<ActivityPayload>(record.payload)) {
            applyActivity(*p, context, deviceID);
            return true;
        }
        break;
    case SyncRecord::Kind::appUsage:
        if (auto p = decode<AppUsagePayload>(record.payload)) {
            applyAppUsage(*p, context, deviceID);
            return true;
        }
        break;
    }
    *decoded = false;
    return true;
}

void deleteApp(const QString& name, ModelContext& context) {
    qsizetype start = 0;
    while (start < name.size() && name[start] == QLatin1Char('/'))
        ++start;
    const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
    if (slash < 0 || slash + 1 >= name.size())
        return;
    auto id = json::uuidFromText(name.mid(start, slash - start));
    if (!id)
        return;
    Workspace* w = context.workspace(*id);
    if (!w)
        return;
    const QString bundleID = name.mid(slash + 1);
    for (LaunchProfile* profile : w->launchProfiles())
        if (profile->bundleID() == bundleID) {
            context.remove(profile);
            return;
        }
}

template <typename T, typename IdOf>
void deleteChildren(const QString& name, ModelContext& context, IdOf idOf) {
    auto all = context.fetch<T>();
    if (!all)
        return;
    for (T* child : *all) {
        const std::optional<QUuid> id = idOf(*child);
        if (id && json::uuidText(*id) == name)
            context.remove(child);
    }
}

void deleteActivity(const QString& name, ModelContext& context) {
    const QStringList parts = nonEmptyParts(name);
    if (parts.size() != 3)
        return;
    auto id = json::uuidFromText(parts[1]);
    auto seconds = nameSeconds(parts[2]);
    if (!id || !seconds)
        return;
    // Only the sender's own row: an incoming deletion never removes this computer's rows.
    if (ActivityRecord* row = activityRecord(context, *id, wholeOf(*seconds), parts[0]))
        context.remove(row);
}

void deleteAppUsage(const QString& name, ModelContext& context) {
    const QStringList parts = nonEmptyParts(name);
    if (parts.size() != 4)
        return;
    auto id = json::uuidFromText(parts[1]);
    auto seconds = nameSeconds(parts[3]);
    if (!id || !seconds || !std::isfinite(*seconds))
        return;
    auto rows = context.fetch<AppUsage>();
    if (!rows)
        return;
    for (AppUsage* row : *rows) {
        if (row->workspaceID() != *id || row->bundleID() != parts[2] || !row->deviceID() ||
            *row->deviceID() != parts[0] || !row->day().isValid())
            continue;
        if (double(row->day().toMSecsSinceEpoch()) / 1000.0 == *seconds)
            context.remove(row);
    }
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

void buildWorkspace(QList<SyncRecord>& out, Workspace& w, const QString& deviceID, RecordCache* cache) {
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
    const QList<WindowEntry*> windows = w.windows();
    for (WindowEntry* entry : windows)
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

QList<SyncRecord> current(ModelContext& context, const QString& deviceID, RecordCache* cache) {
    QList<SyncRecord> built;
    auto workspaces = context.fetchWorkspaces();
    if (workspaces)
        for (Workspace* w : *workspaces)
            buildWorkspace(built, *w, deviceID, cache);
    auto own = [&](const std::optional<QString>& device) { return !device || device->isEmpty() || *device == deviceID; };
    if (auto records = context.fetch<ActivityRecord>())
        for (ActivityRecord* row : *records)
            if (own(row->deviceID()))
                appendFor(built, row, cache, [&](QList<SyncRecord>& out) {
                    appendEncoded(out, SyncRecord::Kind::activity, activityName(deviceID, row->workspaceID(), row->start()),
                                  ActivityPayload{deviceID, row->workspaceID(), row->start(), row->end()});
                });
    if (auto rows = context.fetch<AppUsage>())
        for (AppUsage* row : *rows)
            if (own(row->deviceID()))
                appendFor(built, row, cache, [&](QList<SyncRecord>& out) {
                    appendEncoded(out, SyncRecord::Kind::appUsage,
                                  appUsageName(deviceID, row->workspaceID(), row->bundleID(), row->day()),
                                  AppUsagePayload{deviceID, row->workspaceID(), row->bundleID(), row->appName(),
                                                  row->day(), row->seconds()});
                });

    // One record per key, the same one on every build.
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

ApplyOutcome apply(const QList<SyncRecord>& records, const QList<SyncRecord::Key>& deletions, ModelContext& context,
                   const QString& deviceID) {
    ApplyOutcome outcome;
    for (SyncRecord::Kind kind : SyncRecord::allKinds())
        for (const SyncRecord& record : records) {
            if (record.kind != kind)
                continue;
            bool decoded = true;
            if (!applyRecord(record, context, deviceID, &decoded))
                outcome.deferred.append(record);
            else if (decoded)
                outcome.applied.append(record);
        }
    for (const SyncRecord::Key& key : deletions) {
        switch (key.kind) {
        case SyncRecord::Kind::workspace:
            if (auto id = json::uuidFromText(key.name))
                if (Workspace* w = context.workspace(*id))
                    context.remove(w);
            break;
        case SyncRecord::Kind::app: deleteApp(key.name, context); break;
        case SyncRecord::Kind::rule:
            deleteChildren<AutomationRule>(key.name, context, [](const AutomationRule& r) { return std::optional(r.id()); });
            break;
        case SyncRecord::Kind::window:
            deleteChildren<WindowEntry>(key.name, context, [](const WindowEntry& e) { return e.syncID(); });
            break;
        case SyncRecord::Kind::placement: break;
        case SyncRecord::Kind::activity: deleteActivity(key.name, context); break;
        case SyncRecord::Kind::appUsage: deleteAppUsage(key.name, context); break;
        }
    }
    return outcome;
}

} // namespace zenspan::SyncRecords
