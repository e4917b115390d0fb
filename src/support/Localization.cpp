/*
 * Installs the embedded English translation once per application object.
 */
#include "support/Localization.h"

#include <QPointer>
#include <QTranslator>

namespace zenspan {

bool installTranslations() {
    static QPointer<QTranslator> installed;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The QPointer turns null when the application deletes its child translator, so a later
    // application object loads its own.
    if (installed)
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral(":/i18n/zenspan_en.qm")) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

} // namespace zenspan
