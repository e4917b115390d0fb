/*
 * Shows excepted applications as rows and sends each requested change out through the `set`
 * callback, leaving its own copy of the list untouched. A remove button, a menu entry or the
 * chooser makes the request; the display changes only when the owner answers through
 * setBundleIDs(), which remakes the rows and the add menu in rebuild(). The source variant decides
 * at construction which add control exists.
 */
#include "screens/KeptAppsList.h"

#include "platform/PlatformWorkspace.h"
#include "support/Localization.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zenspan {

KeptAppsList::KeptAppsList(const QStringList& bundleIDs, const QString& emptyText, Source source, Set set,
                           ChooseApps chooseApps, QWidget* parent)
    : QWidget(parent), m_bundleIDs(bundleIDs), m_emptyText(emptyText), m_source(std::move(source)),
      m_set(std::move(set)), m_chooseApps(std::move(chooseApps)) {
    setObjectName(QStringLiteral("keptAppsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* except = new QLabel(localized("Except"), this);
    except->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
    column->addWidget(except);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    // The source is not changed after construction, so exactly one of m_addMenu and m_addButton is
    // created. The other stays null, and rebuild() relies on that to skip the menu.
    if (std::holds_alternative<WorkspaceApps>(m_source)) {
        m_addMenu = new QToolButton(this);
        m_addMenu->setObjectName(QStringLiteral("keptAppsAddMenu"));
        m_addMenu->setText(localized("Add App"));
        m_addMenu->setPopupMode(QToolButton::InstantPopup);
        m_addMenu->setMenu(new QMenu(m_addMenu));
        column->addWidget(m_addMenu, 0, Qt::AlignLeft);
    } else {
        m_addButton = new QPushButton(localized("Add App…"), this);
        m_addButton->setObjectName(QStringLiteral("keptAppsAddButton"));
        connect(m_addButton, &QPushButton::clicked, this, &KeptAppsList::chooseApps);
        m_addButton->setEnabled(bool(m_chooseApps));
        column->addWidget(m_addButton, 0, Qt::AlignLeft);
    }
    // Must come last: rebuild() fills m_rows and, when there is one, the menu attached to
    // m_addMenu.
    rebuild();
}

// Falls back step by step: the localized name, then the file name of the application's URL, then
// the id. With no localized name, a URL ending in "Foo.app" gives "Foo".
QString KeptAppsList::displayName(const QString& bundleID) {
    if (PlatformWorkspace* workspace = AppIconView::workspace()) {
        if (const auto url = workspace->urlForApplication(bundleID)) {
            QString name;
            if (const auto info = workspace->applicationInfo(*url))
                name = info->localizedName;
            if (name.isEmpty())
                name = url->fileName();
            name.remove(QStringLiteral(".app"));
            // Tested again after the removal, because a name that was only ".app" is empty by now
            // and the id serves better than a blank label.
            if (!name.isEmpty())
                return name;
        }
    }
    return bundleID;
}

void KeptAppsList::setBundleIDs(const QStringList& bundleIDs) {
    // The comparison includes the order, so the same ids in another order still rebuild the rows.
    if (bundleIDs == m_bundleIDs)
        return;
    m_bundleIDs = bundleIDs;
    rebuild();
}

// Drops ids already excepted and repeats among the candidates: a, b, a, c with b excepted gives a,
// c. With the ApplicationsFolder source the result is empty.
QStringList KeptAppsList::remainingCandidates() const {
    QStringList left;
    if (const auto* apps = std::get_if<WorkspaceApps>(&m_source)) {
        for (const QString& id : apps->bundleIDs) {
            if (!m_bundleIDs.contains(id) && !left.contains(id))
                left.append(id);
        }
    }
    return left;
}

// Ids already excepted are passed on like the others; handling them is left to the owner.
void KeptAppsList::addChosen(const QStringList& bundleIDs) {
    for (const QString& id : bundleIDs) {
        if (m_set)
            m_set(id, true);
    }
}

void KeptAppsList::chooseApps() {
    if (!m_chooseApps)
        return;
    // The answer may arrive after this widget is gone, so the callback holds a guarded pointer and
    // drops a late answer.
    QPointer<KeptAppsList> self = this;
    m_chooseApps(window(), [self](QStringList chosen) {
        if (self)
            self->addChosen(chosen);
    });
}

void KeptAppsList::rebuild() {
    // takeAt() returns null once the layout is empty. It hands over the layout item but not the
    // widget in it, so the two are disposed of separately.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Deferred because a rebuild can start inside a row's own click: the button calls `set`,
        // and the owner may answer at once with setBundleIDs(). Deleting the row directly would
        // destroy the button while it is still emitting.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_bundleIDs.isEmpty()) {
        auto* empty = new QLabel(m_emptyText, this);
        empty->setObjectName(QStringLiteral("keptAppsEmpty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        AppStyle::makeCaption(empty);
        m_rows->addWidget(empty);
    }
    for (const QString& id : std::as_const(m_bundleIDs)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("keptAppRow"));
        row->setProperty("bundleID", id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new AppIconView(id, 20, row));
        const QString name = displayName(id);
        auto* label = new QLabel(name, row);
        label->setObjectName(QStringLiteral("keptAppName"));
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label, 1);
        auto* remove = new HoverIconButton(QStringLiteral("minus.circle"), 14, row);
        remove->setObjectName(QStringLiteral("keptAppRemove"));
        remove->setToolTip(PlainText::toolTip(localized("Remove %1").arg(name)));
        remove->setAccessibleName(localized("Remove %1").arg(name));
        // The id is captured by value, since the loop's reference points into m_bundleIDs, which
        // setBundleIDs() replaces.
        connect(remove, &QToolButton::clicked, this, [this, id] {
            if (m_set)
                m_set(id, false);
        });
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
    if (m_addMenu) {
        QMenu* menu = m_addMenu->menu();
        menu->clear();
        const QStringList left = remainingCandidates();
        for (const QString& id : left) {
            // An "&" in an action's text would be taken as a shortcut mark, so the name is adapted
            // for the menu while the id stays unaltered in the action's data.
            QAction* action = menu->addAction(PlainText::withoutMnemonic(displayName(id)));
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] {
                if (m_set)
                    m_set(id, true);
            });
        }
        m_addMenu->setEnabled(!left.isEmpty());
    }
}

} // namespace zenspan
