/*
 * Gives buttons a look with an eased hover effect by painting them from an event filter, so no
 * subclass is needed. HoverButtonStyle::apply attaches one HoverButtonBody to a button; it holds
 * the look and the hover state, which lookOf and isHovered read back through bodyOf. Enter and
 * leave events start an animation whose value shapes each following paint. installAsDefault marks
 * a window with a property, and a single application-wide filter then applies that look to push
 * buttons below it as they are polished.
 */
#include "app/HoverButtonStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariantAnimation>

namespace zenspan {

namespace {

constexpr char lookProperty[] = "zenspanHoverButtonLook";
constexpr char defaultLookProperty[] = "zenspanDefaultButtonLook";

// Tracks the pointer over one button and paints it in the style. A child of the button, so it
// goes with it.
class HoverButtonBody final : public QObject {
public:
    HoverButtonBody(QAbstractButton* button, HoverButtonStyle::Look look)
        : QObject(button), m_button(button), m_look(look) {
        setObjectName(QStringLiteral("hoverButtonBody"));
        m_animation.setDuration(120);
        m_animation.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toReal();
            if (m_button)
                m_button->update();
        });
        // Makes Qt send the hover events that the filter listens for.
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
        // A pointer already resting on the button sends no new enter event, so the hover is
        // started by hand.
        if (button->underMouse())
            setHovered(true);
        button->update();
    }

    void setLook(HoverButtonStyle::Look look) {
        m_look = look;
        if (m_button)
            m_button->update();
    }
    HoverButtonStyle::Look look() const { return m_look; }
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
            // Reporting the event as handled keeps the button's own paintEvent from running and
            // drawing over this one.
            return true;
        default:
            break;
        }
        return false;
    }

private:
    void setHovered(bool hovered) {
        // One crossing can bring both Enter and HoverEnter; the second must not restart the
        // animation.
        if (m_hovered == hovered)
            return;
        m_hovered = hovered;
        m_animation.stop();
        // Starts from the progress reached so far, so a reversal does not jump: a pointer leaving
        // at 0.6 eases from 0.6 down to 0.
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(hovered ? 1.0 : 0.0);
        m_animation.start();
    }

    void paint() {
        QAbstractButton* button = m_button;
        if (!button)
            return;
        const bool enabled = button->isEnabled();
        // Interpolate between the resting and the hovered look as the hover eases in and out.
        auto mix = [&](qreal rest, qreal hover) { return rest + (hover - rest) * m_progress; };
        // At progress 0.5, for example, mix(0.8, 1.0) gives 0.8 + 0.2 * 0.5 = 0.9. A disabled
        // button ignores the progress and stays at fixed values.
        const qreal opacity = enabled ? mix(HoverButtonStyle::opacity(true, false), HoverButtonStyle::opacity(true, true))
                                      : HoverButtonStyle::opacity(false, false);
        const qreal scale = enabled ? mix(HoverButtonStyle::scale(true, false), HoverButtonStyle::scale(true, true))
                                    : 1.0;

        // Filled by hand because the button may be any QAbstractButton; only the flags below need
        // a real QPushButton.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        option.features = QStyleOptionButton::None;
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            if (push->isFlat())
                option.features |= QStyleOptionButton::Flat;
            if (push->menu())
                option.features |= QStyleOptionButton::HasMenu;
            if (push->autoDefault() || push->isDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
        }
        if (button->isDown())
            option.state |= QStyle::State_Sunken;
        else
            option.state |= QStyle::State_Raised;
        if (button->isChecked())
            option.state |= QStyle::State_On;
        if (m_look == HoverButtonStyle::Look::prominent && enabled) {
            const QPalette& palette = button->palette();
            // Only the option's copy of the palette changes, so the button keeps its own colours
            // for other looks and for the disabled state.
            option.palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            option.palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
            option.palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        }

        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        // The resting button fills its rectangle exactly (its text must not be cut); the
        // hovered one grows past it and loses a pixel or two of its border meanwhile.
        const QPointF centre = QRectF(button->rect()).center();
        // Scaling about the centre keeps it in place. QRectF gives the true middle: a 100 by 30
        // button has (50, 15), where the integer QRect would give (49, 14). At a scale of 1.04 its
        // left edge would land at -2.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        button->style()->drawControl(QStyle::CE_PushButton, &option, &painter, button);
    }

    // Qt clears this before it deletes the button's children, so the null checks hold while the
    // button is being destroyed.
    QPointer<QAbstractButton> m_button;
    HoverButtonStyle::Look m_look;
    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

// Searches direct children only, so a body belonging to a nested button is not taken for this
// one's.
HoverButtonBody* bodyOf(const QAbstractButton* button) {
    return button ? button->findChild<HoverButtonBody*>(QStringLiteral("hoverButtonBody"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Gives the push buttons of windows with a default look that look when they are first polished.
class DefaultLookInstaller final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sees the events of the whole application, so the cheap type test comes first; false lets
        // polishing go on.
        if (event->type() != QEvent::Polish)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // A button that already has a body keeps the look it was given explicitly.
        if (!button || bodyOf(button))
            return false;
        // The nearest marked ancestor wins. The walk crosses window borders, so buttons in a
        // dialog parented to a marked window get the look too.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
            const QVariant look = w->property(defaultLookProperty);
            if (look.isValid()) {
                HoverButtonStyle::apply(button, HoverButtonStyle::Look(look.toInt()));
                break;
            }
        }
        return false;
    }
};

} // namespace

void HoverButtonStyle::apply(QAbstractButton* button, Look look) {
    if (!button)
        return;
    // A second call only swaps the look; another body would put a second filter on the button.
    if (auto* body = bodyOf(button)) {
        body->setLook(look);
        return;
    }
    button->setProperty(lookProperty, int(look));
    new HoverButtonBody(button, look);
}

std::optional<HoverButtonStyle::Look> HoverButtonStyle::lookOf(const QAbstractButton* button) {
    if (auto* body = bodyOf(button))
        return body->look();
    return std::nullopt;
}

bool HoverButtonStyle::isHovered(const QAbstractButton* button) {
    auto* body = bodyOf(button);
    return body && body->hovered();
}

void HoverButtonStyle::installAsDefault(QWidget* window, Look look) {
    if (!window)
        return;
    window->setProperty(defaultLookProperty, int(look));
    // One filter serves all windows. It belongs to the application, and the guarded pointer turns
    // null with it, so a later application would get a new one.
    static QPointer<DefaultLookInstaller> installer;
    if (!installer && qApp) {
        installer = new DefaultLookInstaller(qApp);
        qApp->installEventFilter(installer);
    }
    // Buttons that exist and were already polished.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (!bodyOf(button) && button->testAttribute(Qt::WA_WState_Polished))
            apply(button, look);
}

HoverButton::HoverButton(const QString& text, HoverButtonStyle::Look look, QWidget* parent)
    : QPushButton(text, parent) {
    // Applied during construction, before the first polish, so a window's default look does not
    // replace it.
    HoverButtonStyle::apply(this, look);
}

} // namespace zenspan
