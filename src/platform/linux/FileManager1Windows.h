#pragma once

#include "platform/FileManagerWindows.h"

#include <QDBusConnection>

namespace zenspan {

// The file manager's windows over D-Bus: the property OpenWindowsWithLocations (a{sas}) and the
// method ShowFolders(as, s) of org.freedesktop.FileManager1 at /org/freedesktop/FileManager1.
// Every call is asynchronous and bounded by `timeoutMs`.
class FileManager1Windows final : public FileManagerWindows {
public:
    explicit FileManager1Windows(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 2000);

    QCoro::Task<std::optional<QHash<QString, QStringList>>> openWindowsWithLocations() override;
    QCoro::Task<bool> showFolders(QList<QUrl> folders) override;
    QCoro::Task<std::optional<qint64>> ownerProcess() override;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace zenspan
