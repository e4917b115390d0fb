#pragma once

#include "model/PersistentModel.h"

#include <QPointer>

namespace zenspan {

class Workspace;

// A stored model that belongs to one workspace (window entry, launch profile, snapshot,
// automation rule). The workspace's list and the child's back pointer are kept in step.
class WorkspaceChild : public PersistentModel {
    Q_OBJECT
public:
    ~WorkspaceChild() override;

    // The owning workspace, or null.
    Workspace* workspace() const;
    // Moves the child to `workspace` (null detaches it), updating both workspaces' lists;
    // notifies "workspace" here and the list's name on each workspace touched. Attaching to a
    // workspace of a context inserts the child into that context (and a new workspace into
    // the child's context). A new child taken off a new workspace belongs to the caller again.
    // A deleted child ignores the call.
    void setWorkspace(Workspace* workspace);

protected:
    using PersistentModel::PersistentModel;

private:
    friend class Workspace;
    friend class ModelContext;

    QPointer<Workspace> m_workspace;
};

} // namespace zenspan
