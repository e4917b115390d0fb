/*
 * Builds one row widget and keeps it in step with the model value it is given. The header is
 * created once in the constructor and later only refilled by updateHeader, while the details under
 * it are created on expansion and thrown away on collapse. setRow and setExpanded both store the
 * new state, refill the header and end in rebuildDetails, which compares a shape string to choose
 * between refreshing the present editors and replacing them. Edits leave the row through the
 * callbacks in m_actions.
 */
#include "screens/AppRow.h"

#include "model/LaunchProfile.h"
#include "model/Workspace.h"
#include "screens/ContentToggleRow.h"
#include "screens/LaunchProfileEditor.h"
#include "screens/VolumeRow.h"
#include "screens/WindowContentEditor.h"
#include "support/Localization.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverHighlight.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace zenspan {

AppRow::AppRow(Workspace* workspace, LaunchProfile* profile, const AppsTabModel::Row& row, Actions actions,
               QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_profile(profile), m_row(row), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("appRow"));
    setProperty("bundleID", row.bundleID);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("appRowHeader"));
    // The labels ignore mouse events, which then travel up to the header, so this one filter makes
    // the whole strip clickable.
    m_header->installEventFilter(this);
    HoverHighlight::apply(m_header, 8);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(6, 8, 6, 8);
    header->setSpacing(12);

    m_chevron = new QToolButton(m_header);
    m_chevron->setObjectName(QStringLiteral("appRowChevron"));
    m_chevron->setAutoRaise(true);
    m_chevron->setFixedWidth(14);
    // A row without settings keeps the chevron's room, so that its icon lines up with the others.
    QSizePolicy keepRoom = m_chevron->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_chevron->setSizePolicy(keepRoom);
    HoverIconButtonStyle::apply(m_chevron);
    // The button accepts its own mouse events, so a click on it does not reach the header's filter
    // as well and toggle the row twice.
    connect(m_chevron, &QToolButton::clicked, this, &AppRow::toggleExpanded);
    header->addWidget(m_chevron);

    header->addWidget(new AppIconView(row.bundleID, 32, m_header));

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(row.appName, m_header);
    name->setObjectName(QStringLiteral("appRowName"));
    // Without this, QLabel guesses the format, and a name such as "<b>A</b>" would be rendered as
    // markup.
    name->setTextFormat(Qt::PlainText);
    name->setFont(AppStyle::font(AppStyle::TextStyle::body, QFont::Medium));
    names->addWidget(name);
    auto* id = new QLabel(row.bundleID, m_header);
    id->setObjectName(QStringLiteral("appRowBundleID"));
    id->setTextFormat(Qt::PlainText);
    id->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(id, AppStyle::secondary(this));
    names->addWidget(id);
    header->addLayout(names);
    header->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    m_content = new QLabel(m_header);
    m_content->setObjectName(QStringLiteral("appRowContent"));
    m_content->setTextFormat(Qt::PlainText);
    m_content->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_content->setAlignment(Qt::AlignRight);
    right->addWidget(m_content);
    m_status = new QLabel(m_header);
    m_status->setObjectName(QStringLiteral("appRowStatus"));
    m_status->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_status->setAlignment(Qt::AlignRight);
    AppStyle::setTextColor(m_status, AppStyle::secondary(this));
    right->addWidget(m_status);
    header->addLayout(right);

    auto* remove = new HoverIconButton(QStringLiteral("minus.circle"), 14, m_header);
    remove->setObjectName(QStringLiteral("appRowRemove"));
    remove->setToolTip(localized("Remove from workspace"));
    remove->setAccessibleName(localized("Remove %1 from workspace").arg(row.appName));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        const auto remove = m_actions.remove;   // removing may destroy this row
        if (remove)
            remove();
    });
    header->addWidget(remove);
    m_layout->addWidget(m_header);

    auto* divider = AppStyle::makeDivider(this);
    divider->setObjectName(QStringLiteral("appRowDivider"));
    m_layout->addWidget(divider);
    // Fills the labels and the chevron, which are still blank here. The details need no build,
    // because a new row starts collapsed.
    updateHeader();
}

// Replaces m_row first, since both helpers read it, then collapses a row whose new value has no
// details left. rebuildDetails decides whether the existing editors can stay.
void AppRow::setRow(const AppsTabModel::Row& row) {
    m_row = row;
    updateHeader();
    if (!m_row.hasDetails() && m_expanded)
        m_expanded = false;
    rebuildDetails();
}

void AppRow::setExpanded(bool expanded) {
    // Asking a row without details to expand becomes a request for false, so m_expanded cannot
    // turn true here unless there is something to show.
    expanded = expanded && m_row.hasDetails();
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    updateHeader();
    rebuildDetails();
}

void AppRow::toggleExpanded() { setExpanded(!m_expanded); }

// Toggles when the left button is released inside the header, so a press that is dragged off and
// let go elsewhere does nothing. The event is not consumed: the base class's answer is passed on.
bool AppRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
            toggleExpanded();
    }
    return QWidget::eventFilter(watched, event);
}

void AppRow::updateHeader() {
    m_content->setText(m_row.contentLabel);
    m_status->setText(m_row.status);
    m_chevron->setVisible(m_row.hasDetails());
    // Drawn for the screen's pixel ratio to stay sharp. A single right-pointing symbol serves both
    // states, since turning it by 90 degrees makes it point down.
    QPixmap chevron = SymbolIcons::pixmap(QStringLiteral("chevron.right"), 10, AppStyle::secondary(this), devicePixelRatioF());
    if (m_expanded)
        chevron = chevron.transformed(QTransform().rotate(90));
    m_chevron->setIcon(QIcon(chevron));
    m_chevron->setToolTip(m_expanded ? localized("Hide settings") : localized("Show settings"));
    m_chevron->setAccessibleName((m_expanded ? localized("Hide settings of %1") : localized("Show settings of %1"))
                                     .arg(m_row.appName));
}

// Encodes which widgets the details need, and is empty when none are to be shown. A row with the
// tabs switch (enum value 0), a volume, a profile and editable windows gives "t0v1p1-items"; one
// with only a profile and no such windows gives "t-1v0p1-profile". A new kind of detail widget has
// to be encoded here too, or rebuildDetails would not notice it coming or going.
QString AppRow::detailsShape() const {
    if (!m_expanded || !m_row.hasDetails())
        return QString();
    QString shape = QStringLiteral("t%1v%2p%3")
                        .arg(m_row.toggle ? int(*m_row.toggle) : -1)
                        .arg(m_row.showsVolume)
                        .arg(m_row.showsProfile);
    shape += m_row.items.isEmpty() ? QStringLiteral("-profile") : QStringLiteral("-items");
    return shape;
}

void AppRow::rebuildDetails() {
    const QString shape = detailsShape();
    // An unchanged shape means the same set of widgets, so they are kept and what is being typed
    // survives. A collapsed row has an empty shape and no m_details, so it falls through and
    // returns further down.
    if (shape == m_detailsShape && m_details) {
        // Same widgets: bring them up to date in place.
        for (auto* toggle : m_details->findChildren<ContentToggleRow*>())
            toggle->refresh();
        for (auto* volume : m_details->findChildren<VolumeRow*>())
            volume->refresh();
        for (auto* editor : m_details->findChildren<WindowContentEditor*>())
            editor->setItems(m_row.items, m_row.isActive);
        for (auto* editor : m_details->findChildren<LaunchProfileEditor*>())
            editor->setUse(m_row.use);
        return;
    }
    m_detailsShape = shape;
    if (m_details) {
        m_details->hide();
        // Deletion waits for the event loop, because a rebuild can start from a signal of a widget
        // inside these details. Hiding takes them off the screen at once.
        m_details->deleteLater();
        m_details = nullptr;
    }
    if (shape.isEmpty())
        return;
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("appRowDetails"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(26, 0, 6, 12);
    details->setSpacing(12);
    if (m_row.toggle)
        details->addWidget(new ContentToggleRow(m_workspace, m_row.bundleID, *m_row.toggle, m_actions.save, m_details));
    // VolumeRow takes the app state by reference, so without one the slider is left out even if
    // the model asks for it.
    if (m_row.showsVolume && m_actions.appState)
        details->addWidget(new VolumeRow(m_workspace, m_row.bundleID, m_actions.save, *m_actions.appState,
                                         m_actions.volumes, m_details));
    if (m_row.showsProfile) {
        auto* title = new QLabel(localized("Launch profile"), m_details);
        title->setObjectName(QStringLiteral("appRowProfileTitle"));
        title->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::DemiBold));
        AppStyle::setTextColor(title, AppStyle::secondary(this));
        details->addWidget(title);
        // The two editors exclude each other: saved windows with editable text win over the launch
        // profile. The shape's ending records the same choice, so a switch between them forces a
        // rebuild.
        if (!m_row.items.isEmpty())
            details->addWidget(new WindowContentEditor(m_row.items, m_row.isActive, m_actions.editContent, m_details));
        else
            details->addWidget(new LaunchProfileEditor(m_profile, m_row.use, m_actions.save, m_actions.chooser, m_details));
    }
    // Above the divider.
    m_layout->insertWidget(1, m_details);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    m_details->show();
}

} // namespace zenspan

namespace zenspan {
// Becomes null once the profile object is destroyed. AppsTabView::refresh compares this with the
// profiles it wants, so a dead one leads to new rows.
LaunchProfile* AppRow::profile() const { return m_profile.data(); }
} // namespace zenspan
