#pragma once

#include <QTabWidget>

namespace zenspan {

// The settings window's content: a tab view 460 wide whose pages are General, then Hotkeys and
// iCloud once those pages exist (they are added by their own components with addPage). Escape
// closes the window it is in.
// Object name: "settingsView".
class SettingsView final : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 460;

    explicit SettingsView(QWidget* parent = nullptr);
    // Adds a page with a title and a system symbol (SymbolIcons), after the ones before.
    void addPage(QWidget* page, const QString& title, const QString& symbol);
};

} // namespace zenspan
