#include "widgets/HoverButtonStyle.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverTracker.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace zenspan {

namespace {

constexpr char lookProperty[] = "zenspanHoverButtonLook";
constexpr char defaultLookProperty[] = "zenspanDefaultButtonLook";

// Tracks the pointer over one button and paints it in the style.
class HoverButtonBody final : public HoverTracker {
public:
    HoverButtonBody(QAbstractButton* button, HoverButtonStyle::Look look)
        : HoverTracker(button, QStringLiteral("hoverButtonBody")), m_look(look) {
        button->update();
    }

    void setLook(HoverButtonStyle::Look look) {
        m_look = look;
        if (QWidget* button = widget())
            button->update();
    }
    HoverButtonStyle::Look look() const { return m_look; }

protected:
    bool paintWidget() override {
        auto* button = static_cast<QAbstractButton*>(widget());
        const bool enabled = button->isEnabled();
        // Interpolate between the resting and the hovered look as the hover eases in and out.
        auto mix = [&](qreal rest, qreal hover) { return rest + (hover - rest) * progress(); };
        const qreal opacity = enabled ? mix(HoverButtonStyle::opacity(true, false), HoverButtonStyle::opacity(true, true))
                                      : HoverButtonStyle::opacity(false, false);
        const qreal scale = enabled ? mix(HoverButtonStyle::scale(true, false), HoverButtonStyle::scale(true, true))
                                    : 1.0;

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
        QPainter painter(button);
        // The resting button fills its rectangle exactly (its text must not be cut); the
        // hovered one grows past it and loses a pixel or two of its border meanwhile.
        fadeAndScale(painter, opacity, scale);
        if (m_look == HoverButtonStyle::Look::prominent && enabled) {
            // Filled by hand: the platform style lightens and washes out a button's colour, which
            // would leave the label unreadable on it. The colours are chosen for the faded look,
            // the lighter of the two.
            paintProminent(painter, *button, option, HoverButtonStyle::opacity(true, false));
            return true;
        }
        // The keyboard focus is drawn here, the same on every button: some styles show none on
        // a dialog's default button.
        const bool focused = button->hasFocus();
        option.state.setFlag(QStyle::State_HasFocus, false);
        button->style()->drawControl(QStyle::CE_PushButton, &option, &painter, button);
        if (focused)
            AppStyle::paintFocusRing(painter, QRectF(button->rect()).adjusted(2.5, 2.5, -2.5, -2.5), button->palette(), 3.5);
        return true;
    }

private:
    static void paintProminent(QPainter& painter, const QAbstractButton& button, QStyleOptionButton option,
                               qreal restingOpacity) {
        const AppStyle::Filled colours = AppStyle::prominent(button.palette(), restingOpacity);
        QColor fill = colours.fill;
        if (button.isDown())
            fill = AppStyle::relativeLuminance(colours.text) > AppStyle::relativeLuminance(fill) ? fill.darker(115)
                                                                                                   : fill.lighter(115);
        const QRectF frame = QRectF(button.rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, 5, 5);
        painter.fillPath(path, fill);
        if (button.hasFocus()) {
            // A ring in the text colour just inside the edge: the keyboard focus.
            painter.setPen(QPen(colours.text, 1.5));
            painter.drawRoundedRect(frame.adjusted(2.5, 2.5, -2.5, -2.5), 3.5, 3.5);
        }
        option.palette.setColor(QPalette::ButtonText, colours.text);
        option.palette.setColor(QPalette::WindowText, colours.text);
        option.state.setFlag(QStyle::State_HasFocus, false);
        button.style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, &button);
    }

    HoverButtonStyle::Look m_look;
};

HoverButtonBody* bodyOf(const QAbstractButton* button) {
    return HoverTracker::find<HoverButtonBody>(button, QStringLiteral("hoverButtonBody"));
}

// Gives the push buttons of windows with a default look that look when they are first polished.
class DefaultLookInstaller final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || bodyOf(button))
            return false;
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
    HoverButtonStyle::apply(this, look);
}

int HoverButton::labelWidth() const {
    const QString shown = text();
    const QFont& current = font();
    if (!m_textWidth || m_textWidth->text != shown || m_textWidth->font != current)
        m_textWidth = TextWidth{shown, current, shown.isEmpty() ? 0 : fontMetrics().horizontalAdvance(shown)};
    int width = m_textWidth->width;
    if (!icon().isNull())
        width += iconSize().width() + (text().isEmpty() ? 0 : 4);
    return width;
}

QSize HoverButton::padded(QSize size) const {
    size.setWidth(std::max(size.width(), labelWidth() + 2 * horizontalPadding));
    return size;
}

QSize HoverButton::sizeHint() const { return padded(QPushButton::sizeHint()); }

QSize HoverButton::minimumSizeHint() const { return padded(QPushButton::minimumSizeHint()); }

} // namespace zenspan
