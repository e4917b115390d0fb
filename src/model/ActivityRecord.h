#pragma once

#include "model/PersistentModel.h"
#include "model/TimeStatsInterval.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan {

// One session of one workspace. Names its workspace by id only, so deleting the workspace
// leaves it in the store. Every setter notifies, also with an unchanged value.
class ActivityRecord : public PersistentModel {
    Q_OBJECT
public:
    struct Fields {
        QUuid workspaceID;
        QDateTime start;
        QDateTime end;
        std::optional<QString> deviceID;   // none for sessions of this machine

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    ActivityRecord(const QUuid& workspaceID, const QDateTime& start, const QDateTime& end,
                   QObject* parent = nullptr);
    explicit ActivityRecord(const Fields& fields, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    const QUuid& workspaceID() const { return m_f.workspaceID; }
    void setWorkspaceID(const QUuid& v);
    const QDateTime& start() const { return m_f.start; }
    void setStart(const QDateTime& v);
    const QDateTime& end() const { return m_f.end; }
    void setEnd(const QDateTime& v);
    const std::optional<QString>& deviceID() const { return m_f.deviceID; }
    void setDeviceID(const std::optional<QString>& v);

    TimeStats::Interval interval() const { return {m_f.workspaceID, m_f.start, m_f.end}; }

private:
    friend class ModelContext;
    Fields m_f;
};

} // namespace zenspan
