#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <variant>

class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace zenspan {

// Picks applications: opens the application chooser over `parent` and calls `done` with the
// chosen desktop ids (an empty list when cancelled). Filled by the application.
using ChooseApps = std::function<void(QWidget* parent, std::function<void(QStringList chosen)> done)>;

// One list of application exceptions of the workspace settings: "Except", the excepted
// applications with a remove button each, and a way to add one. It stores nothing: every
// addition and removal goes to `set`, and the owner gives the new list back with setBundleIDs().
// Object names: "keptAppsList", "keptAppsEmpty", "keptAppRow" (one per entry, with
// "keptAppName" and "keptAppRemove"), "keptAppsAddMenu" or "keptAppsAddButton".
class KeptAppsList final : public QWidget {
    Q_OBJECT
public:
    // The candidates are the workspace's applications, in this order.
    struct WorkspaceApps {
        QStringList bundleIDs;
    };
    // The candidates are chosen with the application chooser.
    struct ApplicationsFolder {};
    using Source = std::variant<WorkspaceApps, ApplicationsFolder>;
    using Set = std::function<void(const QString& bundleID, bool kept)>;

    KeptAppsList(const QStringList& bundleIDs, const QString& emptyText, Source source, Set set,
                 ChooseApps chooseApps = {}, QWidget* parent = nullptr);

    void setBundleIDs(const QStringList& bundleIDs);
    const QStringList& bundleIDs() const { return m_bundleIDs; }
    // The candidates not yet excepted (WorkspaceApps), in the candidates' order.
    QStringList remainingCandidates() const;

    // The application's name: its desktop entry's name without ".app"; the id itself when it is
    // not installed.
    static QString displayName(const QString& bundleID);

    // Adds each chosen application (one `set` call each, in order).
    void addChosen(const QStringList& bundleIDs);
    void chooseApps();

private:
    void rebuild();

    QStringList m_bundleIDs;
    QString m_emptyText;
    Source m_source;
    Set m_set;
    ChooseApps m_chooseApps;
    QVBoxLayout* m_rows = nullptr;
    QToolButton* m_addMenu = nullptr;
    QPushButton* m_addButton = nullptr;
};

} // namespace zenspan
