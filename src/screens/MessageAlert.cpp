/*
 * Builds a warning box that is ready to open but not yet shown.
 */
#include "screens/MessageAlert.h"

#include "support/Localization.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zenspan {

QMessageBox* makeMessageAlert(QWidget* parent, const QString& title, const QString& message,
                              const QString& objectName) {
    // The title serves as both window title and main text. No standard button is requested because
    // the OK button is added below, where it gets its own object name.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    alert->setObjectName(objectName);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    // Has to follow setInformativeText(), which creates this label. The name is internal to Qt, so
    // a failed lookup is tolerated.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = alert->addButton(localized("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(objectName + QStringLiteral("OKButton"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    return alert;
}

} // namespace zenspan
