#include "app/SettingsView.h"

#include "widgets/CloseShortcuts.h"
#include "widgets/SymbolIcons.h"

#include <QLayout>

#include <algorithm>
#include <functional>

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
    // 460 wide, or as wide as a page's labels need with a larger font, rather than cut them.
    setFixedWidth(std::max(windowWidth, QTabWidget::minimumSizeHint().width()));
    fitCurrentPage();
}

namespace {

// `whole` (a tab view's height for its tallest page) with the page shown in place of the tallest.
int forShownPage(const QTabWidget& tabs, int whole, const std::function<int(const QWidget&)>& height) {
    int tallest = 0;
    for (int i = 0; i < tabs.count(); ++i)
        tallest = std::max(tallest, height(*tabs.widget(i)));
    const int shown = tabs.currentWidget() ? height(*tabs.currentWidget()) : tallest;
    return whole - tallest + shown;
}

} // namespace

QSize SettingsView::sizeHint() const {
    QSize size = QTabWidget::sizeHint();
    size.setHeight(forShownPage(*this, size.height(), [](const QWidget& page) { return page.sizeHint().height(); }));
    return size;
}

QSize SettingsView::minimumSizeHint() const {
    QSize size = QTabWidget::minimumSizeHint();
    size.setHeight(
        forShownPage(*this, size.height(), [](const QWidget& page) { return page.minimumSizeHint().height(); }));
    return size;
}

int SettingsView::heightForWidth(int width) const {
    // The pages' width: the view's less its frame (as wide as the view before it is laid out).
    const int frame = currentWidget() && currentWidget()->width() > 0 ? this->width() - currentWidget()->width() : 0;
    const int pageWidth = std::max(0, width - frame);
    return forShownPage(*this, QTabWidget::heightForWidth(width), [pageWidth](const QWidget& page) {
        return page.hasHeightForWidth() ? page.heightForWidth(pageWidth) : page.sizeHint().height();
    });
}

void SettingsView::fitCurrentPage() {
    // The view is as tall as the page shown (the tab view alone would take the tallest page).
    updateGeometry();
    if (QWidget* top = window(); top != this && top->layout())
        top->layout()->activate();
}

} // namespace zenspan
