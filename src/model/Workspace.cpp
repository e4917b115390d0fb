/*
 * Keeps a workspace's stored values in one `Fields` record and its children in four unordered
 * pointer lists, and derives ordered lists, maps and summaries from them at each call. Simple
 * writes go into the record first and then through `didWrite`, which gets the property's name. A
 * child joins or leaves through its own `setWorkspace`, while `attachChild` and `detachChild` keep
 * the lists, the Qt parent and the model context in step. Changes that rule snapshots depend on
 * also advance a counter shared through `AutomationRule`, and `m_rulesVersion` holds the number
 * drawn at this workspace's last rule change.
 */
#include "model/Workspace.h"

#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "support/Localization.h"
#include "support/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zenspan {

Workspace::Workspace(const QString& name, WorkspaceColor color, const QString& icon,
                     qint64 sortIndex, const QDateTime& createdAt, QObject* parent)
    : PersistentModel(Kind::workspace, parent)
{
    m_f.id = QUuid::createUuid();
    m_f.name = name;
    m_f.colorRaw = color.rawValue();
    m_f.icon = icon;
    m_f.sortIndex = sortIndex;
    m_f.createdAt = createdAt;
    m_f.updatedAt = createdAt;
    m_f.savedStateOptionsRaw = {};
    // Draws a number even though there are no rules yet. With the field's default of 0, two new
    // workspaces would look as if they had the same rules.
    m_rulesVersion = AutomationRule::noteSnapshotInputsChanged();
}

// Copies the values straight into the record instead of calling the setters, so nothing is
// notified and the given id and dates stay exactly as passed.
Workspace::Workspace(const Fields& fields, QObject* parent)
    : PersistentModel(Kind::workspace, parent), m_f(fields)
{
    m_rulesVersion = AutomationRule::noteSnapshotInputsChanged();
}

// Children still parented to this object are deleted later, in ~QObject, when the member lists are
// already gone. Their QPointer reads null by then.
Workspace::~Workspace()
{
    // Children that outlive the workspace (owned by the context) no longer point here; the
    // QPointer in each child clears itself.
    AutomationRule::noteSnapshotInputsChanged();
}

// --- stored properties ---------------------------------------------------------------------

#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void Workspace::setter(Type v)                                                            \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

// The id and the order are read into rule snapshots.
void Workspace::setId(const QUuid& v)
{
    // Value first, counter second, notification last: whoever reacts to the notification finds the
    // new id and an advanced counter.
    m_f.id = v;
    AutomationRule::noteSnapshotInputsChanged();
    didWrite("id");
}

void Workspace::setSortIndex(qint64 v)
{
    m_f.sortIndex = v;
    // Only the shared counter moves. `m_rulesVersion` stays, because it follows the list of rules
    // and not the workspace's own fields.
    AutomationRule::noteSnapshotInputsChanged();
    didWrite("sortIndex");
}

// The macro turns the field's name into the notified property name, so renaming a member of
// `Fields` also changes what listeners receive.
ZENSPAN_SETTER(const QString&, setName, name)
ZENSPAN_SETTER(const QString&, setColorRaw, colorRaw)
ZENSPAN_SETTER(const QString&, setIcon, icon)
ZENSPAN_SETTER(const QDateTime&, setCreatedAt, createdAt)
ZENSPAN_SETTER(const QDateTime&, setUpdatedAt, updatedAt)
ZENSPAN_SETTER(std::optional<qint64>, setHotkeyKeyCode, hotkeyKeyCode)
ZENSPAN_SETTER(const std::optional<QString>&, setHotkeyKeyLabel, hotkeyKeyLabel)
ZENSPAN_SETTER(std::optional<qint64>, setHotkeyModifiers, hotkeyModifiers)
ZENSPAN_SETTER(const QStringList&, setSavedStateOptionsRaw, savedStateOptionsRaw)
ZENSPAN_SETTER(bool, setAutoSaveEnabled, autoSaveEnabled)
ZENSPAN_SETTER(bool, setAddsLaunchedApps, addsLaunchedApps)
ZENSPAN_SETTER(bool, setCloseOtherWindows, closeOtherWindows)
ZENSPAN_SETTER(bool, setMinimizeOtherWindows, minimizeOtherWindows)
ZENSPAN_SETTER(const std::optional<QByteArray>&, setAppVolumesData, appVolumesData)
ZENSPAN_SETTER(const QStringList&, setKeepOtherWindowsBundleIDs, keepOtherWindowsBundleIDs)
ZENSPAN_SETTER(bool, setCloseOtherAppsWindows, closeOtherAppsWindows)
ZENSPAN_SETTER(const QStringList&, setKeepOtherAppsBundleIDs, keepOtherAppsBundleIDs)
ZENSPAN_SETTER(const QStringList&, setKeepVisibleBundleIDs, keepVisibleBundleIDs)
ZENSPAN_SETTER(const QStringList&, setContentOffBundleIDs, contentOffBundleIDs)
ZENSPAN_SETTER(const QStringList&, setDisabledStateOptionsRaw, disabledStateOptionsRaw)

#undef ZENSPAN_SETTER

// --- relationships -------------------------------------------------------------------------

namespace {

// Gives the property name that `attachChild` and `detachChild` notify. A kind without a list here
// yields nullptr.
const char* listName(PersistentModel::Kind kind)
{
    switch (kind) {
    case PersistentModel::Kind::windowEntry: return "windows";
    case PersistentModel::Kind::launchProfile: return "launchProfiles";
    case PersistentModel::Kind::snapshot: return "snapshots";
    case PersistentModel::Kind::automationRule: return "rules";
    default: return nullptr;
    }
}

// Takes the list by value, so sorting never reorders the member list. Equal keys keep their list
// order: orders 2, 1, 1 come out as the two 1s in their old sequence, then 2.
template <typename T>
QList<T*> stableSorted(QList<T*> list, auto key)
{
    std::stable_sort(list.begin(), list.end(),
                     [&](const T* a, const T* b) { return key(a) < key(b); });
    return list;
}

} // namespace

// The add methods only set the child's link. The lists themselves change in `linkLoadedChild` and
// `forgetChild`, so code that appends to a list directly would leave the child pointing elsewhere.
void Workspace::addWindow(WindowEntry* entry) { entry->setWorkspace(this); }
void Workspace::addLaunchProfile(LaunchProfile* profile) { profile->setWorkspace(this); }
void Workspace::addSnapshot(Snapshot* snapshot) { snapshot->setWorkspace(this); }

bool Workspace::appendLaunchProfile(const QString& bundleID, const QString& appName)
{
    if (std::any_of(m_launchProfiles.begin(), m_launchProfiles.end(),
                    [&](const LaunchProfile* p) { return p->bundleID() == bundleID; }))
        return false;
    // The first profile gets 0. Later ones go one past the greatest order, not into gaps: 0 and 4
    // give 5.
    qint64 order = 0;
    if (!m_launchProfiles.isEmpty()) {
        // Starting from the lowest value instead of 0 keeps negative orders right: a single
        // profile at -3 is followed by -2.
        qint64 greatest = std::numeric_limits<qint64>::min();
        for (const LaunchProfile* p : m_launchProfiles)
            greatest = std::max(greatest, p->order());
        // Adding 1 to the greatest qint64 would be signed overflow, which is undefined, so the new
        // profile shares that order. The stable sort then still lists it after the earlier one.
        order = greatest == std::numeric_limits<qint64>::max() ? greatest : greatest + 1;
    }
    addLaunchProfile(new LaunchProfile(bundleID, appName, order));
    return true;
}
void Workspace::addRule(AutomationRule* rule) { rule->setWorkspace(this); }

// Appends without looking for duplicates, so the child must not be in the list already;
// `forgetChild` would take out just one of two entries.
void Workspace::linkLoadedChild(PersistentModel* child)
{
    switch (child->kind()) {
    case Kind::windowEntry: m_windows.append(static_cast<WindowEntry*>(child)); break;
    case Kind::launchProfile: m_launchProfiles.append(static_cast<LaunchProfile*>(child)); break;
    case Kind::snapshot: m_snapshots.append(static_cast<Snapshot*>(child)); break;
    case Kind::automationRule:
        m_rules.append(static_cast<AutomationRule*>(child));
        m_rulesVersion = AutomationRule::noteSnapshotInputsChanged();
        break;
    default: return;
    }
    // The default branch has returned by now, so the cast sees only the four child kinds.
    static_cast<WorkspaceChild*>(child)->m_workspace = this;
}

void Workspace::forgetChild(PersistentModel* child)
{
    switch (child->kind()) {
    case Kind::windowEntry: m_windows.removeOne(static_cast<WindowEntry*>(child)); break;
    case Kind::launchProfile: m_launchProfiles.removeOne(static_cast<LaunchProfile*>(child)); break;
    case Kind::snapshot: m_snapshots.removeOne(static_cast<Snapshot*>(child)); break;
    case Kind::automationRule:
        // A rule that was not listed leaves the version alone, so readers comparing versions see a
        // change only when the list really changed.
        if (m_rules.removeOne(static_cast<AutomationRule*>(child)))
            m_rulesVersion = AutomationRule::noteSnapshotInputsChanged();
        break;
    default: break;
    }
}

void Workspace::attachChild(PersistentModel* child)
{
    // Linking comes first, so the child is in its list and points here before any context takes it
    // or the workspace in.
    linkLoadedChild(child);
    if (ModelContext* context = modelContext()) {
        if (!child->modelContext())
            context->insert(child);
    } else if (ModelContext* childContext = child->modelContext()) {
        // A stored child moved to a new workspace brings the workspace into its context, so
        // that the next save stores both (and the child's link to it).
        childContext->insert(this);
    } else if (!child->parent()) {
        // A new workspace keeps its new children alive until it is inserted.
        child->setParent(this);
    }
    // Notifying last lets listeners see the child listed, with its context or parent settled.
    notify(listName(child->kind()));
}

void Workspace::detachChild(PersistentModel* child)
{
    forgetChild(child);
    // Releases only a child that this workspace owns as Qt parent. Without this, a child moved
    // elsewhere would still be deleted together with this workspace. Afterwards it has no parent,
    // so a new workspace without a context can adopt it in `attachChild`.
    if (child->parent() == this)
        child->setParent(nullptr);
    notify(listName(child->kind()));
}

QList<WindowEntry*> Workspace::windowsInOrder() const
{
    return stableSorted(m_windows, [](const WindowEntry* e) { return e->order(); });
}

QList<LaunchProfile*> Workspace::launchProfilesInOrder() const
{
    return stableSorted(m_launchProfiles, [](const LaunchProfile* p) { return p->order(); });
}

QList<Snapshot*> Workspace::snapshotsByDate() const
{
    return stableSorted(m_snapshots, [](const Snapshot* s) { return s->createdAt(); });
}

// --- computed members ----------------------------------------------------------------------

WorkspaceColor Workspace::color() const
{
    return WorkspaceColor::fromRaw(m_f.colorRaw).value_or(WorkspaceColor::blue);
}

QMap<QString, double> Workspace::appVolumes() const
{
    // Absent data and unreadable data both read as an empty map, so callers cannot tell them
    // apart. Numbers are returned as stored; the limits are applied in `setVolume`.
    if (!m_f.appVolumesData)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*m_f.appVolumesData, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QMap<QString, double> volumes;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a (finite) number makes the whole map unreadable.
        if (!it.value().isDouble() || !std::isfinite(it.value().toDouble()))
            return {};
        volumes.insert(it.key(), it.value().toDouble());
    }
    return volumes;
}

void Workspace::setAppVolumes(const QMap<QString, double>& volumes)
{
    // No volumes is stored as absent data and not as "{}", so that state has a single form.
    if (volumes.isEmpty()) {
        setAppVolumesData(std::nullopt);
        return;
    }
    QJsonObject object;
    for (auto it = volumes.begin(); it != volumes.end(); ++it) {
        if (!std::isfinite(it.value())) {
            // JSON has no form for it: the encoding fails and the volumes are dropped.
            setAppVolumesData(std::nullopt);
            return;
        }
        object.insert(it.key(), it.value());
    }
    setAppVolumesData(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void Workspace::setVolume(double volume, const QString& bundleID)
{
    // NaN would slip through max/min and then fail the encoding, wiping every other
    // application's volume; an infinite one is no volume either.
    if (!std::isfinite(volume))
        return;
    // Reads, edits and rewrites the whole map, since all volumes share one stored value. Removing
    // the last entry leaves an empty map, which clears the data.
    QMap<QString, double> volumes = appVolumes();
    // For example, 0.5 is stored as it is, -0.2 becomes 0.0, and 0.999 or 1.7 removes the entry.
    if (volume >= 0.999)
        volumes.remove(bundleID);
    else
        volumes.insert(bundleID, std::min(std::max(0.0, volume), 1.0));
    setAppVolumes(volumes);
}

// `list` must be a field of `m_f` and `property` its name, because the write bypasses the setters
// and notifies under that name.
void Workspace::setSortedSetMember(QStringList& list, const char* property, const QString& value,
                                   bool present)
{
    // The set drops duplicates: b, a, b with c added holds a, b and c once each.
    QSet<QString> set(list.begin(), list.end());
    if (present)
        set.insert(value);
    else
        set.remove(value);
    QStringList sorted(set.begin(), set.end());
    // QSet iterates in no fixed order, so without the sort equal contents could be stored as
    // different lists.
    std::sort(sorted.begin(), sorted.end(), text::less);
    list = sorted;
    didWrite(property);
}

void Workspace::setContent(bool on, const QString& bundleID)
{
    // The list names the applications whose content is off, hence the negation: switching content
    // on removes the identifier.
    setSortedSetMember(m_f.contentOffBundleIDs, "contentOffBundleIDs", bundleID, !on);
}

void Workspace::setKeptOtherApp(const QString& bundleID, bool kept)
{
    // No negation here, as the list names the applications to keep. It can be edited while
    // `closeOtherAppsWindows` is off and takes effect once that is on.
    setSortedSetMember(m_f.keepOtherAppsBundleIDs, "keepOtherAppsBundleIDs", bundleID, kept);
}

void Workspace::setKeptOtherWindowsApp(const QString& bundleID, bool kept)
{
    setSortedSetMember(m_f.keepOtherWindowsBundleIDs, "keepOtherWindowsBundleIDs", bundleID, kept);
}

std::optional<CloseOtherApps> Workspace::closeOtherApps() const
{
    // An absent result means no closing at all, while a present one with an empty set means
    // closing with no application kept.
    if (!m_f.closeOtherAppsWindows)
        return std::nullopt;
    return CloseOtherApps{QSet<QString>(m_f.keepOtherAppsBundleIDs.begin(),
                                        m_f.keepOtherAppsBundleIDs.end())};
}

QSet<SavedStateOption> Workspace::disabledStateOptions() const
{
    return SavedStateOption::setFromRaw(m_f.disabledStateOptionsRaw);
}

std::optional<Hotkey> Workspace::hotkey() const
{
    return Hotkey::fromStoredFields(m_f.hotkeyKeyCode, m_f.hotkeyKeyLabel, m_f.hotkeyModifiers);
}

void Workspace::setHotkey(const std::optional<Hotkey>& hotkey)
{
    // These are three separate writes with three notifications. Starting from no hot key,
    // `hotkey()` stays absent until the third write; when clearing, it is absent from the first.
    if (hotkey) {
        setHotkeyKeyCode(qint64(hotkey->keyCode));
        setHotkeyKeyLabel(hotkey->keyLabel);
        setHotkeyModifiers(hotkey->modifiers.rawValue());
    } else {
        setHotkeyKeyCode(std::nullopt);
        setHotkeyKeyLabel(std::nullopt);
        setHotkeyModifiers(std::nullopt);
    }
}

void Workspace::rename(const QString& newName)
{
    // "  My Work\n" becomes "My Work"; spaces inside the name stay.
    const QString trimmed = text::trimmingWhitespacesAndNewlines(newName);
    if (trimmed.isEmpty())
        return;
    setName(trimmed);
}

// --- summaries -----------------------------------------------------------------------------

QSet<QString> Workspace::appBundleIDs() const
{
    // An application with both a profile and windows counts once. One that has only windows
    // appears here but not in `appNames`.
    QSet<QString> ids;
    for (const LaunchProfile* p : m_launchProfiles)
        ids.insert(p->bundleID());
    for (const WindowEntry* w : m_windows)
        ids.insert(w->bundleID());
    return ids;
}

QStringList Workspace::appNames() const
{
    QStringList names;
    for (const LaunchProfile* p : launchProfilesInOrder())
        names.append(p->appName());
    return names;
}

QString Workspace::appSummary(int limit) const
{
    const QStringList names = appNames();
    if (names.isEmpty())
        return localized("No apps", "Sidebar: workspace without apps");
    // The lower bound matters because `mid` with a length of -1 returns all names, and the
    // remainder below would then be one too high. With names A, B, C and a limit of 2 the result
    // is "A · B +1".
    const int shown = std::clamp(limit, 0, int(names.size()));
    QString summary = names.mid(0, shown).join(QStringLiteral(" \u00B7 "));
    if (names.size() > shown)
        summary += QStringLiteral(" +") + QString::number(names.size() - shown);
    return summary;
}

std::pair<int, int> Workspace::windowAndDisplayCounts() const
{
    // A display saved with a UUID and the same display saved without one count apart.
    QSet<QString> uuids, names;
    for (const WindowEntry* w : m_windows) {
        if (w->displayUUID())
            uuids.insert(*w->displayUUID());
        else
            names.insert(w->displayName());
    }
    // Two windows on one UUID and a third saved with just a display name give {3, 2}. Separate
    // sets keep a name from merging with an identical UUID text.
    return {int(m_windows.size()), int(uuids.size() + names.size())};
}

} // namespace zenspan
