#include "widgets/CloseShortcuts.h"

#include "support/Localization.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace zenspan {

QAction* installCloseShortcuts(QWidget* content) {
    // Ctrl+W first (the one a menu shows), Escape, and the desktop's own close keys besides,
    // each once.
    QList<QKeySequence> sequences{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!sequences.contains(keys))
            sequences.append(keys);
    auto* action = new QAction(localized("&Close Window"), content);
    action->setObjectName(QStringLiteral("closeWindowAction"));
    action->setShortcuts(sequences);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, content, [content] { content->window()->close(); });
    content->addAction(action);
    return action;
}

} // namespace zenspan
