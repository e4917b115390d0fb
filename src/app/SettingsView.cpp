#include "app/SettingsView.h"

#include "widgets/SymbolIcons.h"

#include <QShortcut>

namespace zenspan {

SettingsView::SettingsView(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(windowWidth);
    setDocumentMode(true);
    // Escape closes the settings window, as it does a desktop's own settings dialogs. Controls
    // that take Escape themselves (an open list, a key recorder) get it first.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });
}

void SettingsView::addPage(QWidget* page, const QString& title, const QString& symbol) {
    addTab(page, SymbolIcons::icon(symbol), title);
}

} // namespace zenspan
