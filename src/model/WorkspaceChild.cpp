#include "model/WorkspaceChild.h"

#include "model/Workspace.h"

namespace zenspan {

WorkspaceChild::~WorkspaceChild()
{
    // A child destroyed while still listed (a new one its creator dropped) leaves the list.
    if (Workspace* w = m_workspace.data())
        w->forgetChild(this);
}

Workspace* WorkspaceChild::workspace() const
{
    return m_workspace.data();
}

void WorkspaceChild::setWorkspace(Workspace* workspace)
{
    if (isDeleted())
        return;
    Workspace* old = m_workspace.data();
    if (old != workspace) {
        if (old)
            old->detachChild(this);
        m_workspace = workspace;
        if (workspace)
            workspace->attachChild(this);
    }
    didWrite("workspace");
}

} // namespace zenspan
