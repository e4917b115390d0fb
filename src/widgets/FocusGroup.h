#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;

namespace zenspan {

// Makes a grid of buttons one stop of the Tab chain, as a desktop's radio groups and toolbars
// are: Tab lands on the current button (the chosen one, or the first), the arrow keys move the
// focus within the group (Left and Right by one, Up and Down by a row of `columns`), Home and
// End to its ends; Space presses the focused button as before. A button that takes the focus
// (by a click or an arrow key) becomes the current one.
class FocusGroup final : public QObject {
public:
    FocusGroup(const QList<QAbstractButton*>& buttons, int columns, QObject* parent);

    // The button Tab lands on: the owner's choice when it changes.
    void setCurrent(QAbstractButton* button);
    QAbstractButton* current() const { return m_current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QAbstractButton>> m_buttons;
    int m_columns;
    QPointer<QAbstractButton> m_current;
};

} // namespace zenspan
