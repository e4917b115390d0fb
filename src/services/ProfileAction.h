#pragma once

#include "model/WindowState.h"
#include "services/LaunchProfileContent.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <variant>

namespace zenspan {

// One thing to open for a launch profile once its application runs: a content state that the
// application's content provider reopens, or a file URL that the launch service hands to the
// application.
class ProfileAction {
public:
    enum class Kind { state, open };

    static ProfileAction state(WindowState s) { return ProfileAction(std::move(s)); }
    static ProfileAction open(QUrl url) { return ProfileAction(std::move(url)); }

    Kind kind() const { return m_value.index() == 0 ? Kind::state : Kind::open; }
    // Only for Kind::state.
    const WindowState& stateValue() const { return std::get<WindowState>(m_value); }
    // Only for Kind::open.
    const QUrl& url() const { return std::get<QUrl>(m_value); }

    friend bool operator==(const ProfileAction&, const ProfileAction&) = default;

    // What to do for `content` of the application `bundleID`, in order. `folderAsProject`
    // (a content provider handles the application) turns the folder of an application of the
    // other kind into a project state rather than an open of the folder.
    //  - browser: one browser state of the non-empty addresses (active 0, not private), or none;
    //  - terminal: one terminal state in the folder (the home folder when only a command is
    //    set) with the command, or none;
    //  - other: the folder (project state, or open as a directory URL), then the file (open).
    // Folders and files become file URLs of absolute paths only: a relative path (which would
    // be read against our own working folder, and could start with "-") gives no open action.
    static QList<ProfileAction> actions(const QString& bundleID, const LaunchProfileContent& content,
                                        bool folderAsProject);

private:
    explicit ProfileAction(WindowState s) : m_value(std::move(s)) {}
    explicit ProfileAction(QUrl u) : m_value(std::move(u)) {}
    std::variant<WindowState, QUrl> m_value;
};

} // namespace zenspan
