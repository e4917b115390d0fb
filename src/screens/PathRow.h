#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zenspan {

class HoverIconButton;

// A labelled row that shows a folder or file path (the home folder as "~", "None" when unset)
// with "Choose…", which opens a folders-only or files-only dialog starting in the folder that
// holds the current path, and a clear button while a path is set. Every write goes through
// `setPath`, then `save`.
//
// Object names: "pathRow" (property "label"), "pathText", "pathChoose", "pathClear".
class PathRow final : public QWidget {
    Q_OBJECT
public:
    using Getter = std::function<std::optional<QString>()>;
    using Setter = std::function<void(const std::optional<QString>&)>;
    // Shows a dialog without blocking and calls `done` with the chosen path, or none when the
    // user cancelled. `startFolder` is empty for the dialog's own default.
    using Chooser = std::function<void(QWidget* parent, bool choosesFolders, const QString& startFolder,
                                       std::function<void(std::optional<QString>)> done)>;

    PathRow(const QString& label, Getter path, Setter setPath, bool choosesFolders, std::function<void()> save,
            Chooser chooser = {}, QWidget* parent = nullptr);

    void choose();
    void clear();
    // Shows the current path again.
    void refresh();

    // `path` with the home folder written as "~".
    static QString displayPath(const QString& path);
    // The folder that holds `path`; empty when there is none.
    static QString startFolder(const std::optional<QString>& path);
    // The file dialog of the platform, opened window-modal and not blocking.
    static void systemChooser(QWidget* parent, bool choosesFolders, const QString& startFolder,
                              std::function<void(std::optional<QString>)> done);

private:
    Getter m_path;
    Setter m_setPath;
    bool m_choosesFolders;
    std::function<void()> m_save;
    Chooser m_chooser;
    QLabel* m_text = nullptr;
    HoverIconButton* m_clear = nullptr;
};

} // namespace zenspan
