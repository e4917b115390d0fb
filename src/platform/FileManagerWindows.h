#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The desktop file manager's windows as it reports them itself, and the opening of folders in
// it. The Linux backing is the session bus's org.freedesktop.FileManager1 service.
class FileManagerWindows {
public:
    virtual ~FileManagerWindows() = default;

    // The file manager's open windows: each window's object path (the one its X window carries
    // in _GTK_WINDOW_OBJECT_PATH) -> the locations it shows (URIs), the shown one first. None
    // when no file manager answers or it does not offer the list.
    virtual QCoro::Task<std::optional<QHash<QString, QStringList>>> openWindowsWithLocations() = 0;
    // Opens each folder in a window of the file manager that offers the service now (none is
    // started for it). False when no file manager answered.
    virtual QCoro::Task<bool> showFolders(QList<QUrl> folders) = 0;
    // The process id of the program that offers the service now; none when no program does.
    // Never starts one.
    virtual QCoro::Task<std::optional<qint64>> ownerProcess() = 0;
};

} // namespace zenspan
