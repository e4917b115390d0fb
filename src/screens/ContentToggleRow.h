#pragma once

#include "screens/AppsTabModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;

namespace zenspan {

class Workspace;

// The switch that turns an application's saved content on or off in a workspace ("Restore
// tabs", "Restore folders", "Reopen documents & projects"). Switching writes the workspace's
// content-off list and saves; it touches no window.
//
// Object name: "contentToggle" (property "kind": "tabs", "folders", "documents").
class ContentToggleRow final : public QWidget {
    Q_OBJECT
public:
    ContentToggleRow(Workspace* workspace, const QString& bundleID, AppContentToggle kind, std::function<void()> save,
                     QWidget* parent = nullptr);

    static QString label(AppContentToggle kind);
    QCheckBox* toggle() const { return m_toggle; }
    void refresh();

private:
    QPointer<Workspace> m_workspace;
    QString m_bundleID;
    std::function<void()> m_save;
    QCheckBox* m_toggle = nullptr;
};

} // namespace zenspan
