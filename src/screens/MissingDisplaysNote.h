#pragma once

#include "model/DisplayInfo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace zenspan {

class AppState;
class Workspace;

// The orange note that names the saved displays of a workspace that are not connected: "LG,
// Studio Display not connected — its windows go to the main display until it's back." Absent
// (hidden, taking no space) while every saved display is connected. Follows the connected
// displays and the workspace's windows as they change.
// Object names: "missingDisplaysNote", "missingDisplaysText".
class MissingDisplaysNote final : public QWidget {
    Q_OBJECT
public:
    MissingDisplaysNote(Workspace* workspace, AppState& appState, QWidget* parent = nullptr);

    // The note's text for the workspace and the connected displays; none when nothing is missing.
    static std::optional<QString> text(const Workspace& workspace, const QList<DisplayInfo>& connected);

private:
    void refresh();

    QPointer<Workspace> m_workspace;
    AppState& m_appState;
    QLabel* m_text = nullptr;
};

} // namespace zenspan
