/*
 * Relays change notices from a workspace and its saved windows and launch profiles through one
 * signal. The child connections are kept in a list, so they can be dropped and made anew when the
 * workspace reports that one of its two lists changed.
 */
#include "screens/WorkspaceWatch.h"

#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

namespace zenspan {

WorkspaceWatch::WorkspaceWatch(Workspace* workspace, QObject* parent) : QObject(parent), m_workspace(workspace) {
    if (!workspace)
        return;
    connect(workspace, &PersistentModel::changed, this, [this](const char* property) {
        const QByteArray name(property);
        // Rewired before the signal goes out, so a slot reacting to it finds new entries already
        // followed.
        if (name == "windows" || name == "launchProfiles")
            watchChildren();
        emit changed();
    });
    connect(workspace, &QObject::destroyed, this, &WorkspaceWatch::changed);
    watchChildren();
}

void WorkspaceWatch::watchChildren() {
    for (const QMetaObject::Connection& c : m_childConnections)
        disconnect(c);
    m_childConnections.clear();
    if (!m_workspace)
        return;
    for (WindowEntry* entry : m_workspace->windows())
        m_childConnections.append(connect(entry, &PersistentModel::changed, this, &WorkspaceWatch::changed));
    for (LaunchProfile* profile : m_workspace->launchProfiles())
        m_childConnections.append(connect(profile, &PersistentModel::changed, this, &WorkspaceWatch::changed));
}

} // namespace zenspan
