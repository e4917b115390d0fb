/*
 * Holds the constructors and setters of one usage record, where each setter stores its value and
 * then reports the field's name through didWrite().
 */
#include "model/AppUsage.h"

namespace zenspan {

// Leaves deviceID absent; it can be given later with setDeviceID().
AppUsage::AppUsage(const QUuid& workspaceID, const QString& bundleID, const QString& appName,
                   const QDateTime& day, double seconds, QObject* parent)
    : PersistentModel(Kind::appUsage, parent)
{
    m_f.workspaceID = workspaceID;
    m_f.bundleID = bundleID;
    m_f.appName = appName;
    m_f.day = day;
    m_f.seconds = seconds;
}

// Takes every field as it is, deviceID included, and reports no write.
AppUsage::AppUsage(const Fields& fields, QObject* parent)
    : PersistentModel(Kind::appUsage, parent), m_f(fields)
{
}

#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void AppUsage::setter(Type v)                                                             \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

// The third argument is both the member of Fields and, turned into text, the name passed to
// didWrite(), so renaming a field also changes the reported name.
ZENSPAN_SETTER(const QUuid&, setWorkspaceID, workspaceID)
ZENSPAN_SETTER(const QString&, setBundleID, bundleID)
ZENSPAN_SETTER(const QString&, setAppName, appName)
ZENSPAN_SETTER(const QDateTime&, setDay, day)
ZENSPAN_SETTER(double, setSeconds, seconds)
ZENSPAN_SETTER(const std::optional<QString>&, setDeviceID, deviceID)

#undef ZENSPAN_SETTER

} // namespace zenspan
