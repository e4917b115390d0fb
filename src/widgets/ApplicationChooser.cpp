/*
 * Builds a dialog around a filterable list of applications and hands the identifiers of the
 * selected rows back to a caller. Desktop entries are read and sorted once, then turned into list
 * rows; from there on the rows hold the working state, and searching only hides or shows them. The
 * selection enables the confirming button, and the arrow keys move it while the focus stays in the
 * search field. The result is read from the rows as the dialog finishes, while they still exist.
 */
#include "widgets/ApplicationChooser.h"

#include "platform/linux/DesktopEntries.h"
#include "support/Localization.h"
#include "support/TextRules.h"
#include "widgets/PlainText.h"
#include "widgets/SearchField.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zenspan {

namespace {

// An absolute path is loaded as a file, any other non-empty name is looked up in the icon theme.
// An empty name, a path with no file and a name the theme lacks all end in the generic executable
// icon.
QIcon iconOf(const QString& name) {
    QIcon icon;
    if (QDir::isAbsolutePath(name))
        icon = QFileInfo::exists(name) ? QIcon(name) : QIcon();
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-executable")) : icon;
}

} // namespace

ApplicationChooser::ApplicationChooser(QList<Application> applications, const QString& prompt, QWidget* parent,
                                       Selection selection)
    : QDialog(parent), m_applications(std::move(applications)) {
    setObjectName(QStringLiteral("applicationChooser"));
    setWindowTitle(selection == Selection::one ? localized("Choose an Application") : localized("Choose Applications"));
    auto* layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("applicationSearch"));
    m_search->setPlaceholderText(localized("Search"));
    addSearchClearButton(m_search);
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("applicationList"));
    m_list->setSelectionMode(selection == Selection::one ? QAbstractItemView::SingleSelection
                                                         : QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(24, 24));
    for (const Application& application : m_applications) {
        // Names come from other programs' files: plain text only.
        auto* item = new QListWidgetItem(application.icon, application.name.isEmpty() ? application.bundleID
                                                                                        : application.name);
        // The identifier travels with the row because the visible text may be a name that two
        // applications share; search and result read it from here.
        item->setData(Qt::UserRole, application.bundleID);
        item->setToolTip(PlainText::toolTip(application.bundleID));
        m_list->addItem(item);
    }
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* choose = buttons->addButton(prompt, QDialogButtonBox::AcceptRole);
    choose->setObjectName(QStringLiteral("chooseButton"));
    choose->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &ApplicationChooser::filter);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Nothing is selected yet, so the button starts disabled; the connection below then follows
    // the selection, including changes made by filter() and moveCurrent().
    choose->setEnabled(false);
    connect(m_list, &QListWidget::itemSelectionChanged, choose,
            [this, choose] { choose->setEnabled(!m_list->selectedItems().isEmpty()); });
    m_search->installEventFilter(this);
    m_search->setFocus(Qt::OtherFocusReason);
    resize(420, 480);
}

bool ApplicationChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        moveCurrent(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return adds what is chosen, or else the first application the search leaves.
        if (m_list->selectedItems().isEmpty())
            moveCurrent(1);
        // When the search leaves no row, moveCurrent() selects nothing and the dialog stays open.
        // The key is consumed either way, so the default button does not act on it as well.
        if (!m_list->selectedItems().isEmpty())
            accept();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void ApplicationChooser::moveCurrent(int step) {
    QList<QListWidgetItem*> shown;
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden())
            shown.append(m_list->item(row));
    if (shown.isEmpty())
        return;
    const int at = shown.indexOf(m_list->currentItem());
    // With no selected current row among those shown, Down starts at the first and Up at the last.
    // A missing current item gives `at` = -1, so the null pointer is never followed. Otherwise the
    // step stops at the ends: with 5 rows shown and the last one current, Down gives clamp(5, 0,
    // 4) = 4, the same row.
    const int next = at < 0 || !m_list->currentItem()->isSelected() ? (step > 0 ? 0 : int(shown.size()) - 1)
                                                                    : std::clamp(at + step, 0, int(shown.size()) - 1);
    m_list->setCurrentItem(shown[next], QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(shown[next]);
}

QList<ApplicationChooser::Application> ApplicationChooser::installedApplications(DesktopEntries& entries) {
    QList<Application> applications;
    for (const DesktopEntry& entry : entries.applications()) {
        if (entry.noDisplay || entry.tryExecFails())
            continue;
        applications.append(Application{entry.bundleIdentifier(), entry.name, iconOf(entry.icon)});
    }
    // Stable, so that entries whose names compare equal keep the order they were read in.
    std::stable_sort(applications.begin(), applications.end(), [](const Application& a, const Application& b) {
        return text::localizedStandardLess(a.name, b.name);
    });
    return applications;
}

QList<ApplicationChooser::Application> ApplicationChooser::installedApplications() {
    return installedApplications(DesktopEntries::shared());
}

QStringList ApplicationChooser::chosenBundleIDs() const {
    QStringList ids;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (!item->isSelected() || item->isHidden())
            continue;
        const QString id = item->data(Qt::UserRole).toString();
        // Two rows may carry the same identifier: the first keeps its place, later ones are
        // dropped, and so are rows without an identifier.
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void ApplicationChooser::filter(const QString& text) {
    const QString needle = text.trimmed();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool shown = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive)
                           || item->data(Qt::UserRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        // A hidden row left selected would keep the button enabled for a choice the user cannot
        // see. Clearing the search does not bring the selection back.
        if (!shown)
            item->setSelected(false);
    }
}

ApplicationChooser* ApplicationChooser::chooseApplications(const QString& prompt,
                                                           std::function<void(QStringList)> completion,
                                                           QWidget* parent, Selection selection) {
    auto* dialog = new ApplicationChooser(installedApplications(), prompt, parent, selection);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    // Exactly once: at the end of the dialog, whatever ended it.
    auto pending = std::make_shared<std::function<void(QStringList)>>(std::move(completion));
    // Both handlers share the callback through `pending`. It is moved out and cleared before the
    // call, so the other handler finds it empty even if it runs during that call.
    connect(dialog, &QDialog::finished, dialog, [dialog, pending](int result) {
        if (!*pending)
            return;
        auto call = std::move(*pending);
        *pending = nullptr;
        call(result == QDialog::Accepted ? dialog->chosenBundleIDs() : QStringList());
    });
    // Covers a dialog deleted without finishing, for example along with its parent. The chooser's
    // own members are gone when this signal is sent, so the handler touches only `pending`.
    connect(dialog, &QObject::destroyed, [pending] {
        if (!*pending)
            return;
        auto call = std::move(*pending);
        *pending = nullptr;
        call(QStringList());
    });
    dialog->show();
    return dialog;
}

} // namespace zenspan
