/*
 * Builds the page for one workspace and takes it down when the workspace can no longer be shown.
 * Model changes, context saves and the workspace's destruction lead to updateShown, which switches
 * to the empty page and clears pointers into the old one; setTab, updateBanner and
 * isShowingWorkspace then go by these null pointers. Choosing another tab replaces the tab host
 * with a newly built one, so state held only in a tab's view does not outlast the switch. The
 * removal is final: nothing here builds the page a second time.
 */
#include "screens/WorkspaceDetailView.h"

#include "widgets/LimitedModeBanner.h"
#include "layout_editor/LayoutTabView.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/AppsTabView.h"
#include "screens/AutomationTabView.h"
#include "screens/DetailHeader.h"
#include "screens/MissingDisplaysNote.h"
#include "screens/TimelineView.h"
#include "screens/WorkspaceStatisticsView.h"
#include "services/AppDependencies.h"
#include "support/Localization.h"
#include "widgets/FocusRing.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zenspan {

WorkspaceDetailView::WorkspaceDetailView(Workspace* workspace, std::function<void()> onDelete,
                                         ScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_env(std::move(environment)) {
    setObjectName(QStringLiteral("workspaceDetailView"));
    m_pages = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("detailEmpty"));
    m_pages->addWidget(m_empty);
    // Without a showable workspace only the empty page exists: the pointers to the other widgets
    // stay null and no signal is connected.
    if (!isShowable(workspace)) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    showFocusRing(m_scroll);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(m_scroll);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(28, 20, 28, 32);
    m_content->setSpacing(20);
    m_content->setAlignment(Qt::AlignTop);

    m_header = new DetailHeader(workspace, std::move(onDelete), m_env, content);
    m_content->addWidget(m_header);
    // The application state is dereferenced without a test here and below, so the environment must
    // supply it whenever the workspace is showable.
    m_content->addWidget(new MissingDisplaysNote(workspace, *m_env.appState, content));

    auto* tabRow = new QHBoxLayout;
    m_tabBar = new TabBar(m_tab, content);
    connect(m_tabBar, &TabBar::tabChosen, this, &WorkspaceDetailView::setTab);
    tabRow->addWidget(m_tabBar, 0, Qt::AlignVCenter);
    tabRow->addStretch(1);
    m_autoSave = new QCheckBox(localized("Auto Save"), content);
    m_autoSave->setObjectName(QStringLiteral("autoSaveToggle"));
    m_autoSave->setToolTip(localized("Saves the workspace's windows as you work; every save is kept in Snapshots."));
    // Set before toggled is connected, so showing the stored choice does not write and save it
    // again.
    m_autoSave->setChecked(workspace->autoSaveEnabled());
    connect(m_autoSave, &QCheckBox::toggled, this, &WorkspaceDetailView::setAutoSave);
    tabRow->addWidget(m_autoSave, 0, Qt::AlignVCenter);
    m_content->addLayout(tabRow);

    // Runs before the stretch is added, so the first tab host lands right under the tab row and
    // the stretch stays last.
    rebuildTabHost();
    m_content->addStretch(1);
    m_scroll->setWidget(content);
    m_pages->addWidget(m_scroll);
    m_pages->setCurrentWidget(m_scroll);

    connect(workspace, &PersistentModel::changed, this, [this](const char* property) {
        if (QByteArray(property) == "autoSaveEnabled" && m_workspace && m_autoSave->isChecked() != m_workspace->autoSaveEnabled()) {
            // Without the blocker, copying the model's value into the box would emit toggled, run
            // setAutoSave and save the store once more.
            const QSignalBlocker block(m_autoSave);
            m_autoSave->setChecked(m_workspace->autoSaveEnabled());
        }
        updateShown();
    });
    // Qt clears a QPointer before it emits destroyed, so m_workspace is already null when
    // updateShown tests it.
    connect(workspace, &QObject::destroyed, this, &WorkspaceDetailView::updateShown);
    if (m_env.context)
        connect(m_env.context, &ModelContext::didSave, this, &WorkspaceDetailView::updateShown);
    connect(m_env.appState, &AppState::accessibilityTrustedChanged, this, &WorkspaceDetailView::updateBanner);
    updateBanner();
}

WorkspaceDetailView::~WorkspaceDetailView() = default;

Workspace* WorkspaceDetailView::workspace() const { return m_workspace.data(); }

bool WorkspaceDetailView::isShowable(const Workspace* workspace) {
    return workspace && !workspace->isDeleted() && workspace->modelContext();
}

bool WorkspaceDetailView::isShowingWorkspace() const { return m_scroll && m_pages->currentWidget() == m_scroll; }

void WorkspaceDetailView::updateShown() {
    // A null m_scroll means the page was never built or is already gone, so further signals do
    // nothing.
    if (isShowable(m_workspace) || !m_scroll)
        return;
    // The workspace is gone: show nothing, and let nothing read it any more.
    m_pages->setCurrentWidget(m_empty);
    m_pages->removeWidget(m_scroll);
    // Deletion waits for the event loop, since a widget inside the page may still be running the
    // code that led here. The pointers are cleared at once, so the other methods stop using the
    // page before it is deleted.
    m_scroll->deleteLater();
    m_scroll = nullptr;
    m_header = nullptr;
    m_tabBar = nullptr;
    m_autoSave = nullptr;
    m_tabHost = nullptr;
}

void WorkspaceDetailView::updateBanner() {
    if (!m_content)
        return;
    // m_scroll is part of the condition because m_content is not reset when the page goes; it
    // keeps a banner from being inserted after that.
    const bool show = !m_env.appState->isAccessibilityTrusted() && m_scroll;
    // An existing banner is kept, so repeated calls do not stack up several. Without dependencies
    // or a clock none is made.
    if (show && !m_banner && m_env.dependencies && m_env.clock) {
        m_banner = new LimitedModeBanner(*m_env.appState, m_env.dependencies->permissions(), *m_env.clock,
                                         m_content->parentWidget());
        m_content->insertWidget(0, m_banner);
    } else if (!show && m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
}

void WorkspaceDetailView::setTab(Tab tab) {
    if (!m_tabBar)
        return;
    // The bar is set before the early return, so it shows the right tab even when the current one
    // is asked for again.
    m_tabBar->setSelection(tab);
    if (m_tab == tab)
        return;
    // Stored first, because rebuildTabHost reads m_tab to pick the view.
    m_tab = tab;
    rebuildTabHost();
}

void WorkspaceDetailView::rebuildTabHost() {
    QWidget* parent = m_content->parentWidget();
    int index = -1;
    if (m_tabHost) {
        // Looked up on each rebuild because the banner shifts it: header, note and tab row take
        // positions 0 to 2, so the host is at 3, or at 4 while the banner is shown.
        index = m_content->indexOf(m_tabHost);
        m_content->removeWidget(m_tabHost);
        m_tabHost->deleteLater();
    }
    // Each tab's own view goes here.
    m_tabHost = new QWidget(parent);
    m_tabHost->setObjectName(QStringLiteral("tabHost"));
    m_tabHost->setProperty("tab", DetailTabs::key(m_tab));
    auto* layout = new QVBoxLayout(m_tabHost);
    layout->setContentsMargins(0, 0, 0, 0);
    // When a service this tab needs is missing, the host stays empty but still holds its place in
    // the layout, where the next rebuild finds it.
    if (m_tab == Tab::layout && isShowable(m_workspace) && m_env.appState && m_env.controller && m_env.context &&
        m_env.clock)
        layout->addWidget(new LayoutTabView(m_workspace, *m_env.appState, *m_env.controller, *m_env.context,
                                            *m_env.clock, m_env.chooseApplications, m_tabHost));
    else if (m_tab == Tab::apps)
        layout->addWidget(new AppsTabView(m_workspace, m_env, {}, m_tabHost));
    else if (m_tab == Tab::automation)
        layout->addWidget(new AutomationTabView(m_workspace, m_env, m_tabHost));
    else if (m_tab == Tab::timeline)
        layout->addWidget(new TimelineView(m_workspace, m_env, m_tabHost));
    else if (m_tab == Tab::statistics && m_env.context && m_env.clock)
        layout->addWidget(new WorkspaceStatisticsView(m_workspace, *m_env.context, *m_env.clock, {}, m_tabHost));
    // A rebuild puts the new host where the old one was, ahead of the stretch; only the first
    // call, with index -1, appends.
    if (index >= 0)
        m_content->insertWidget(index, m_tabHost);
    else
        m_content->addWidget(m_tabHost);
}

void WorkspaceDetailView::setAutoSave(bool on) {
    // A workspace that is deleted or has left its context is not written to.
    if (!isShowable(m_workspace))
        return;
    m_workspace->setAutoSaveEnabled(on);
    // Saved at once, so the choice is not lost on quit; a save error is dropped, the change
    // stays pending for the next save.
    if (m_env.context)
        (void)m_env.context->save();
}

} // namespace zenspan
