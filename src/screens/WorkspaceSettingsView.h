#pragma once

#include "model/Hotkey.h"
#include "screens/KeptAppsList.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QUuid>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zenspan {

class ColorPalette;
class FocusGroup;
class HotkeyCenter;
class HotkeyRecorder;
class ModelContext;
class Workspace;

// The sheet in which the user edits one workspace's own options: name, colour, icon, hot key,
// whether Auto Save adds launched applications, what a switch does with other windows, each
// with its exceptions. Every control writes the workspace and saves at once; the name is
// committed on Return, Done, Escape and when the sheet closes. 480 × 640.
//
// The workspace is held by id and fetched again for every write: once it has been deleted the
// sheet touches nothing and closes.
// Object names: "workspaceSettings", "settingsName", "settingsColor" (a ColorPalette), "settingsIcon"
// (one checkable button per icon, named by its symbol), "settingsHotkey" (a HotkeyRecorder),
// "settingsAlsoUsedBy", "settingsAddsLaunchedApps", "settingsAutoSaveNote",
// "settingsMinimizeOthers", "settingsCloseOthers", "settingsSwitchNote", "settingsKeptWindows",
// "settingsCloseOtherApps", "settingsKeptApps", "settingsDone".
class WorkspaceSettingsView final : public QDialog {
    Q_OBJECT
public:
    // The 16 icons of the grid, in its order; the first is every new workspace's.
    static const QStringList& iconChoices();
    // "Also used by “A”, “B” — the workspace higher in the sidebar gets it."; empty for none.
    static QString alsoUsedByText(const QStringList& names);

    WorkspaceSettingsView(Workspace& workspace, HotkeyCenter* center, ModelContext& context, ChooseApps chooseApps = {},
                          QWidget* parent = nullptr);
    ~WorkspaceSettingsView() override;

    QString nameText() const;
    void commitName();
    void finish();

    void reject() override; // Escape

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Workspace* workspace() const;
    bool save();
    void refresh();
    void setHotkey(const std::optional<Hotkey>& hotkey);
    void setKept(const QString& bundleID, bool kept, bool otherApps);
    QWidget* buildIconGrid();

    QUuid m_id;
    QPointer<ModelContext> m_context;
    QPointer<HotkeyCenter> m_center;
    bool m_finishing = false;

    QLineEdit* m_name = nullptr;
    ColorPalette* m_palette = nullptr;
    QList<QToolButton*> m_icons;
    FocusGroup* m_iconFocus = nullptr;
    HotkeyRecorder* m_recorder = nullptr;
    QLabel* m_alsoUsedBy = nullptr;
    QCheckBox* m_addsLaunched = nullptr;
    QLabel* m_autoSaveNote = nullptr;
    QCheckBox* m_minimize = nullptr;
    QCheckBox* m_close = nullptr;
    QLabel* m_switchNote = nullptr;
    KeptAppsList* m_keptWindows = nullptr;
    QCheckBox* m_closeOtherApps = nullptr;
    KeptAppsList* m_keptApps = nullptr;
};

} // namespace zenspan
