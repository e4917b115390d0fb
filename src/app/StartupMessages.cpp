/*
 * Turns a settings problem into a sentence for the user and shows start-up messages in two kinds
 * of box. The settings notice leaves the launch running and deletes itself when closed; the fatal
 * one runs its own event loop until the user answers. Both set plain text, so a path or a
 * library's words that hold markup appear as written.
 */
#include "app/StartupMessages.h"

#include "support/Localization.h"

#include <QDir>
#include <QMessageBox>

namespace zenspan::StartupMessages {

namespace {

QString quoted(const QString& path) { return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path)); }

} // namespace

QString settingsProblemText(const UserDefaults::Problem& problem) {
    switch (problem.kind) {
    case UserDefaults::Problem::Kind::damaged:
        // An empty path is how the problem says that the damaged file could not be moved aside, so
        // there is no kept copy to name.
        if (problem.path.isEmpty())
            return localized("Zenspan couldn't read its settings file, so it started with the default settings. "
                             "The file could not be moved aside either, so it is left as it is and settings you "
                             "change now are not saved.");
        return localized("Zenspan couldn't read its settings file, so it started with the default settings. "
                         "The old file is kept as %1.")
            .arg(quoted(problem.path));
    case UserDefaults::Problem::Kind::notWritable:
        return localized("Zenspan can't save its settings: the folder %1 is not writable. Settings you change now "
                         "last only until Zenspan quits.")
            .arg(quoted(problem.path));
    }
    return {};
}

QWidget* showSettingsNotice(const UserDefaults& defaults) {
    if (!defaults.problem())
        return nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, localized("Zenspan Settings"),
                                settingsProblemText(*defaults.problem()), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("settingsNotice"));
    box->setTextFormat(Qt::PlainText);
    // The box has no parent, so closing it is what frees it. A caller must not use the returned
    // pointer after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

void showFatalError(const QString& message, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, localized("Zenspan Can't Start"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("fatalStartupError"));
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

} // namespace zenspan::StartupMessages
