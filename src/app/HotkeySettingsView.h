#pragma once

#include "model/Hotkey.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zenspan {

class AppState;
class HotkeyCenter;
class HotkeyRecorder;
class ModelContext;
class Workspace;

// The Hotkeys page of the settings: the capture hot key, then one row per workspace in sidebar
// order with its hot key, each with the conflict that keeps it from working. Edits values only;
// the hot-key wiring plans and registers anew from the saves and the capture hot key's changes.
// A workspace hot key that cannot be saved is taken back and the row says why.
// Object names: "hotkeySettings", "captureHotkeyRecorder", "noWorkspacesText", "hotkeyRow" (one
// per workspace, property "workspaceID", holding a "workspaceHotkeyRecorder"), "hotkeyFootnote".
class HotkeySettingsView final : public QWidget {
    Q_OBJECT
public:
    HotkeySettingsView(AppState& appState, HotkeyCenter& center, ModelContext& context, QWidget* parent = nullptr);

    HotkeyRecorder* captureRecorder() const { return m_captureRecorder; }
    HotkeyRecorder* recorder(const QUuid& workspaceID) const { return m_recorders.value(workspaceID); }
    // The write side of a workspace row: sets the hot key and saves; on a failed save the
    // workspace keeps its former hot key and the row shows the error.
    void setHotkey(const std::optional<Hotkey>& hotkey, const QUuid& workspaceID);

private:
    void rebuildRows();
    void refresh();

    QPointer<AppState> m_appState;
    QPointer<HotkeyCenter> m_center;
    QPointer<ModelContext> m_context;
    HotkeyRecorder* m_captureRecorder = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QHash<QUuid, HotkeyRecorder*> m_recorders;
    // What the rows show: ids, names, order and looks; rows are made anew when it changes.
    QStringList m_rowKey;
    bool m_built = false;
};

} // namespace zenspan
