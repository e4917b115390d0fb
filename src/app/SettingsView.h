#pragma once

#include <QTabWidget>

namespace zenspan {

// The settings window's content: a tab view 460 wide (wider only where a larger font leaves a
// page's labels no room) whose pages are General, Hotkeys and Sync (each added by its own
// component with addPage), as tall as the page shown. Escape and Ctrl+W close the window it is
// in.
// Object name: "settingsView".
class SettingsView final : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 460;

    explicit SettingsView(QWidget* parent = nullptr);
    // Adds a page with a title and a system symbol (SymbolIcons), after the ones before.
    void addPage(QWidget* page, const QString& title, const QString& symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    void fitCurrentPage();
};

} // namespace zenspan
