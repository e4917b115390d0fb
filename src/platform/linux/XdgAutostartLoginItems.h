#pragma once

#include "platform/LoginItems.h"

#include <QByteArray>
#include <QStringList>

namespace zenspan {

// The login item as an XDG autostart entry: "$XDG_CONFIG_HOME/autostart/<app id>.desktop"
// (~/.config when the variable is unset), written atomically. The entry is enabled while the
// file exists and neither hides itself (Hidden=true) nor is switched off by the desktop
// (X-GNOME-Autostart-enabled=false).
class XdgAutostartLoginItems final : public LoginItems {
public:
    // `appID`: the desktop-file id without ".desktop"; `command`: the program and its arguments
    // to start at login (each stays one argument, whatever characters it holds).
    XdgAutostartLoginItems(QString appID, QString appName, QStringList command);

    Status mainAppStatus() const override;
    void registerMainApp() override;
    void unregisterMainApp() override;

    // The entry's file, from the environment at the time of the call.
    QString filePath() const;
    // The full text of the entry.
    QByteArray entryText() const;
    // The Exec value for `command`: every argument quoted as the Desktop Entry rules require,
    // "%" doubled, then escaped as a desktop-entry string.
    static QString execValue(const QStringList& command);

private:
    QString m_appID;
    QString m_appName;
    QStringList m_command;
};

} // namespace zenspan
