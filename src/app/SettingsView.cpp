#include "app/SettingsView.h"

#include "widgets/CloseShortcuts.h"
#include "widgets/SymbolIcons.h"

#include <QLayout>

namespace zenspan {

SettingsView::SettingsView(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(windowWidth);
    setDocumentMode(true);
    installCloseShortcuts(this);
    connect(this, &QTabWidget::currentChanged, this, &SettingsView::fitCurrentPage);
}

void SettingsView::addPage(QWidget* page, const QString& title, const QString& symbol) {
    addTab(page, SymbolIcons::icon(symbol), title);
    fitCurrentPage();
}

void SettingsView::fitCurrentPage() {
    // The pages not shown take no room, so the view is as tall as the page shown.
    for (int i = 0; i < count(); ++i) {
        const QSizePolicy::Policy policy = i == currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        widget(i)->setSizePolicy(policy, policy);
    }
    updateGeometry();
    if (QWidget* top = window(); top != this && top->layout())
        top->layout()->activate();
}

} // namespace zenspan
