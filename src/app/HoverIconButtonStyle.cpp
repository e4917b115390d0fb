/*
 * Takes over the painting of icon buttons so that the icon's opacity and scale follow hovering and
 * pressing smoothly. A helper object, child of the button, filters its events and listens to its
 * pressed and released signals; these drive two animations whose steps only ask for a repaint. The
 * paint event then reads both animations, mixes opacity and scale from them and draws the icon, or
 * the text if there is no icon. HoverIconButton is a tool button that sizes itself for the growth
 * and applies this style in its constructor.
 */
#include "app/HoverIconButtonStyle.h"

#include "app/SymbolIcons.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace zenspan {

namespace {

// Tracks the pointer and the pressed state of one icon button and paints its label.
class HoverIconLabel final : public QObject {
public:
    explicit HoverIconLabel(QAbstractButton* button) : QObject(button), m_button(button) {
        setObjectName(QStringLiteral("hoverIconLabel"));
        for (auto* animation : {&m_hoverAnimation, &m_pressAnimation}) {
            animation->setEasingCurve(QEasingCurve::OutCubic);
            QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this] {
                if (m_button)
                    m_button->update();
            });
        }
        m_hoverAnimation.setDuration(120);
        m_pressAnimation.setDuration(80);
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
        QObject::connect(button, &QAbstractButton::pressed, this, [this] { animatePress(true); });
        QObject::connect(button, &QAbstractButton::released, this, [this] { animatePress(false); });
        if (button->underMouse())
            setHovered(true);
    }

    bool hovered() const { return m_hovered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            setHovered(true);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            setHovered(false);
            break;
        case QEvent::Paint:
            paint();
            // Taking the event keeps the button's own paintEvent from running, so whatever the
            // button is to show has to be drawn by paint().
            return true;
        default:
            break;
        }
        return false;
    }

private:
    static void run(QVariantAnimation& animation, qreal from, qreal to) {
        animation.stop();
        animation.setStartValue(from);
        animation.setEndValue(to);
        animation.start();
    }
    // A running animation gives its momentary value; an idle one gives the resting value of the
    // state passed in, which also covers the time before its first run.
    static qreal current(const QVariantAnimation& animation, bool on) {
        return animation.state() == QAbstractAnimation::Running ? animation.currentValue().toReal() : (on ? 1.0 : 0.0);
    }

    void setHovered(bool hovered) {
        if (m_hovered == hovered)
            return;
        // Read before m_hovered changes: with the animation idle, the new state would give the
        // target itself as the start, and the fade would be lost.
        const qreal from = current(m_hoverAnimation, m_hovered);
        m_hovered = hovered;
        run(m_hoverAnimation, from, hovered ? 1.0 : 0.0);
    }
    void animatePress(bool pressed) {
        // The button has already changed when its signal arrives, so the resting value to start
        // from is that of the opposite state.
        const qreal from = current(m_pressAnimation, !pressed);
        run(m_pressAnimation, from, pressed ? 1.0 : 0.0);
    }

    void paint() {
        QAbstractButton* button = m_button;
        if (!button)
            return;
        const bool enabled = button->isEnabled();
        const bool pressed = button->isDown();
        // A disabled button shows no hover growth, even with the pointer over it.
        const qreal hover = enabled ? current(m_hoverAnimation, m_hovered) : 0.0;
        const qreal press = current(m_pressAnimation, pressed);
        const qreal opacity = !enabled ? HoverIconButtonStyle::opacity(false, false)
                                       : HoverIconButtonStyle::opacity(true, false) +
                                             (HoverIconButtonStyle::opacity(true, true) -
                                              HoverIconButtonStyle::opacity(true, false)) * hover;
        qreal scale = 1.0 + (HoverIconButtonStyle::scale(true, true, false) - 1.0) * hover;
        // Blends from the hover scale towards the pressed one: at press 0.5 the result is halfway
        // between them, and at 1 the hover scale no longer counts.
        scale = scale + (HoverIconButtonStyle::scale(enabled, false, true) - scale) * press;

        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(opacity);
        const QPointF centre = QRectF(button->rect()).center();
        // Moving the origin to the centre and back makes the scaling spread evenly from the
        // middle; without it the icon would shift away from the top left corner as it grows.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        if (!button->icon().isNull()) {
            QSize size = button->iconSize();
            QRect target(QPoint(), size);
            target.moveCenter(button->rect().center());
            // Normal mode always: the opacity above already shows the disabled state.
            button->icon().paint(&painter, target, Qt::AlignCenter, QIcon::Normal,
                                 button->isChecked() ? QIcon::On : QIcon::Off);
        } else {
            painter.setPen(button->palette().color(QPalette::ButtonText));
            painter.drawText(button->rect(), Qt::AlignCenter, button->text());
        }
    }

    QPointer<QAbstractButton> m_button;
    bool m_hovered = false;
    QVariantAnimation m_hoverAnimation;
    QVariantAnimation m_pressAnimation;
};

HoverIconLabel* labelOf(const QAbstractButton* button) {
    return button ? button->findChild<HoverIconLabel*>(QStringLiteral("hoverIconLabel"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QColor secondaryColor(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

} // namespace

void HoverIconButtonStyle::apply(QAbstractButton* button) {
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
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(pointSize, pointSize));
    // Room for the 15 % growth under the pointer.
    const int side = int(std::ceil(pointSize * 1.15)) + 6;
    // For a point size of 16, 18.4 is rounded up to 19 and the side becomes 25.
    setFixedSize(side, side);
    setSymbol(symbolName);
    HoverIconButtonStyle::apply(this);
}

// An invalid colour selects the default, the window text colour at 60 % opacity, read from the
// palette at the time of the call.
void HoverIconButton::setSymbol(const QString& symbolName, const QColor& color) {
    m_symbol = symbolName;
    setIcon(SymbolIcons::icon(symbolName, color.isValid() ? color : secondaryColor(this)));
}

} // namespace zenspan
