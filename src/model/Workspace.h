#pragma once

#include "model/CloseOtherApps.h"
#include "model/Hotkey.h"
#include "model/PersistentModel.h"
#include "model/SavedStateOption.h"
#include "model/WorkspaceColor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <utility>

namespace zenspan {

class WindowEntry;
class LaunchProfile;
class Snapshot;
class AutomationRule;

// A named, coloured set of applications with its saved windows, launch profiles, snapshot
// timeline and automation rules, plus its switching, Auto Save, content, volume and hot-key
// options. Deleting a workspace from its context deletes its windows, launch profiles,
// snapshots and rules with it (not its activity records, which name it by id only).
//
// Every setter notifies (changed("<property>")) even when the value is unchanged.
class Workspace : public PersistentModel {
    Q_OBJECT
public:
    // The stored properties, in schema order (relationships apart). The defaults are those of
    // a workspace before its initializer or the store fills it.
    struct Fields {
        QUuid id;
        QString name;
        QString colorRaw;
        QString icon;
        qint64 sortIndex = 0;
        QDateTime createdAt;
        QDateTime updatedAt;
        std::optional<qint64> hotkeyKeyCode;
        std::optional<QString> hotkeyKeyLabel;
        std::optional<qint64> hotkeyModifiers;
        QStringList savedStateOptionsRaw;
        bool autoSaveEnabled = true;
        bool addsLaunchedApps = true;
        bool closeOtherWindows = false;
        bool minimizeOtherWindows = false;
        std::optional<QByteArray> appVolumesData;
        QStringList keepOtherWindowsBundleIDs;
        bool closeOtherAppsWindows = false;
        QStringList keepOtherAppsBundleIDs;
        QStringList keepVisibleBundleIDs;
        QStringList contentOffBundleIDs;
        QStringList disabledStateOptionsRaw;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // A new workspace: a fresh id, createdAt = updatedAt = `createdAt`, defaults elsewhere.
    Workspace(const QString& name, WorkspaceColor color, const QString& icon, qint64 sortIndex,
              const QDateTime& createdAt, QObject* parent = nullptr);
    // A workspace with exactly these values (the store and sync use it).
    explicit Workspace(const Fields& fields, QObject* parent = nullptr);
    ~Workspace() override;

    const Fields& fields() const { return m_f; }

    // --- stored properties ---
    const QUuid& id() const { return m_f.id; }
    void setId(const QUuid& v);
    const QString& name() const { return m_f.name; }
    void setName(const QString& v);
    const QString& colorRaw() const { return m_f.colorRaw; }
    void setColorRaw(const QString& v);
    const QString& icon() const { return m_f.icon; }
    void setIcon(const QString& v);
    qint64 sortIndex() const { return m_f.sortIndex; }
    void setSortIndex(qint64 v);
    const QDateTime& createdAt() const { return m_f.createdAt; }
    void setCreatedAt(const QDateTime& v);
    const QDateTime& updatedAt() const { return m_f.updatedAt; }
    void setUpdatedAt(const QDateTime& v);
    std::optional<qint64> hotkeyKeyCode() const { return m_f.hotkeyKeyCode; }
    void setHotkeyKeyCode(std::optional<qint64> v);
    const std::optional<QString>& hotkeyKeyLabel() const { return m_f.hotkeyKeyLabel; }
    void setHotkeyKeyLabel(const std::optional<QString>& v);
    std::optional<qint64> hotkeyModifiers() const { return m_f.hotkeyModifiers; }
    void setHotkeyModifiers(std::optional<qint64> v);
    const QStringList& savedStateOptionsRaw() const { return m_f.savedStateOptionsRaw; }
    void setSavedStateOptionsRaw(const QStringList& v);
    bool autoSaveEnabled() const { return m_f.autoSaveEnabled; }
    void setAutoSaveEnabled(bool v);
    bool addsLaunchedApps() const { return m_f.addsLaunchedApps; }
    void setAddsLaunchedApps(bool v);
    bool closeOtherWindows() const { return m_f.closeOtherWindows; }
    void setCloseOtherWindows(bool v);
    bool minimizeOtherWindows() const { return m_f.minimizeOtherWindows; }
    void setMinimizeOtherWindows(bool v);
    const std::optional<QByteArray>& appVolumesData() const { return m_f.appVolumesData; }
    void setAppVolumesData(const std::optional<QByteArray>& v);
    const QStringList& keepOtherWindowsBundleIDs() const { return m_f.keepOtherWindowsBundleIDs; }
    void setKeepOtherWindowsBundleIDs(const QStringList& v);
    bool closeOtherAppsWindows() const { return m_f.closeOtherAppsWindows; }
    void setCloseOtherAppsWindows(bool v);
    const QStringList& keepOtherAppsBundleIDs() const { return m_f.keepOtherAppsBundleIDs; }
    void setKeepOtherAppsBundleIDs(const QStringList& v);
    const QStringList& keepVisibleBundleIDs() const { return m_f.keepVisibleBundleIDs; }
    void setKeepVisibleBundleIDs(const QStringList& v);
    const QStringList& contentOffBundleIDs() const { return m_f.contentOffBundleIDs; }
    void setContentOffBundleIDs(const QStringList& v);
    const QStringList& disabledStateOptionsRaw() const { return m_f.disabledStateOptionsRaw; }
    void setDisabledStateOptionsRaw(const QStringList& v);

    // --- relationships (unordered; the children point back through their workspace()) ---
    // Attaching a child sets its workspace (moving it from any other) and notifies
    // "windows"/"launchProfiles"/"snapshots"/"rules". A child attached to a workspace that
    // belongs to a context is inserted into that context.
    const QList<WindowEntry*>& windows() const { return m_windows; }
    void addWindow(WindowEntry* entry);
    const QList<LaunchProfile*>& launchProfiles() const { return m_launchProfiles; }
    void addLaunchProfile(LaunchProfile* profile);
    // Appends a launch profile for `bundleID` named `appName` after the others (an order at the
    // very top of the range is shared, not wrapped), unless the workspace has one for it.
    // Returns whether it added one. Does not save and does not touch updatedAt.
    bool appendLaunchProfile(const QString& bundleID, const QString& appName);
    const QList<Snapshot*>& snapshots() const { return m_snapshots; }
    void addSnapshot(Snapshot* snapshot);
    const QList<AutomationRule*>& rules() const { return m_rules; }
    void addRule(AutomationRule* rule);
    // New at every change of the list of rules or of a listed rule's fields, and never the same
    // for two workspaces (numbers of AutomationRule::snapshotInputsVersion()).
    quint64 rulesVersion() const { return m_rulesVersion; }

    // Readers' orders: windows by `order`, profiles by `order` (ties keep list order),
    // snapshots by `createdAt` ascending.
    QList<WindowEntry*> windowsInOrder() const;
    QList<LaunchProfile*> launchProfilesInOrder() const;
    QList<Snapshot*> snapshotsByDate() const;

    // --- computed members ---
    // The colour of `colorRaw`; blue when it names none.
    WorkspaceColor color() const;

    // Bundle identifier -> volume (0…1); an application without entry plays at full volume.
    // Unreadable data reads as an empty map. Writing an empty map stores none; a map that
    // cannot be encoded (a number that is not finite) stores none as well.
    QMap<QString, double> appVolumes() const;
    void setAppVolumes(const QMap<QString, double>& volumes);
    // 0.999 or more removes the application's entry; below that, max(0, volume) is stored. A
    // volume that is not a finite number is ignored: nothing is written.
    void setVolume(double volume, const QString& bundleID);

    // Switches an application's saved content on or off (contentOffBundleIDs stays sorted).
    void setContent(bool on, const QString& bundleID);
    void setKeptOtherApp(const QString& bundleID, bool kept);
    void setKeptOtherWindowsApp(const QString& bundleID, bool kept);

    // What a switch closes among other applications' windows; none unless
    // closeOtherAppsWindows.
    std::optional<CloseOtherApps> closeOtherApps() const;
    // The content kinds switched off; unknown texts are skipped.
    QSet<SavedStateOption> disabledStateOptions() const;

    // The hot key of the three stored fields: none unless all three are present, the key code
    // lies in 0…4294967295 and the modifiers hold only the four modifier bits. Writing sets (or
    // clears) the key code, the label and the modifiers, in that order.
    std::optional<Hotkey> hotkey() const;
    void setHotkey(const std::optional<Hotkey>& hotkey);

    // Trims white space and line breaks at both ends; an empty result leaves the name alone.
    // updatedAt is not touched.
    void rename(const QString& newName);

    // --- summaries ---
    // The bundle identifiers of the launch profiles and the saved windows.
    QSet<QString> appBundleIDs() const;
    // appName of the launch profiles in profile order.
    QStringList appNames() const;
    // "No apps", or the first `limit` names joined by " · ", plus " +N" for the rest.
    QString appSummary(int limit) const;
    // Saved windows, and distinct displays among them (UUID when saved, else the name).
    std::pair<int, int> windowAndDisplayCounts() const;

private:
    friend class ModelContext;
    friend class WorkspaceChild;
    friend class WindowEntry;
    friend class LaunchProfile;
    friend class Snapshot;
    friend class AutomationRule;

    // Keeps the lists in step when a child's workspace changes.
    void attachChild(PersistentModel* child);
    void detachChild(PersistentModel* child);
    // Drops a child from its list without notification (the child is being destroyed).
    void forgetChild(PersistentModel* child);
    // Adds a child read from the store (no notification, no change).
    void linkLoadedChild(PersistentModel* child);

    void setSortedSetMember(QStringList& list, const char* property, const QString& value,
                            bool present);

    Fields m_f;
    QList<WindowEntry*> m_windows;
    QList<LaunchProfile*> m_launchProfiles;
    QList<Snapshot*> m_snapshots;
    QList<AutomationRule*> m_rules;
    quint64 m_rulesVersion = 0;
};

} // namespace zenspan
