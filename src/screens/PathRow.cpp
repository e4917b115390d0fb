/*
 * Builds a row that reads and writes a path only through functions handed in by its owner, so it
 * keeps no copy of the value. The buttons lead to choose() and clear(), which call the setter,
 * then the save function, then refresh() to read the value back through the getter. choose() gets
 * its answer later through a callback, which may run after the row is gone. The static helpers
 * shorten a path for display, find where a dialog should start and open the platform's dialog.
 */
#include "screens/PathRow.h"

#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/PlainText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zenspan {

// An empty chooser falls back to systemChooser, so m_chooser is callable in choose() without a
// check. The getter, the setter and the save function may be empty and are tested before each
// call.
PathRow::PathRow(const QString& label, Getter path, Setter setPath, bool choosesFolders, std::function<void()> save,
                 Chooser chooser, QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_setPath(std::move(setPath)), m_choosesFolders(choosesFolders),
      m_save(std::move(save)), m_chooser(chooser ? std::move(chooser) : Chooser(&PathRow::systemChooser)) {
    setObjectName(QStringLiteral("pathRow"));
    setProperty("label", label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* title = new QLabel(label, this);
    title->setMinimumWidth(60);
    row->addWidget(title);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("pathText"));
    m_text->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(AppStyle::font(AppStyle::TextStyle::callout).pointSizeF());
    m_text->setFont(mono);
    // Ignoring the text's own width lets a long path be cut by the row instead of forcing the row
    // wider; the tooltip set in refresh() still gives it whole.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    auto* choose = new QPushButton(localized("Choose…"), this);
    choose->setObjectName(QStringLiteral("pathChoose"));
    connect(choose, &QPushButton::clicked, this, &PathRow::choose);
    row->addWidget(choose);
    m_clear = new HoverIconButton(QStringLiteral("xmark.circle.fill"), 14, this);
    m_clear->setObjectName(QStringLiteral("pathClear"));
    m_clear->setAccessibleName(localized("Clear"));
    connect(m_clear, &QAbstractButton::clicked, this, &PathRow::clear);
    row->addWidget(m_clear);
    // Comes last because it writes to both m_text and m_clear.
    refresh();
}

QString PathRow::displayPath(const QString& path) {
    const QString home = QDir::homePath();
    // The slash after the home folder stops a sibling from matching: with home /home/ann,
    // /home/ann/docs becomes ~/docs but /home/anna stays as it is. A home of "/" is left out,
    // since every absolute path would match it.
    if (home.size() > 1 && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString PathRow::startFolder(const std::optional<QString>& path) {
    if (!path || path->isEmpty())
        return QString();
    QString p = *path;
    // Trailing slashes go first, or /a/b/ would give /a/b, the folder itself, instead of /a. A
    // lone "/" is kept and gives "/", while a bare name without a slash gives an empty string.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

void PathRow::refresh() {
    const std::optional<QString> path = m_path ? m_path() : std::nullopt;
    if (path) {
        m_text->setText(displayPath(*path));
        AppStyle::setTextColor(m_text, palette().color(QPalette::WindowText));
    } else {
        m_text->setText(localized("None"));
        AppStyle::setTextColor(m_text, AppStyle::secondary(this));
    }
    m_text->setToolTip(PlainText::toolTip(path ? *path : QString()));
    m_clear->setVisible(path.has_value());
}

void PathRow::choose() {
    const QString start = startFolder(m_path ? m_path() : std::nullopt);
    // The dialog may outlive this row (the tab is rebuilt meanwhile); the setter holds its
    // profile weakly, so a profile removed meanwhile is never written.
    QPointer<PathRow> self(this);
    // Copied so that the callback needs nothing from the row's members, which may be destroyed by
    // the time it runs.
    const Setter setPath = m_setPath;
    const std::function<void()> save = m_save;
    m_chooser(this, m_choosesFolders, start, [self, setPath, save](std::optional<QString> chosen) {
        if (!chosen || chosen->isEmpty())
            return;
        if (setPath)
            setPath(chosen);
        if (save)
            save();
        // Tested after the setter and the save, as either may lead to this row being destroyed.
        if (self)
            self->refresh();
    });
}

void PathRow::clear() {
    if (m_setPath)
        m_setPath(std::nullopt);
    if (m_save)
        m_save();
    refresh();
}

void PathRow::systemChooser(QWidget* parent, bool choosesFolders, const QString& startFolder,
                            std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("pathChooserDialog"));
    // open() returns at once, so the dialog has to free itself on closing; otherwise closed
    // dialogs would gather under the parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(choosesFolders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (choosesFolders)
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!startFolder.isEmpty())
        dialog->setDirectory(startFolder);
    // finished comes for both accepting and cancelling, so one handler reports either result to
    // `done`.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace zenspan
