#pragma once

#include "model/PersistentModel.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan {

// One application's time in front on one day in one workspace. Names its workspace by id
// only. Every setter notifies, also with an unchanged value.
class AppUsage : public PersistentModel {
    Q_OBJECT
public:
    struct Fields {
        QUuid workspaceID;
        QString bundleID;
        QString appName;
        QDateTime day;        // start of the calendar day
        double seconds = 0;
        std::optional<QString> deviceID;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    AppUsage(const QUuid& workspaceID, const QString& bundleID, const QString& appName,
             const QDateTime& day, double seconds, QObject* parent = nullptr);
    explicit AppUsage(const Fields& fields, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    const QUuid& workspaceID() const { return m_f.workspaceID; }
    void setWorkspaceID(const QUuid& v);
    const QString& bundleID() const { return m_f.bundleID; }
    void setBundleID(const QString& v);
    const QString& appName() const { return m_f.appName; }
    void setAppName(const QString& v);
    const QDateTime& day() const { return m_f.day; }
    void setDay(const QDateTime& v);
    double seconds() const { return m_f.seconds; }
    void setSeconds(double v);
    const std::optional<QString>& deviceID() const { return m_f.deviceID; }
    void setDeviceID(const std::optional<QString>& v);

private:
    friend class ModelContext;
    Fields m_f;
};

} // namespace zenspan
