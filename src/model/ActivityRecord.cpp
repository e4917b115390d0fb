/*
 * Fills and changes the record of one workspace session. The constructors set the fields directly
 * without calling didWrite, while each setter stores its value and then reports the field by name.
 */
#include "model/ActivityRecord.h"

namespace zenspan {

ActivityRecord::ActivityRecord(const QUuid& workspaceID, const QDateTime& start,
                               const QDateTime& end, QObject* parent)
    : PersistentModel(Kind::activityRecord, parent)
{
    m_f.workspaceID = workspaceID;
    m_f.start = start;
    m_f.end = end;
}

ActivityRecord::ActivityRecord(const Fields& fields, QObject* parent)
    : PersistentModel(Kind::activityRecord, parent), m_f(fields)
{
}

// The field's own identifier becomes the text given to didWrite, so renaming a member of Fields
// changes the reported name too. The value is stored first, so whatever didWrite sets off reads
// the new one.
#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void ActivityRecord::setter(Type v)                                                       \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

ZENSPAN_SETTER(const QUuid&, setWorkspaceID, workspaceID)
ZENSPAN_SETTER(const QDateTime&, setStart, start)
ZENSPAN_SETTER(const QDateTime&, setEnd, end)
ZENSPAN_SETTER(const std::optional<QString>&, setDeviceID, deviceID)

#undef ZENSPAN_SETTER

} // namespace zenspan
