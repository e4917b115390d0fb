#pragma once

#include "restore/RestoreStep.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace zenspan {

class AppState;
class WorkspaceController;

// The application's item in the panel's tray (the menu-bar extra): a QSystemTrayIcon whose
// image shows whether a workspace is active (full strength) or not (a 35 % copy), with the
// progress of a running switch drawn over it ("3/7" while placing windows, "…" in every other
// step), and whose tooltip is the accessibility label ("Zenspan", or "Zenspan, " and the step).
// A click asks for the menu-bar window (clicked()).
//
// It also hands the hot-key wiring its way to open the main window: `installOpenMainWindow`,
// when given, receives at creation the action that opens the window "main" and brings the
// application to the front.
class MenuBarIcon final : public QObject {
    Q_OBJECT
public:
    struct State {
        bool dimmed = true;
        // Text drawn beside (here: over) the icon; none when no switch runs.
        std::optional<QString> progressText;
        QString accessibilityLabel;
        friend bool operator==(const State&, const State&) = default;
    };

    // Where HotkeyWiring::openMainWindow is stored (none: no wiring).
    using OpenMainWindowSink = std::function<void(std::function<void()> openMainWindow)>;

    // What the icon shows for the active workspace and the switch progress. Without a dimmed
    // copy the asset stands in for it.
    static State iconAndProgress(const std::optional<QUuid>& activeWorkspaceID,
                                 const std::optional<RestoreStep>& progress, bool hasDimmedCopy = true);

    // The "MenuBarIcon" image (drawn by our own code), 64 × 64 pixels.
    static const QImage& assetImage();
    // The asset at 35 % opacity, made once per process on first need.
    static const QImage& dimmedIcon();

    // `openMainWindow` opens (or brings forward) the window "main" and brings the application
    // to the front.
    MenuBarIcon(WorkspaceController& controller, AppState& appState, std::function<void()> openMainWindow,
                OpenMainWindowSink installOpenMainWindow, QObject* parent = nullptr);
    ~MenuBarIcon() override;

    State state() const { return m_state; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // The icon shown now.
    QIcon icon() const;
    // Shows the item in the tray (when the desktop has one).
    void show();

signals:
    // The user clicked the item: show the menu-bar window.
    void clicked();

private:
    void update();

    QPointer<WorkspaceController> m_controller;
    QPointer<AppState> m_appState;
    QSystemTrayIcon* m_tray = nullptr;
    State m_state;
};

} // namespace zenspan
