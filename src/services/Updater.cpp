/*
 * Wraps an optional controller and keeps a copy of its can-check flag for the GUI thread. The
 * controller's callback reads the flag on whatever thread it runs and queues the value to the
 * application object, where it is compared, stored and announced; the other calls go straight to
 * the controller.
 */
#include "services/Updater.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zenspan {

Updater::Updater(std::unique_ptr<UpdateController> controller, QObject* parent)
    : QObject(parent), m_controller(std::move(controller)) {
    if (!m_controller)
        return;
    UpdateController* source = m_controller.get();
    // Becomes null when the updater is destroyed, so a queued update arriving later does nothing.
    QPointer<Updater> self(this);
    m_controller->observeCanCheckForUpdates([self, source] {
        // May run on any thread: read the flag here, store it on the GUI thread.
        const bool value = source->canCheckForUpdates();
        QObject* target = QCoreApplication::instance();
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target,
            [self, value] {
                if (!self || self->m_canCheck == value)
                    return;
                self->m_canCheck = value;
                Q_EMIT self->canCheckForUpdatesChanged();
            },
            Qt::QueuedConnection);
    });
}

Updater::~Updater() = default;

bool Updater::automaticallyChecksForUpdates() const {
    return m_controller && m_controller->automaticallyChecksForUpdates();
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    if (!m_controller)
        return;
    m_controller->setAutomaticallyChecksForUpdates(on);
    // Emitted on each call, even when the value stays the same.
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

void Updater::checkForUpdates() {
    if (m_controller)
        m_controller->checkForUpdates();
}

} // namespace zenspan
