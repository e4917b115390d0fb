/*
 * Lays out a warning icon, a title with an explanation and a button in one row, over a rounded
 * orange background it paints itself. A click runs the permission request and then makes AppState
 * re-read the trust, so the outcome lands in that shared state and not in the banner. The polling
 * child refreshes the same state by itself while the banner is visible. Nothing here hides the
 * banner.
 */
#include "widgets/LimitedModeBanner.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/PermissionPolling.h"
#include "widgets/SymbolIcons.h"
#include "model/AppState.h"
#include "services/PermissionService.h"
#include "support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan {

LimitedModeBanner::LimitedModeBanner(AppState& appState, PermissionService& permissions, Clock& clock,
                                     QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("limitedModeBanner"));
    // Maximum makes the size hint the upper limit for the height, so spare vertical room in the
    // host's layout goes to other widgets.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 18, AppStyle::orange(),
                                        devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(localized("Limited mode"), this);
    title->setObjectName(QStringLiteral("limitedModeTitle"));
    title->setFont(AppStyle::font(AppStyle::TextStyle::callout, QFont::DemiBold));
    auto* text = new QLabel(
        localized("No EWMH window manager answers. Zenspan can launch apps, but can't read, move or resize their "
                  "windows."),
        this);
    text->setObjectName(QStringLiteral("limitedModeText"));
    text->setWordWrap(true);
    text->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    AppStyle::setTextColor(text, AppStyle::secondary(this));
    column->addWidget(title);
    column->addWidget(text);
    row->addLayout(column, 1);

    auto* grant = new QPushButton(localized("Check Again"), this);
    grant->setObjectName(QStringLiteral("limitedModeGrantButton"));
    row->addWidget(grant, 0, Qt::AlignVCenter);
    PermissionService* service = &permissions;
    AppState* state = &appState;
    // The lambda holds plain pointers and owns neither object, so both must outlive the banner.
    // With `this` as context the connection ends with the banner.
    connect(grant, &QPushButton::clicked, this, [service, state] {
        requestAccessibility(*service);
        state->refreshAccessibilityTrust();
    });

    // The condition is constantly true, so visibility alone starts and stops the polling, and a
    // trust change never restarts it. The banner is its parent and deletes it.
    m_polling = new PermissionPolling(this, appState, clock, [] { return true; });
}

void LimitedModeBanner::requestAccessibility(PermissionService& permissions) {
    permissions.promptForTrust();
    permissions.openAccessibilitySettings();
}

void LimitedModeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 wide pen is centred on the path. Inset by 0.5, the border of a 200 wide banner runs from
    // 0 to 200 and isn't clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = AppStyle::orange();
    fill.setAlphaF(0.12);
    painter.fillPath(path, fill);
    QColor border = AppStyle::orange();
    border.setAlphaF(0.30);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

} // namespace zenspan
