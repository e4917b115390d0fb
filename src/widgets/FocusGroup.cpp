/*
 * Makes a set of buttons share one Tab stop and moves the focus between them by key. The
 * constructor installs this object as a filter on the buttons; eventFilter then turns a key into a
 * target index and focuses that button. Whatever way a button gains the focus, its FocusIn leads
 * to setCurrent, which rewrites the focus policies so that the Tab stop follows the focus.
 */
#include "widgets/FocusGroup.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace zenspan {

// A column count below 1 becomes 1, so Up and Down then step by one button. The buttons must not
// be null, as each is used at once; with an empty list value(0) is null and setCurrent ignores it.
FocusGroup::FocusGroup(const QList<QAbstractButton*>& buttons, int columns, QObject* parent)
    : QObject(parent), m_columns(std::max(1, columns)) {
    for (QAbstractButton* button : buttons) {
        m_buttons.append(button);
        button->installEventFilter(this);
    }
    setCurrent(buttons.value(0));
}

void FocusGroup::setCurrent(QAbstractButton* button) {
    if (!button)
        return;
    m_current = button;
    // Only the current button is in the Tab chain; the others still take the focus on a click.
    for (const QPointer<QAbstractButton>& b : std::as_const(m_buttons)) {
        if (b)
            b->setFocusPolicy(b == button ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool FocusGroup::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const int index = int(m_buttons.indexOf(button));
    if (index < 0)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        setCurrent(button);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys may carry the keypad modifier, so it is masked out; with Shift, Ctrl or Alt
        // the key goes on to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        const int last = int(m_buttons.size()) - 1;
        const bool rightToLeft = button->layoutDirection() == Qt::RightToLeft;
        int target = -1;
        switch (key->key()) {
        case Qt::Key_Left: target = index + (rightToLeft ? 1 : -1); break;
        case Qt::Key_Right: target = index + (rightToLeft ? -1 : 1); break;
        // With 3 columns and 7 buttons, Down from index 5 gives 8, past the last index 6, so the
        // focus stays.
        case Qt::Key_Up: target = index - m_columns; break;
        case Qt::Key_Down: target = index + m_columns; break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = last; break;
        default: return QObject::eventFilter(watched, event);
        }
        // At an edge the focus stays where it is.
        if (target >= 0 && target <= last && m_buttons[target] && m_buttons[target]->isEnabled()) {
            setCurrent(m_buttons[target]);
            m_buttons[target]->setFocus(Qt::OtherFocusReason);
        }
        // Consumed even when the focus did not move, so that QAbstractButton's own arrow-key
        // handling does not run.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zenspan
