#pragma once

#include "model/WorkspaceChild.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// One application of a workspace, with what it opens after a switch launched it and found no
// saved windows to bring back. Every setter notifies, also with an unchanged value.
class LaunchProfile : public WorkspaceChild {
    Q_OBJECT
public:
    struct Fields {
        QString bundleID;
        QString appName;
        qint64 order = 0;
        std::optional<QString> folderPath;
        std::optional<QString> filePath;
        QStringList urls;
        std::optional<QString> terminalCommand;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // No folder, file, addresses or command; no workspace.
    LaunchProfile(const QString& bundleID, const QString& appName, qint64 order,
                  QObject* parent = nullptr);
    explicit LaunchProfile(const Fields& fields, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    const QString& bundleID() const { return m_f.bundleID; }
    void setBundleID(const QString& v);
    const QString& appName() const { return m_f.appName; }
    void setAppName(const QString& v);
    qint64 order() const { return m_f.order; }
    void setOrder(qint64 v);
    const std::optional<QString>& folderPath() const { return m_f.folderPath; }
    void setFolderPath(const std::optional<QString>& v);
    const std::optional<QString>& filePath() const { return m_f.filePath; }
    void setFilePath(const std::optional<QString>& v);
    const QStringList& urls() const { return m_f.urls; }
    void setUrls(const QStringList& v);
    const std::optional<QString>& terminalCommand() const { return m_f.terminalCommand; }
    void setTerminalCommand(const std::optional<QString>& v);

private:
    friend class ModelContext;
    Fields m_f;
};

} // namespace zenspan
