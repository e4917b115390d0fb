#pragma once

#include <QIcon>
#include <QLabel>

namespace zenspan {

class PlatformWorkspace;

// The icon of an application, given by its identifier, `size` × `size` pixels: the icon of
// its desktop entry, or the desktop's generic application icon when it is not installed. Hidden
// from accessibility. The icon is looked up each time the view is given an identifier.
//
// Icons come from one process-wide workspace, set once at start-up (as the system's shared
// workspace would be); without one every icon is the generic one.
class AppIconView final : public QLabel {
    Q_OBJECT
public:
    AppIconView(const QString& bundleID, int size, QWidget* parent = nullptr);

    void setBundleID(const QString& bundleID);
    QString bundleID() const { return m_bundleID; }

    static void setWorkspace(PlatformWorkspace* workspace);
    static PlatformWorkspace* workspace();
    // The icon for `bundleID` by the rule above.
    static QIcon icon(const QString& bundleID);

private:
    QString m_bundleID;
    int m_size;
};

} // namespace zenspan
