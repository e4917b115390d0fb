/*
 * Draws small icon buttons itself, fading and scaling the icon with two eased values. The hover
 * progress comes from HoverTracker, the press progress from an animation started by the button's
 * pressed and released signals; paintWidget blends both on each paint event. HoverIconButton is a
 * ready-made tool button that sizes itself for the growth, colours its symbol and applies the
 * style to itself.
 */
#include "widgets/HoverIconButtonStyle.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverTracker.h"
#include "widgets/SymbolIcons.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zenspan {

namespace {

// Tracks the pointer and the pressed state of one icon button and paints its label.
class HoverIconLabel final : public HoverTracker {
public:
    explicit HoverIconLabel(QAbstractButton* button) : HoverTracker(button, QStringLiteral("hoverIconLabel")) {
        m_pressAnimation.setEasingCurve(QEasingCurve::OutCubic);
        m_pressAnimation.setDuration(80);
        QObject::connect(&m_pressAnimation, &QVariantAnimation::valueChanged, this, [this] {
            if (QWidget* button = widget())
                button->update();
        });
        QObject::connect(button, &QAbstractButton::pressed, this, [this] { animatePress(true); });
        QObject::connect(button, &QAbstractButton::released, this, [this] { animatePress(false); });
    }

protected:
    bool paintWidget() override {
        auto* button = static_cast<QAbstractButton*>(widget());
        const bool enabled = button->isEnabled();
        const bool pressed = button->isDown();
        // A button disabled under the pointer keeps its hover progress, so it is ignored here and
        // the button does not grow.
        const qreal hover = enabled ? progress() : 0.0;
        const qreal press = pressProgress(pressed);
        // Halfway through the hover an enabled button has opacity 0.75 + (1.0 - 0.75) × 0.5 =
        // 0.875.
        const qreal opacity = !enabled ? HoverIconButtonStyle::opacity(false, false)
                                       : HoverIconButtonStyle::opacity(true, false) +
                                             (HoverIconButtonStyle::opacity(true, true) -
                                              HoverIconButtonStyle::opacity(true, false)) * hover;
        qreal scale = 1.0 + (HoverIconButtonStyle::scale(true, true, false) - 1.0) * hover;
        // The press blends from whatever scale the hover has reached: fully hovered and half
        // pressed gives 1.15 + (0.92 - 1.15) × 0.5 = 1.035. At press 1 the hover drops out and the
        // scale is 0.92.
        scale = scale + (HoverIconButtonStyle::scale(enabled, false, true) - scale) * press;

        QPainter painter(button);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        fadeAndScale(painter, opacity, scale);
        if (!button->icon().isNull()) {
            QSize size = button->iconSize();
            // The icon is placed at its unscaled size in the middle of the button; the painter's
            // transform does the growing and shrinking.
            QRect target(QPoint(), size);
            target.moveCenter(button->rect().center());
            // Normal mode always: the opacity above already shows the disabled state.
            button->icon().paint(&painter, target, Qt::AlignCenter, QIcon::Normal,
                                 button->isChecked() ? QIcon::On : QIcon::Off);
        } else {
            painter.setPen(button->palette().color(QPalette::ButtonText));
            painter.drawText(button->rect(), Qt::AlignCenter, button->text());
        }
        if (button->hasFocus()) {
            // The keyboard focus: a ring around the button, unfaded and unscaled.
            painter.resetTransform();
            painter.setOpacity(1.0);
            AppStyle::paintFocusRing(painter, QRectF(button->rect()).adjusted(0.75, 0.75, -0.75, -0.75),
                                     button->palette(), 4);
        }
        // True keeps the button from painting itself, which would add a second icon and the
        // platform's frame.
        return true;
    }

private:
    // How far the press has eased in: the animation's value while it runs, else 1 or 0 as `pressed` says.
    qreal pressProgress(bool pressed) const {
        return m_pressAnimation.state() == QAbstractAnimation::Running ? m_pressAnimation.currentValue().toReal()
                                                                        : (pressed ? 1.0 : 0.0);
    }
    void animatePress(bool pressed) {
        // Must be read before stop(), as pressProgress uses the animation's value only while it
        // runs. A release at 0.6 eases from 0.6 down to 0; with nothing running, `!pressed` gives
        // the opposite end, so a press starts from 0.
        const qreal from = pressProgress(!pressed);
        m_pressAnimation.stop();
        m_pressAnimation.setStartValue(from);
        m_pressAnimation.setEndValue(pressed ? 1.0 : 0.0);
        m_pressAnimation.start();
    }

    QVariantAnimation m_pressAnimation;
};

HoverIconLabel* labelOf(const QAbstractButton* button) {
    return HoverTracker::find<HoverIconLabel>(button, QStringLiteral("hoverIconLabel"));
}

QColor secondaryColor(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

} // namespace

void HoverIconButtonStyle::apply(QAbstractButton* button) {
    // One tracker for each button: a repeated call changes nothing.
    if (!button || labelOf(button))
        return;
    new HoverIconLabel(button);
    button->update();
}

bool HoverIconButtonStyle::isStyled(const QAbstractButton* button) { return labelOf(button) != nullptr; }

bool HoverIconButtonStyle::isHovered(const QAbstractButton* button) {
    auto* label = labelOf(button);
    return label && label->hovered();
}

HoverIconButton::HoverIconButton(const QString& symbolName, int pointSize, QWidget* parent)
    : QToolButton(parent), m_pointSize(pointSize) {
    setAutoRaise(true);
    // Tab reaches the button, but a click on it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(pointSize, pointSize));
    // Room for the 15 % growth under the pointer.
    const int side = int(std::ceil(pointSize * 1.15)) + 6;
    // For a point size of 14 the growth needs 16.1, rounded up to 17, and 6 more make a side of
    // 23. The size is fixed, so layouts cannot squeeze out that room.
    setFixedSize(side, side);
    setSymbol(symbolName);
    HoverIconButtonStyle::apply(this);
}

void HoverIconButton::setSymbol(const QString& symbolName, const QColor& color) {
    m_symbol = symbolName;
    // The default colour is taken from the palette at the time of this call, as the window text
    // colour at 60 % alpha.
    setIcon(SymbolIcons::icon(symbolName, color.isValid() ? color : secondaryColor(this)));
}

} // namespace zenspan
