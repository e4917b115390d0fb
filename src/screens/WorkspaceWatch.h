#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace zenspan {

class Workspace;

// Tells its owner when anything a workspace view reads may have changed: a property of the
// workspace, its lists of saved windows and launch profiles, or a property of one of those
// (the windows' displays and count feed the header and the missing-displays note, the
// profiles' names the application line). Follows the lists as they change, and the
// workspace's end.
class WorkspaceWatch final : public QObject {
    Q_OBJECT
public:
    WorkspaceWatch(Workspace* workspace, QObject* parent);

signals:
    void changed();

private:
    void watchChildren();

    QPointer<Workspace> m_workspace;
    QList<QMetaObject::Connection> m_childConnections;
};

} // namespace zenspan
