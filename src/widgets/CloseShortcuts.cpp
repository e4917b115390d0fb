#include "widgets/CloseShortcuts.h"

#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

namespace zenspan {

void installCloseShortcuts(QWidget* content) {
    // Ctrl+W always, and the desktop's own close keys besides (each once: two shortcuts on the
    // same keys would both stay silent).
    QList<QKeySequence> sequences{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!sequences.contains(keys))
            sequences.append(keys);
    for (const QKeySequence& keys : sequences) {
        auto* shortcut = new QShortcut(keys, content);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, content, [content] { content->window()->close(); });
    }
}

} // namespace zenspan
