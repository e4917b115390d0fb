/*
 * Builds the whole first-run screen once, in the constructor, and afterwards only switches between
 * two states of it. The trust flag is read from AppState and not kept here: a change arrives as
 * accessibilityTrustedChanged and leads to update(), which sets the status row, the hint and the
 * buttons together. Both continue buttons end in completeOnboarding(); Check Again makes the
 * request and then has the state refreshed. The status row keeps its own flag, so that setting the
 * same value twice costs nothing.
 */
#include "app/OnboardingView.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/LimitedModeBanner.h"
#include "widgets/PermissionPolling.h"
#include "widgets/SymbolIcons.h"
#include "model/AppState.h"
#include "support/Localization.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zenspan {

// Builds both labels empty and leaves their content to setGranted(), so the icon and text are
// chosen in one place.
PermissionStatusRow::PermissionStatusRow(bool isGranted, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("permissionStatusIcon"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("permissionStatusText"));
    m_text->setFont(AppStyle::font(AppStyle::TextStyle::callout, QFont::Medium));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Starting from the opposite value gets the first setGranted() past its early return. Without
    // it, a row built with false would match the field's initial false and keep empty labels.
    m_granted = !isGranted;
    setGranted(isGranted);
}

// Does nothing when the value is unchanged, so a caller may repeat it without the icon being drawn
// again.
void PermissionStatusRow::setGranted(bool isGranted) {
    if (m_granted == isGranted)
        return;
    // Stored before the label is filled, because text() reads this field.
    m_granted = isGranted;
    const QString symbol = isGranted ? QStringLiteral("checkmark.circle.fill")
                                     : QStringLiteral("exclamationmark.circle.fill");
    const QColor color = isGranted ? AppStyle::green() : AppStyle::orange();
    m_icon->setPixmap(SymbolIcons::pixmap(symbol, 16, color, devicePixelRatioF()));
    // A pixmap does not tell which symbol it was drawn from; the property keeps the name readable
    // on the label.
    m_icon->setProperty("symbol", symbol);
    m_text->setText(text());
}

// Worked out from the flag at each call, so it agrees with the icon and needs no stored copy.
QString PermissionStatusRow::text() const {
    return m_granted ? localized("Window manager found") : localized("No window manager found yet");
}

// The view keeps references and pointers to what it is given, so appState must outlive it. The
// three buttons are all made here, whatever the state is; the closing update() decides which of
// them show.
OnboardingView::OnboardingView(AppState& appState, PermissionService& permissions, Clock& clock, QWidget* parent)
    : QWidget(parent), m_appState(appState) {
    setObjectName(QStringLiteral("onboardingView"));

    // The 520-point column, centred in all the space the window offers.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* centreRow = new QHBoxLayout;
    outer->addStretch(1);
    outer->addLayout(centreRow);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    // 600 in all: the layout below takes a margin of 40 on each side, which leaves 520 for the
    // content.
    column->setFixedWidth(520 + 80);
    centreRow->addStretch(1);
    centreRow->addWidget(column);
    centreRow->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto* symbol = new QLabel(column);
    symbol->setObjectName(QStringLiteral("onboardingSymbol"));
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("macwindow.on.rectangle"), 64, AppStyle::accent(this),
                                          devicePixelRatioF()));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto* welcome = new QLabel(localized("Welcome to Zenspan"), column);
    welcome->setObjectName(QStringLiteral("onboardingTitle"));
    welcome->setFont(AppStyle::font(AppStyle::TextStyle::largeTitle, QFont::DemiBold));
    welcome->setAlignment(Qt::AlignHCenter);
    auto* intro = new QLabel(localized("Keep each task's apps and windows together. Zenspan saves the apps and window "
                                       "layout of each workspace and restores them in one click."),
                             column);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    AppStyle::setTextColor(intro, AppStyle::secondary(this));
    titles->addWidget(welcome);
    titles->addWidget(intro);
    layout->addLayout(titles);

    auto* box = new QGroupBox(column);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8 + 6, 8 + 6, 8 + 6, 8 + 6);
    boxLayout->setSpacing(12);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(8);
    auto* managerIcon = new QLabel(box);
    // A window: what the box asks for is a window manager.
    managerIcon->setPixmap(SymbolIcons::pixmap(QStringLiteral("macwindow"), 22, QColor(), devicePixelRatioF()));
    labelRow->addWidget(managerIcon, 0, Qt::AlignTop);
    auto* labelColumn = new QVBoxLayout;
    labelColumn->setSpacing(4);
    auto* heading = new QLabel(localized("A window manager that follows EWMH"), box);
    heading->setFont(AppStyle::font(AppStyle::TextStyle::headline));
    auto* explanation = new QLabel(localized("Needed to read where your windows are and to move and resize them. "
                                             "Zenspan doesn't read window contents or what you type."),
                                   box);
    explanation->setWordWrap(true);
    explanation->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    AppStyle::setTextColor(explanation, AppStyle::secondary(this));
    labelColumn->addWidget(heading);
    labelColumn->addWidget(explanation);
    // The stretch gives the text column the width left beside the icon, which is the width the
    // explanation wraps to.
    labelRow->addLayout(labelColumn, 1);
    boxLayout->addLayout(labelRow);
    m_statusRow = new PermissionStatusRow(appState.isAccessibilityTrusted(), box);
    m_statusRow->setObjectName(QStringLiteral("onboardingStatusRow"));
    boxLayout->addWidget(m_statusRow);
    layout->addWidget(box);

    m_hint = new QLabel(localized("Start a window manager that follows EWMH (Openbox, Xfwm, KWin and most others "
                                  "do), then come back here."),
                        column);
    m_hint->setObjectName(QStringLiteral("onboardingHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    AppStyle::setTextColor(m_hint, AppStyle::secondary(this));
    layout->addWidget(m_hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_continue = new HoverButton(localized("Continue"), HoverButtonStyle::Look::prominent, column);
    m_continue->setObjectName(QStringLiteral("onboardingContinueButton"));
    m_limited = new QPushButton(localized("Continue in Limited Mode"), column);
    m_limited->setObjectName(QStringLiteral("onboardingLimitedModeButton"));
    m_checkAgain = new HoverButton(localized("Check Again"), HoverButtonStyle::Look::prominent, column);
    m_checkAgain->setObjectName(QStringLiteral("onboardingCheckAgainButton"));
    // All three share one row between two stretches. Hidden buttons take no room in a layout, so
    // either Continue alone or the other two stand centred.
    for (QPushButton* button : {m_continue, m_limited, m_checkAgain}) {
        button->setMinimumHeight(32); // the large control size
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    AppState* state = &appState;
    // This and the next connection do the same thing: completing onboarding does not depend on
    // whether a window manager was found.
    connect(m_continue, &QPushButton::clicked, this, [state] { state->completeOnboarding(); });
    connect(m_limited, &QPushButton::clicked, this, [state] { state->completeOnboarding(); });
    PermissionService* service = &permissions;
    // The request goes first, so that the refresh reads the state as it is after it. A changed
    // answer comes back through the signal connected below; an unchanged one leaves the screen as
    // it is.
    connect(m_checkAgain, &QPushButton::clicked, this, [service, state] {
        LimitedModeBanner::requestAccessibility(*service);
        state->refreshAccessibilityTrust();
    });

    // The class's own update() hides QWidget::update(), so this connects the switch of contents
    // and not a repaint.
    connect(&appState, &AppState::accessibilityTrustedChanged, this, &OnboardingView::update);
    // The condition holds while the trust is missing, and reads the state anew at each call.
    m_polling = new PermissionPolling(this, appState, clock, [state] { return !state->isAccessibilityTrusted(); });
    // The signal reports only later changes, so the first state has to be applied by hand.
    update();
}

// A default button answers Return by itself only inside a QDialog, so the view presses it here.
// The key arrives once the focused child has left it unhandled; Key_Enter is the one on the
// keypad.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPushButton* target = m_appState.isAccessibilityTrusted() ? m_continue : m_checkAgain;
        // click() would also work on a hidden button, hence the check; the key then goes on to the
        // base class.
        if (target->isVisible() && target->isEnabled()) {
            target->click();
            return;
        }
    }
    // The base class ignores keys it has no use for, which lets the parent widget have them.
    QWidget::keyPressEvent(event);
}

// Works in both directions, so a window manager that goes away brings the hint and Check Again
// back. The default flag moves together with visibility, which keeps it off the hidden button and
// in step with the choice in keyPressEvent().
void OnboardingView::update() {
    const bool granted = m_appState.isAccessibilityTrusted();
    m_statusRow->setGranted(granted);
    m_hint->setVisible(!granted);
    m_continue->setVisible(granted);
    m_continue->setDefault(granted);
    m_limited->setVisible(!granted);
    m_checkAgain->setVisible(!granted);
    m_checkAgain->setDefault(!granted);
}

} // namespace zenspan
