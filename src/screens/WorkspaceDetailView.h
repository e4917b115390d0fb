#pragma once

#include "screens/ScreenEnvironment.h"
#include "screens/TabBar.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zenspan {

class DetailHeader;
class LimitedModeBanner;
class MissingDisplaysNote;
class Workspace;

// The detail column of the main window for one workspace: the limited-mode banner while
// Accessibility is off, the header, the missing-displays note, the tab bar with the Auto Save
// switch, and the selected tab's view, in a vertical scroll view. It is made per selected
// workspace and starts on the Layout tab. Once the workspace is deleted (or leaves its context)
// it shows nothing and reads nothing of it.
//
// The Auto Save switch writes the workspace's autoSaveEnabled and saves the store at once.
//
// Object names: "workspaceDetailView", "detailEmpty" (the page shown for a deleted workspace),
// "detailScroll", "limitedModeBanner" (while shown), DetailHeader, MissingDisplaysNote, TabBar,
// "autoSaveToggle", "tabHost" (property "tab": the selected tab's key; holds the tab's view).
class WorkspaceDetailView final : public QWidget {
    Q_OBJECT
public:
    using Tab = DetailTab;

    WorkspaceDetailView(Workspace* workspace, std::function<void()> onDelete, ScreenEnvironment environment,
                        QWidget* parent = nullptr);
    ~WorkspaceDetailView() override;

    Workspace* workspace() const;
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // Whether the workspace's content is shown (false once it is deleted).
    bool isShowingWorkspace() const;

    DetailHeader* header() const { return m_header; }
    QWidget* tabHost() const { return m_tabHost; }

    // Whether the workspace can still be shown: not deleted and still in a context.
    static bool isShowable(const Workspace* workspace);

private:
    void updateShown();
    void updateBanner();
    void rebuildTabHost();
    void setAutoSave(bool on);

    QPointer<Workspace> m_workspace;
    ScreenEnvironment m_env;
    Tab m_tab = Tab::layout;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QPointer<LimitedModeBanner> m_banner;
    DetailHeader* m_header = nullptr;
    TabBar* m_tabBar = nullptr;
    QCheckBox* m_autoSave = nullptr;
    QWidget* m_tabHost = nullptr;
};

} // namespace zenspan
