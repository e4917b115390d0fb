#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace zenspan {

class CoalescedCall;
class PersistentModel;
class Workspace;

// Tells its owner when anything a workspace view reads may have changed: a property of the
// workspace, its lists of saved windows and (unless only windows are asked for) launch
// profiles, or a property of one of those (the windows' displays and count feed the header and
// the missing-displays note, the profiles' names the application line, the windows the layout
// editor). Follows the lists as they change, and the workspace's end.
//
// Changes are told once for every run of them (at the next turn of the event loop, see
// CoalescedCall): a sync that adds thousands of windows to the workspace makes the views read
// it again a few times, not once per window and property. The lists are followed the same way:
// only the windows and profiles that came or went are connected or let go.
class WorkspaceWatch final : public QObject {
    Q_OBJECT
public:
    enum class Children { windowsAndProfiles, windows };

    WorkspaceWatch(Workspace* workspace, QObject* parent, Children children = Children::windowsAndProfiles);

    // The children followed now (tests).
    qsizetype watchedChildren() const { return m_children.size(); }

signals:
    void changed();

private:
    void tell();
    void watchChildren();
    void watch(PersistentModel* child);

    QPointer<Workspace> m_workspace;
    Children m_which;
    struct Child {
        QPointer<PersistentModel> alive; // an address may be taken again by a new child
        QMetaObject::Connection connection;
        quint64 listed = 0; // the listing that last found it in the workspace
    };
    QHash<PersistentModel*, Child> m_children;
    CoalescedCall* m_tell = nullptr;
    bool m_listsChanged = false;
    quint64 m_listing = 0;
};

} // namespace zenspan
