/*
 * Holds the fields of one launch profile and reports each change made through a setter. Both
 * constructors fill the fields directly, without such a report, while the setters write the field
 * and then call didWrite() with its name.
 */
#include "model/LaunchProfile.h"

namespace zenspan {

LaunchProfile::LaunchProfile(const QString& bundleID, const QString& appName, qint64 order,
                             QObject* parent)
    : WorkspaceChild(Kind::launchProfile, parent)
{
    m_f.bundleID = bundleID;
    m_f.appName = appName;
    m_f.order = order;
}

LaunchProfile::LaunchProfile(const Fields& fields, QObject* parent)
    : WorkspaceChild(Kind::launchProfile, parent), m_f(fields)
{
}

// The field's identifier doubles as the text passed to didWrite(), so renaming a member of Fields
// also changes the reported name. The value is stored before the call, so whatever reacts to it
// reads the new value.
#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void LaunchProfile::setter(Type v)                                                        \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

ZENSPAN_SETTER(const QString&, setBundleID, bundleID)
ZENSPAN_SETTER(const QString&, setAppName, appName)
ZENSPAN_SETTER(qint64, setOrder, order)
ZENSPAN_SETTER(const std::optional<QString>&, setFolderPath, folderPath)
ZENSPAN_SETTER(const std::optional<QString>&, setFilePath, filePath)
ZENSPAN_SETTER(const QStringList&, setUrls, urls)
ZENSPAN_SETTER(const std::optional<QString>&, setTerminalCommand, terminalCommand)

#undef ZENSPAN_SETTER

} // namespace zenspan
