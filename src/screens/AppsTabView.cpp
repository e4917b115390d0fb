/*
 * Connects the workspace model to a card of AppRow widgets. Change signals go through
 * scheduleRefresh, which merges them into single calls of refresh; that collects plain values with
 * input, has AppsTabModel::build decide the rows, and then updates or recreates the widgets. User
 * actions come back from the rows as callbacks that save, edit a window's content or remove an
 * application. The refresh code relies on the defaults the constructor puts into m_services.
 */
#include "screens/AppsTabView.h"
#include "support/CoalescedCall.h"

#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "screens/AppRow.h"
#include "screens/LayoutOnlyHint.h"
#include "services/AppDependencies.h"
#include "services/ApplicationDocuments.h"
#include "services/AppVolumeService.h"
#include "services/AudioApps.h"
#include "services/LaunchService.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "layout_editor/LayoutEdits.h"
#include "widgets/CardView.h"
#include "workspace/WorkspaceController.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zenspan {

AppsTabView::AppsTabView(Workspace* workspace, ScreenEnvironment environment, Services services, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_env(std::move(environment)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("appsTab"));
    // Only the services the caller left empty get a default, so supplied ones are kept. The
    // defaults hold the dependencies as a plain pointer, which therefore has to outlive this view.
    if (!m_services.probes.isInstalled) {
        AppDependencies* dependencies = m_env.dependencies;
        m_services.probes.isInstalled = [dependencies](const QString& id) {
            return dependencies && dependencies->launch().isInstalled(id);
        };
    }
    if (!m_services.probes.isAudioCapable) {
        AppDependencies* dependencies = m_env.dependencies;
        QPointer<Workspace> shown = workspace;
        m_services.probes.isAudioCapable = [dependencies, shown](const QString& id) {
            // The workspace is held weakly here, and the probe answers false once it is gone.
            if (!dependencies || !shown)
                return false;
            return AudioApps::isAudioCapable(id, *shown, dependencies->volume(), DesktopEntries::shared());
        };
    }
    if (!m_services.probes.opensDocuments)
        m_services.probes.opensDocuments = [](const QString& id) {
            return std::optional<bool>(ApplicationDocuments::appOpensDocuments(id));
        };
    // With this default AppsTabModel::build does not show the layout-only hint, since the hint
    // needs a false answer.
    if (!m_services.quitKeepsWindows)
        m_services.quitKeepsWindows = [] { return true; };
    if (!m_services.commitEdit)
        m_services.commitEdit = &LayoutEdits::commit;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new CardView(localized("Apps"), this);
    m_card->setObjectName(QStringLiteral("appsCard"));
    layout->addWidget(m_card);
    m_empty = new QLabel(localized("No apps in this workspace."), m_card);
    m_empty->setObjectName(QStringLiteral("appsEmpty"));
    AppStyle::setTextColor(m_empty, AppStyle::secondary(this));
    m_card->addContent(m_empty);
    auto* rowsHost = new QWidget(m_card);
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_card->addContent(rowsHost);
    auto* caption = new QLabel(localized("Launch profile: for an app with saved windows, what those windows reopen — tabs, "
                                         "folders, the project or the file — and you can edit it. For an app without them, "
                                         "what opens when it launches on Switch."),
                               m_card);
    caption->setObjectName(QStringLiteral("appsCaption"));
    AppStyle::makeCaption(caption);
    m_card->addContent(caption);

    // Once for every run of changes (a sync saves every few milliseconds while it applies).
    m_refresh = new CoalescedCall([this] { refresh(); }, this);
    if (workspace)
        connect(workspace, &PersistentModel::changed, this, &AppsTabView::scheduleRefresh);
    if (m_env.context)
        connect(m_env.context, &ModelContext::didSave, this, &AppsTabView::scheduleRefresh);
    if (m_env.appState)
        connect(m_env.appState, &AppState::activeWorkspaceIDChanged, this, &AppsTabView::scheduleRefresh);
    // Which apps play sound is what the volume service last saw: a row may show its volume once
    // an app starts playing.
    if (AppVolumeService* volume = m_env.dependencies ? m_env.dependencies->volume() : nullptr)
        connect(volume, &AppVolumeService::soundChanged, this, &AppsTabView::scheduleRefresh);
    // Fills the tab directly, so that it does not start out empty while waiting for a first
    // signal.
    refresh();
}

// Returns the first row with this identifier, or null. The pointer is good only until a refresh
// replaces the rows, so it should not be kept.
AppRow* AppsTabView::row(const QString& bundleID) const {
    for (AppRow* r : m_rows)
        if (r->row().bundleID == bundleID)
            return r;
    return nullptr;
}

void AppsTabView::scheduleRefresh() { m_refresh->request(); }

// Copies everything the model needs into values. It dereferences the workspace unchecked; refresh
// tests it before calling.
AppsTabModel::Input AppsTabView::input() const {
    AppsTabModel::Input in;
    const Workspace& w = *m_workspace;
    // Rows refer to profiles by their position in this list, so no profile may be skipped here:
    // refresh looks them up again in launchProfiles() by the same index.
    for (const LaunchProfile* p : w.launchProfiles())
        in.profiles.append({p->bundleID(), p->appName(), p->order(), LaunchProfileContent(*p)});
    for (const WindowEntry* e : w.windows())
        in.layouts.append(e->layout());
    // Window positions in this list travel through the content editor and come back to
    // applyContentEdit, which indexes windowsInOrder() again. Both have to use the same sequence.
    for (const WindowEntry* e : w.windowsInOrder())
        in.layoutsByOrder.append(e->layout());
    if (m_env.dependencies) {
        for (const RunningApp& app : m_env.dependencies->launch().runningApps())
            in.running.insert(app.bundleID);
    }
    in.contentOff = w.contentOffBundleIDs();
    in.appVolumes = w.appVolumes();
    in.isActive = m_env.appState && m_env.appState->activeWorkspaceID() == w.id();
    in.quitKeepsWindows = m_services.quitKeepsWindows();
    return in;
}

// Does nothing without a live workspace, which leaves the last rows in place. Otherwise it
// rebuilds the state and reuses the row widgets whenever they already stand for the same profiles
// in the same order.
void AppsTabView::refresh() {
    if (!m_workspace || m_workspace->isDeleted())
        return;
    m_state = AppsTabModel::build(input(), m_services.probes);
    const QList<LaunchProfile*> profiles = m_workspace->launchProfiles();

    QList<LaunchProfile*> wanted;
    for (const AppsTabModel::Row& r : m_state.rows)
        wanted.append(profiles.value(r.profile));
    QList<LaunchProfile*> shown;
    for (AppRow* r : m_rows)
        shown.append(r->profile());

    // Compares profile objects, not identifiers, including their sequence. Keeping the widgets
    // lets the rows preserve expansion and typed text. If A, B are shown and B, A are wanted, all
    // rows are recreated.
    if (wanted == shown) {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setRow(m_state.rows[i]);
    } else {
        // Remembers the expansion by profile, so rows that survive a rebuild open again at their
        // new place, while a new profile starts collapsed.
        QHash<LaunchProfile*, bool> expanded;
        for (AppRow* r : m_rows) {
            expanded.insert(r->profile(), r->isExpanded());
            r->hide();
            // Deferred because this can run inside a click on one of these rows: its remove button
            // leads through removeApp to here. Deleting the row directly would destroy the button
            // while it is still sending its signal.
            r->deleteLater();
        }
        m_rows.clear();
        for (qsizetype i = 0; i < m_state.rows.size(); ++i) {
            LaunchProfile* profile = wanted[i];
            // The callbacks hold the view and the profile weakly, so one that fires after either
            // is gone does nothing.
            const QPointer<AppsTabView> self(this);
            const QPointer<LaunchProfile> weakProfile(profile);
            AppRow::Actions actions;
            actions.editContent = [self](int index, const QString& text) {
                if (self)
                    self->applyContentEdit(index, text);
            };
            actions.remove = [self, weakProfile] {
                if (self && weakProfile)
                    self->removeApp(weakProfile);
            };
            actions.save = [self] {
                if (self)
                    self->save();
            };
            actions.chooser = m_services.chooser;
            actions.appState = m_env.appState;
            actions.volumes = m_env.dependencies ? m_env.dependencies->volume() : nullptr;
            auto* row = new AppRow(m_workspace, profile, m_state.rows[i], actions, m_rowsLayout->parentWidget());
            // Set after construction, and again subject to the row having details: a remembered
            // true has no effect on a row that lost them.
            row->setExpanded(expanded.value(profile, false));
            m_rowsLayout->addWidget(row);
            row->show();
            m_rows.append(row);
        }
    }
    m_empty->setVisible(profiles.isEmpty());

    // The hint is made anew on each refresh, since its list of applications may have changed.
    if (m_hint) {
        m_hint->hide();
        m_hint->deleteLater();
        m_hint = nullptr;
    }
    if (m_state.showsHint) {
        m_hint = new LayoutOnlyHint(m_state.layoutOnlyApps, m_card);
        // Inserts before the last item of the card, which is the caption added at the end of the
        // constructor.
        m_card->contentLayout()->insertWidget(m_card->contentLayout()->count() - 1, m_hint);
        m_hint->show();
    }
}

void AppsTabView::save() {
    if (m_env.context)
        (void)m_env.context->save();   // a failure is dropped: the change stays pending
}

// Writes edited text into a saved window and, if the workspace is the active one, applies the
// change to the open window too. The index is a position in windowsInOrder(), not among the
// windows of one application.
void AppsTabView::applyContentEdit(int index, const QString& text) {
    if (!m_workspace || m_workspace->isDeleted() || !m_env.clock)
        return;
    const QDateTime now = m_env.clock->now();
    const QList<WindowEntry*> entries = m_workspace->windowsInOrder();
    // The editor's index dates from an earlier refresh, and windows may have been removed since.
    if (index < 0 || index >= entries.size())
        return;
    WindowEntry* entry = entries[index];
    const WindowLayout old = entry->layout();
    const WindowLayout edited = WindowContentText::apply(text, old);
    // Text that leads to the same layout ends here, so it causes no save, no commit and no window
    // being restored.
    if (edited == old)
        return;
    entry->setState(edited.state);
    entry->setDocument(edited.document);
    m_services.commitEdit(*m_workspace, now);
    // Read again after the commit, so that the restore below works from what the entry now holds
    // and not from the parsed text. The layout from before the edit is passed along with it.
    const WindowLayout after = entry->layout();
    save();
    if (!m_env.appState || m_env.appState->activeWorkspaceID() != m_workspace->id())
        return;
    const QPointer<Workspace> workspace = m_workspace;
    const QPointer<WorkspaceController> controller = m_env.controller;
    // The task captures weak pointers and layout copies instead of this view, because the view,
    // workspace or controller may be gone by the time it runs. It checks the latter two before
    // use.
    startMainActorTask(controller, [workspace, controller, after, old]() -> QCoro::Task<> {
        if (!workspace || !controller || workspace->isDeleted())
            co_return;
        co_await controller->restoreWindow(after, old, workspace);
    });
}

// Deletes the application's saved windows along with its profile, then saves once for both.
// Windows are matched by bundle identifier, so every window of that application in this workspace
// goes.
void AppsTabView::removeApp(LaunchProfile* profile) {
    if (!m_workspace || m_workspace->isDeleted() || !profile || profile->isDeleted() || !m_env.context)
        return;
    SqliteSnapshotStore store(*m_env.context);
    const QString bundleID = profile->bundleID();
    // Loops over its own copy of the list, because deleting entries can change the workspace's
    // list during the loop.
    for (WindowEntry* entry : QList<WindowEntry*>(m_workspace->windows())) {
        if (entry->bundleID() == bundleID)
            store.deleteWindowEntry(entry);
    }
    m_env.context->remove(profile);
    if (m_env.clock)
        m_workspace->setUpdatedAt(m_env.clock->now());
    save();
    // Refreshes directly instead of through scheduleRefresh, so the row disappears at once.
    refresh();
}

} // namespace zenspan
