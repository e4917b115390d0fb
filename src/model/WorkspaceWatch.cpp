/*
 * Merges change signals from a workspace and its listed children into one coalesced notification.
 * Child signals go straight to the coalescer; workspace signals first note whether a list changed,
 * so that the next notification reconnects children before it is emitted.
 */
#include "model/WorkspaceWatch.h"

#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/CoalescedCall.h"

namespace zenspan {

WorkspaceWatch::WorkspaceWatch(Workspace* workspace, QObject* parent, Children children)
    : QObject(parent), m_workspace(workspace), m_which(children),
      m_tell(new CoalescedCall([this] { tell(); }, this)) {
    if (!workspace)
        return;
    connect(workspace, &PersistentModel::changed, this, [this](const char* property) {
        // Wrapped so that the comparisons below test the text, not the pointer's address.
        const QByteArray name(property);
        if (name == "windows" || name == "launchProfiles")
            m_listsChanged = true;
        m_tell->request();
    });
    // The end is told at once: a view must not read the workspace once it is gone.
    connect(workspace, &QObject::destroyed, this, &WorkspaceWatch::changed);
    watchChildren();
}

void WorkspaceWatch::tell() {
    if (m_listsChanged) {
        // Cleared before the lists are read, so a change arriving during the read marks them for
        // another pass.
        m_listsChanged = false;
        watchChildren();
    }
    emit changed();
}

void WorkspaceWatch::watch(PersistentModel* child) {
    Child& watched = m_children[child];
    watched.listed = m_listing;
    // A live entry is already connected, and connecting again would double its requests. Null
    // means a new entry, or one whose former child died, taking its connection along.
    if (watched.alive)
        return;
    watched.alive = child;
    watched.connection = connect(child, &PersistentModel::changed, m_tell, &CoalescedCall::request);
}

void WorkspaceWatch::watchChildren() {
    if (!m_workspace) {
        for (const Child& child : std::as_const(m_children))
            disconnect(child.connection);
        m_children.clear();
        return;
    }
    // Children listed now carry this listing's number; the others are let go.
    ++m_listing;
    for (WindowEntry* entry : m_workspace->windows())
        watch(entry);
    if (m_which == Children::windowsAndProfiles)
        for (LaunchProfile* profile : m_workspace->launchProfiles())
            watch(profile);
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (it->listed == m_listing) {
            ++it;
            continue;
        }
        // Goes through the stored connection because the key may point to a destroyed child;
        // disconnecting an ended connection does nothing.
        disconnect(it->connection);
        it = m_children.erase(it);
    }
}

} // namespace zenspan
