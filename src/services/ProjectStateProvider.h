#pragma once

#include "services/AppStateProvider.h"
#include "services/JetBrainsProjects.h"
#include "services/LaunchService.h"
#include "services/VSCodeProjects.h"
#include "support/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zenspan {

// The project (or notes vault) each window of a code or notes editor shows, read from the
// editors' own files: the JetBrains IDEs and Android Studio, the VS Code family, Obsidian.
// Reopening hands the folder (or Obsidian's vault address) to the editor.
class ProjectStateProvider final : public AppStateProvider {
public:
    // The installed application's version, none when unknown (JetBrains: product-info.json
    // beside its launcher).
    using AppVersion = std::function<std::optional<QString>(const QString& bundleID)>;
    // Folders with exactly that name (the name is a literal, never a pattern). Runs off the GUI
    // thread.
    using FolderSearch = std::function<QStringList(const QString& name)>;

    // How long the search for a folder by name may take.
    static constexpr std::chrono::milliseconds searchTimeout{3000};

    // `supportDirectory`: where the editors keep their settings ($XDG_CONFIG_HOME); `home`: the
    // user's home folder.
    ProjectStateProvider(std::shared_ptr<LaunchService> launch, QString supportDirectory, QString home,
                         Clock& clock, AppVersion appVersion = {}, FolderSearch search = {});

    bool handles(const QString& bundleID) const override;
    bool everyWindowHasState() const override { return false; }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override;
    QCoro::Task<> reopen(WindowState state, QString bundleID) override;

    QList<JetBrainsProjects::Entry> jetBrainsProjects(const QString& bundleID) const;
    // A JetBrains IDE's recent projects from its settings below `supportDirectory`, in the
    // folder of `version` (or the newest). `id`: the IDE's identifier as the tables know it.
    // Touches the disk: the capture calls it off the GUI thread.
    static QList<JetBrainsProjects::Entry> jetBrainsProjects(const QString& supportDirectory, const QString& home,
                                                             const QString& id, const std::optional<QString>& version);
    QList<VSCodeProjects::Entry> vsCodeProjects(const QString& bundleID) const;
    // The VS Code family's folders and workspaces from their "workspace.json" files below
    // `supportDirectory`. Touches the disk: the capture calls it off the GUI thread.
    static QList<VSCodeProjects::Entry> vsCodeProjects(const QString& supportDirectory, const QString& bundleID);
    // The folder at `path` holds a ".idea" folder.
    static bool isJetBrainsProject(const QString& path);
    // Folders named `name` below `home`: plocate's basename search when installed and it finds
    // one, else (no plocate, no database, nothing found) a walk of the home folder (5 levels,
    // hidden folders skipped, within what is left of `budget`). Blocking: call it off the GUI
    // thread.
    static QStringList findFolder(const QString& name, const QString& home,
                                  std::chrono::milliseconds budget = std::chrono::milliseconds(2000));
    // A JetBrains IDE's version from the product-info.json beside the launcher its desktop entry
    // starts; none when there is none.
    static std::optional<QString> installedVersion(const QString& bundleID);

    const QString& supportDirectory() const { return m_supportDirectory; }

private:
    std::shared_ptr<LaunchService> m_launch;
    QString m_supportDirectory;
    QString m_home;
    Clock* m_clock;
    AppVersion m_appVersion;
    FolderSearch m_search;
};

} // namespace zenspan
