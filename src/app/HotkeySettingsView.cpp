/*
 * Shows and edits the capture hot key and one hot key per workspace, each with its conflict. Edits
 * leave through the recorders' hotkeyEdited signals: the capture key goes to the app state, a
 * workspace's key through setHotkey into the context. Changes return through three signals that
 * all end in refresh, which rebuilds the rows only when the list of workspaces differs and
 * otherwise updates the recorders in place. Once the context or the app state is gone, refresh
 * does nothing.
 */
#include "app/HotkeySettingsView.h"

#include "automation/HotkeyCenter.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/WorkspaceHotkey.h"
#include "screens/WorkspaceIconTile.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "screens/HotkeyRecorder.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zenspan {

HotkeySettingsView::HotkeySettingsView(AppState& appState, HotkeyCenter& center, ModelContext& context, QWidget* parent)
    : QWidget(parent), m_appState(&appState), m_center(&center), m_context(&context) {
    setObjectName(QStringLiteral("hotkeySettings"));
    auto* page = new QVBoxLayout(this);
    page->setSpacing(12);

    auto* captureBox = new QGroupBox(this);
    auto* captureRows = new QFormLayout(captureBox);
    m_captureRecorder = new HotkeyRecorder(&center, &context, captureBox);
    m_captureRecorder->setObjectName(QStringLiteral("captureHotkeyRecorder"));
    m_captureRecorder->setAction(HotkeyAction::capture());
    m_captureRecorder->setHotkey(appState.captureHotkey());
    connect(m_captureRecorder, &HotkeyRecorder::hotkeyEdited, this, [this](const std::optional<Hotkey>& hotkey) {
        if (m_appState)
            m_appState->setCaptureHotkey(hotkey);
    });
    captureRows->addRow(localized("Capture current workspace"), m_captureRecorder);
    page->addWidget(captureBox);

    auto* switchBox = new QGroupBox(localized("Switch to workspace"), this);
    m_rows = new QVBoxLayout(switchBox);
    page->addWidget(switchBox);

    auto* note = new QLabel(localized("Shortcuts work everywhere, even when Zenspan is in the background. If two "
                                      "workspaces share one, the higher one in the sidebar gets it."),
                            this);
    note->setObjectName(QStringLiteral("hotkeyFootnote"));
    note->setWordWrap(true);
    AppStyle::makeCaption(note);
    page->addWidget(note);
    page->addStretch(1);

    connect(&appState, &AppState::captureHotkeyChanged, this, &HotkeySettingsView::refresh);
    connect(&center, &HotkeyCenter::conflictsChanged, this, &HotkeySettingsView::refresh);
    connect(&context, &ModelContext::didSave, this, &HotkeySettingsView::refresh);
    // Fills the page for the first time; it comes last because it uses m_rows and the capture
    // recorder made above.
    refresh();
}

// Expects a live context, which refresh checks before calling.
void HotkeySettingsView::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleting a layout item leaves its widget alive. The widget is hidden at once but
            // deleted later, since a rebuild can be set off by a save that began in one of these
            // recorders' own signals.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old recorders are about to be deleted, so their pointers must not stay in the map.
    m_recorders.clear();
    QList<Workspace*> workspaces;
    if (auto fetched = m_context->fetchWorkspaces())
        workspaces = HotkeyPlan::inSidebarOrder(*fetched);
    if (workspaces.isEmpty()) {
        auto* empty = new QLabel(localized("No workspaces yet."), this);
        empty->setObjectName(QStringLiteral("noWorkspacesText"));
        AppStyle::setTextColor(empty, AppStyle::secondary(this));
        m_rows->addWidget(empty);
        return;
    }
    for (Workspace* w : workspaces) {
        // The edit handler captures the id instead of the pointer, so an edit looks the workspace
        // up again and does nothing if it has been deleted.
        const QUuid id = w->id();
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("hotkeyRow"));
        row->setProperty("workspaceID", id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new WorkspaceIconTile(w, 20, row), 0, Qt::AlignVCenter);
        auto* name = new QLabel(w->name(), row);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto* recorder = new HotkeyRecorder(m_center, m_context, row);
        recorder->setObjectName(QStringLiteral("workspaceHotkeyRecorder"));
        recorder->setAction(HotkeyAction::switchTo(w->id()));
        recorder->setHotkey(w->hotkey());
        connect(recorder, &HotkeyRecorder::hotkeyEdited, this,
                [this, id](const std::optional<Hotkey>& hotkey) { setHotkey(hotkey, id); });
        line->addWidget(recorder);
        m_rows->addWidget(row);
        m_recorders.insert(id, recorder);
    }
}

void HotkeySettingsView::setHotkey(const std::optional<Hotkey>& hotkey, const QUuid& workspaceID) {
    Workspace* w = m_context ? m_context->workspace(workspaceID) : nullptr;
    if (!w)
        return;
    // Not stored, so not shown as set: the former hot key, and the reason under it.
    if (const auto error = storeWorkspaceHotkey(*m_context, *w, hotkey)) {
        // The recorder is looked up only after the save attempt, as the rows may have been rebuilt
        // meanwhile; value gives null for an unknown id.
        if (HotkeyRecorder* recorder = m_recorders.value(workspaceID)) {
            recorder->setHotkey(w->hotkey());
            recorder->setError(*error);
        }
    }
}

void HotkeySettingsView::refresh() {
    if (!m_context || !m_appState)
        return;
    // Two strings per workspace, id then name, in sidebar order. Adding, removing, renaming or
    // moving a workspace changes the key; a new hot key does not, so its recorder survives.
    QStringList key;
    if (auto fetched = m_context->fetchWorkspaces()) {
        for (Workspace* w : HotkeyPlan::inSidebarOrder(*fetched))
            key << w->id().toString() << w->name();
    }
    // With no workspaces the first key equals the empty m_rowKey, so m_built is what makes the
    // first call show the placeholder text.
    if (!m_built || key != m_rowKey) {
        m_built = true;
        m_rowKey = key;
        rebuildRows();
    }
    // A recording in progress is left alone, so a save elsewhere does not disturb it; the conflict
    // below is updated regardless.
    if (!m_captureRecorder->isRecording() && m_captureRecorder->hotkey() != m_appState->captureHotkey())
        m_captureRecorder->setHotkey(m_appState->captureHotkey());
    m_captureRecorder->setConflict(m_center ? m_center->conflict(HotkeyAction::capture()) : std::nullopt);
    for (auto it = m_recorders.constBegin(); it != m_recorders.constEnd(); ++it) {
        Workspace* w = m_context->workspace(it.key());
        if (!w)
            continue;
        HotkeyRecorder* recorder = it.value();
        if (!recorder->isRecording() && recorder->hotkey() != w->hotkey())
            recorder->setHotkey(w->hotkey());
        recorder->setConflict(m_center ? m_center->conflict(HotkeyAction::switchTo(it.key())) : std::nullopt);
    }
}

} // namespace zenspan
