#include "app/SettingsView.h"

#include "widgets/SymbolIcons.h"

namespace zenspan {

SettingsView::SettingsView(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(windowWidth);
    setDocumentMode(true);
}

void SettingsView::addPage(QWidget* page, const QString& title, const QString& symbol) {
    addTab(page, SymbolIcons::icon(symbol), title);
}

} // namespace zenspan
