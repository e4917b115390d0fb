#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace zenspan {

// A window-modal alert over `parent` with a title, a message shown as plain text (messages come
// from the system or the store and are never read as markup) and one "OK" button
// ("<objectName>OKButton"). Deleted when closed; the caller opens it with open().
QMessageBox* makeMessageAlert(QWidget* parent, const QString& title, const QString& message,
                              const QString& objectName);

} // namespace zenspan
