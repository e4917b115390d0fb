/*
 * Puts a pending switch on screen and funnels every ending, whether a button, a key or the end of
 * the time, into one callback that runs at most once. The view draws and forwards answers; the
 * panel object owns it and runs a coroutine that decides when the time is up. Both measure from
 * the same startedAt on the same Clock, so the number shown and the real end cannot drift apart.
 * Showing a new switch first cancels the previous countdown's token and takes its view down.
 */
#include "automation/SwitchCountdownPanel.h"

#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace zenspan {

CountdownView::CountdownView(PendingSwitch pending, std::function<void(bool)> answer, Clock& clock, QWidget* parent)
    : QWidget(parent), m_pending(std::move(pending)), m_answer(std::move(answer)), m_clock(clock) {
    setObjectName(QStringLiteral("countdownView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("bolt.badge.automatic"), 22, palette().color(QPalette::Highlight)));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(titleText(m_pending.workspaceName), this);
    title->setObjectName(QStringLiteral("countdownTitle"));
    // The title holds a workspace name, which must appear literally; a label left to detect the
    // format could render markup in it.
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("countdownSubtitle"));
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    // As wide as the widest number needs, so the panel does not jitter as the number changes.
    m_subtitle->setMinimumWidth(m_subtitle->fontMetrics().horizontalAdvance(subtitleText(10)));
    AppStyle::setTextColor(m_subtitle, AppStyle::secondary(this));
    column->addWidget(m_subtitle);
    row->addLayout(column);
    row->addSpacing(8);

    auto* cancel = new QPushButton(localized("Cancel"), this);
    cancel->setObjectName(QStringLiteral("countdownCancel"));
    cancel->setToolTip(localized("Esc"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_answer(false); });
    row->addWidget(cancel);
    auto* now = new HoverButton(localized("Switch Now"), HoverButtonStyle::Look::prominent, this);
    now->setObjectName(QStringLiteral("countdownSwitchNow"));
    now->setToolTip(localized("Return"));
    connect(now, &QPushButton::clicked, this, [this] { m_answer(true); });
    row->addWidget(now);
    m_switchNow = now;

    // This timer only refreshes the number. The switch itself hangs on the panel's coroutine, so a
    // late tick here delays nothing but the text.
    m_timeline = new QTimer(this);
    m_timeline->setInterval(500);
    connect(m_timeline, &QTimer::timeout, this, &CountdownView::refresh);
    m_timeline->start();
    refresh();
}

int CountdownView::secondsLeft(const QDateTime& startedAt, const QDateTime& now) {
    const double elapsed = double(startedAt.msecsTo(now)) / 1000.0;
    // Rounding up keeps 10 on screen through the first second: 0.2 s elapsed gives ceil(9.8) = 10,
    // 9.5 s gives ceil(0.5) = 1, and 10 s gives 0.
    const double left = std::ceil(double(SwitchCountdownPanel::countdownSeconds) - elapsed);
    return left < 1 ? 0 : int(left);
}

QString CountdownView::titleText(const QString& workspaceName) {
    return localized("Switching to “%1”").arg(workspaceName);
}

QString CountdownView::subtitleText(int seconds) {
    return localized("in %1 s — automation rule").arg(seconds);
}

void CountdownView::refresh() { m_subtitle->setText(subtitleText(secondsLeft(m_pending.startedAt, m_clock.now()))); }

void CountdownView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1-pixel outline falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 14, 14);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.96);
    painter.fillPath(path, material);
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.15);
    painter.setPen(QPen(separator, 1));
    painter.drawPath(path);
}

void CountdownView::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with the keypad modifier; masking it lets that key count as
    // unmodified. With Shift, Ctrl or Alt held, keys go to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        event->accept();
        m_answer(false);
        return;
    }
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        // The button with the focus answers; Switch Now when none has it.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
            button->click();
        else
            m_answer(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CountdownView::mousePressEvent(QMouseEvent* event) {
    // A click on the panel gives it the keyboard, as a click on any window does (it was shown
    // without taking the focus, and some window managers leave such a window without it).
    activateWindow();
    QWidget::mousePressEvent(event);
}

void CountdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reached by a click on the panel, the keyboard starts on Switch Now. (This only marks it
    // for when the panel becomes active; showing it does not make it so.)
    m_switchNow->setFocus(Qt::OtherFocusReason);
}

SwitchCountdownPanel::SwitchCountdownPanel(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

SwitchCountdownPanel::~SwitchCountdownPanel() { dismiss(); }

// Can be called at any time, also with nothing on screen. The token is cancelled first, so the
// coroutine stops at its next check. The view is deleted later rather than at once because this
// often runs inside one of its own click or key handlers.
void SwitchCountdownPanel::dismiss() {
    if (m_hasTimer) {
        m_timer.cancel();
        m_hasTimer = false;
    }
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = nullptr;
}

void SwitchCountdownPanel::show(const PendingSwitch& pending, std::function<void(bool)> answer) {
    dismiss();
    // The first of Cancel, Switch Now and the countdown's end answers; the rest are ignored.
    auto answered = std::make_shared<bool>(false);
    QPointer<SwitchCountdownPanel> self = this;
    // The view and the coroutine each hold a copy of this function; the shared flag makes the
    // copies act as one. The guarded pointer covers a call that comes after the panel object is
    // gone.
    std::function<void(bool)> answerOnce = [answered, self, answer](bool value) {
        if (*answered)
            return;
        *answered = true;
        // The panel comes down before the caller hears the answer, so a callback that shows the
        // next switch does not have its new panel dismissed here.
        if (self)
            self->dismiss();
        if (answer)
            answer(value);
    };

    auto* panel = new CountdownView(pending, answerOnce, m_clock);
    // Shown without taking the focus; a click on it gives it the focus like any window.
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setWindowTitle(localized("Automation"));
    // The position below depends on the width, so the size has to be settled first.
    panel->adjustSize();
    QRect area;
    if (usableArea)
        area = usableArea();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // QRect's right() is the last pixel inside, hence the + 1. With an area 1920 wide starting at
    // 0 and a panel 300 wide, x is 1919 + 1 - 300 - 12 = 1608, leaving a 12-pixel gap.
    if (area.isValid())
        panel->move(area.right() + 1 - panel->width() - 12, area.top() + 8);
    panel->show();
    if (onShown)
        onShown(panel);
    m_panel = panel;

    m_timer = CancelToken();
    m_hasTimer = true;
    // Must stay last: the coroutine runs at once up to its first wait. If the ten seconds are
    // already over, it answers before show() returns, and dismiss() then needs the view and token
    // in place.
    detach(countdown(pending, answerOnce, m_timer));
}

// The arguments are taken by value because the coroutine outlives the call to show() and what that
// call's references point to.
QCoro::Task<> SwitchCountdownPanel::countdown(PendingSwitch pending, std::function<void(bool)> answerOnce,
                                              CancelToken token) {
    // Fetched before the first wait, so that no member is read after a resume, when the panel
    // object may be gone. The clock itself must outlive the countdown.
    Clock& clock = m_clock;
    while (true) {
        if (token.isCancelled())
            co_return;
        // Compares clock times instead of counting sleeps, so slow wake-ups do not add up.
        if (pending.startedAt.msecsTo(clock.now()) >= qint64(countdownSeconds) * 1000)
            break;
        // The result can be ignored: a sleep cut short by cancelling leads back to the token check
        // at the top.
        const bool slept = co_await clock.sleep(checkInterval, token);
        (void)slept;
    }
    if (!token.isCancelled())
        answerOnce(true);
}

} // namespace zenspan
