/*
 * Builds the header's widgets once and afterwards only updates them from the workspace, the app
 * state and the controller. Changes in any of the three lead to refresh(), which recomputes the
 * texts, the dot, the spinner and the action button. A click on that button asks the model for the
 * action again, then turns the active workspace off or starts a switch as a separate task.
 * Deleting goes through a window-modal box to deleteWorkspace(), which hands over to the model.
 * The header holds the workspace weakly and can itself be destroyed during a switch or a deletion,
 * so both work from local copies.
 */
#include "screens/DetailHeader.h"

#include "widgets/AppStyle.h"
#include "widgets/ElidedLabel.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "services/AppDependencies.h"
#include "workspace/WorkspaceController.h"
#include "model/WorkspaceWatch.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// The 8-point status dot: green while the workspace is active, else the secondary colour at
// half strength.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("headerStatusDot"));
        setFixedSize(8, 8);
    }
    // The property itself is the dot's state, and paintEvent() reads it back. Setting a dynamic
    // property does not repaint a widget, so update() has to ask for it.
    void setActive(bool active) {
        setProperty("active", active);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = property("active").toBool() ? AppStyle::green() : AppStyle::secondary(this);
        // Scales the alpha the colour already has instead of replacing it: 0.6 becomes 0.3, not
        // 0.5.
        if (!property("active").toBool())
            color.setAlphaF(color.alphaF() * 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect());
    }
};

// These strings become the button's "actionKind" property. The switch has no default, so that a
// compiler can warn when a new kind is not handled; the empty string is left for values outside
// the enum.
QString kindName(DetailHeaderModel::ActionKind kind) {
    switch (kind) {
    case DetailHeaderModel::ActionKind::turnOff:
        return QStringLiteral("turnOff");
    case DetailHeaderModel::ActionKind::turnOn:
        return QStringLiteral("turnOn");
    case DetailHeaderModel::ActionKind::switchTo:
        return QStringLiteral("switchTo");
    }
    return QString();
}

} // namespace

// The environment must bring an app state, a controller and a clock, since refresh() uses them
// unchecked and already runs at the end of this constructor. Its context, dependencies and
// openWorkspaceSettings may be unset; they are tested before use.
DetailHeader::DetailHeader(Workspace* workspace, std::function<void()> onDelete, ScreenEnvironment environment,
                           QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_onDelete(std::move(onDelete)), m_env(std::move(environment)) {
    setObjectName(QStringLiteral("detailHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_name = new OneLineLabel(this);
    m_name->setObjectName(QStringLiteral("headerName"));
    m_name->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::Bold));
    titleRow->addWidget(m_name);
    auto* remove = new HoverIconButton(QStringLiteral("trash"), 14, this);
    remove->setObjectName(QStringLiteral("headerDeleteButton"));
    remove->setAccessibleName(localized("Delete"));
    remove->setToolTip(localized("Delete workspace"));
    connect(remove, &QAbstractButton::clicked, this, &DetailHeader::confirmDelete);
    titleRow->addWidget(remove);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_dot = new StatusDot(this);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_subtitle = new OneLineLabel(this);
    m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    m_subtitle->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_subtitle, AppStyle::secondary(this));
    statusRow->addWidget(m_subtitle);
    statusRow->addStretch(1);
    texts->addLayout(statusRow);
    row->addLayout(texts, 1);
    row->addSpacing(16);

    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("headerSpinner"));
    // An empty range (0 to 0) makes QProgressBar show a running busy indicator instead of a
    // percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(48);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);

    m_action = new HoverButton(QString(), HoverButtonStyle::Look::prominent, this);
    m_action->setObjectName(QStringLiteral("headerActionButton"));
    m_action->setMinimumHeight(30);
    connect(m_action, &QPushButton::clicked, this, &DetailHeader::runAction);
    row->addWidget(m_action, 0, Qt::AlignVCenter);

    auto* settings = new HoverIconButton(QStringLiteral("gearshape"), 18, this);
    settings->setObjectName(QStringLiteral("headerSettingsButton"));
    settings->setAccessibleName(localized("Settings"));
    settings->setToolTip(localized("Workspace settings"));
    // Both are tested at the click, because the workspace can be destroyed while the header is
    // still shown.
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_workspace && m_env.openWorkspaceSettings)
            m_env.openWorkspaceSettings(*m_workspace);
    });
    row->addWidget(settings, 0, Qt::AlignVCenter);

    // The watch is a child of the header and ends with it. The connections name the header as
    // receiver, so Qt drops them when it is destroyed.
    auto* watch = new WorkspaceWatch(workspace, this);
    connect(watch, &WorkspaceWatch::changed, this, &DetailHeader::refresh);
    connect(m_env.appState, &AppState::activeWorkspaceIDChanged, this, &DetailHeader::refresh);
    connect(m_env.controller, &WorkspaceController::busyWorkspaceIDChanged, this, &DetailHeader::refresh);
    refresh();
}

DetailHeader::~DetailHeader() {
    if (m_confirmation)
        m_confirmation->deleteLater();
}

// The box deletes itself on closing, which clears the weak pointer; no separate flag has to be
// reset after either button.
bool DetailHeader::isConfirmingDelete() const { return !m_confirmation.isNull(); }

// The active ID is optional, and an empty one equals no workspace's ID, so this is false while
// nothing is active.
bool DetailHeader::isActive() const {
    return m_workspace && m_env.appState->activeWorkspaceID() == m_workspace->id();
}

// True only when the busy workspace is the one shown. action() uses the wider isBusy(): while
// workspace B is being arranged, the header of A has a disabled button but no spinner.
bool DetailHeader::isBusyHere() const {
    return m_workspace && m_env.controller->busyWorkspaceID() == m_workspace->id();
}

// Computed afresh on each call. With B active, nothing busy and A shown, the inputs are (false,
// true, false) and the result is an enabled "Switch"; with nothing active they are (false, false,
// false) and it is "Turn On".
DetailHeaderModel::Action DetailHeader::action() const {
    return DetailHeaderModel::action(isActive(), m_env.appState->activeWorkspaceID().has_value(),
                                     m_env.controller->isBusy());
}

void DetailHeader::refresh() {
    // A deleted workspace can still signal a change; the header then keeps its last texts until it
    // is replaced.
    if (!m_workspace || m_workspace->isDeleted())
        return;
    const bool active = isActive();
    m_name->setText(m_workspace->name());
    // The member is a plain QWidget because StatusDot is local to this file. The cast holds as
    // long as the constructor puts nothing else there; qobject_cast would need Q_OBJECT in
    // StatusDot.
    static_cast<StatusDot*>(m_dot)->setActive(active);
    const auto [windows, displays] = m_workspace->windowAndDisplayCounts();
    // The age is worked out against the clock at this moment, so the text moves on only with the
    // next refresh.
    m_subtitle->setText(
        DetailHeaderModel::subtitle(active, windows, displays, m_workspace->updatedAt(), m_env.clock->now()));
    m_spinner->setVisible(isBusyHere());
    const DetailHeaderModel::Action a = action();
    m_action->setText(a.title);
    m_action->setToolTip(a.help);
    m_action->setEnabled(a.enabled);
    m_action->setProperty("actionKind", kindName(a.kind));
    // The look depends on the action: bordered for turning off, prominent for turning on or
    // switching.
    HoverButtonStyle::apply(m_action, a.look);
}

void DetailHeader::runAction() {
    if (!m_workspace)
        return;
    // Asked again rather than taken from the button, so that a direct call is also refused while
    // the controller is busy.
    const DetailHeaderModel::Action a = action();
    if (!a.enabled)
        return;
    if (a.kind == DetailHeaderModel::ActionKind::turnOff)
        m_env.controller->turnOff();
    else
        switchTo();
}

void DetailHeader::switchTo() {
    QPointer<Workspace> workspace = m_workspace;
    QPointer<WorkspaceController> controller = m_env.controller;
    // The switch outlives this header (selecting another workspace replaces it); it holds the
    // workspace weakly and does nothing when it is gone before it starts.
    startMainActorTask(controller, [workspace, controller]() -> QCoro::Task<> {
        if (!workspace || !controller || workspace->isDeleted())
            co_return;
        co_await controller->switchTo(workspace);
    });
}

void DetailHeader::confirmDelete() {
    // A second request while the box is open is ignored, so there is at most one box per header.
    if (!m_workspace || m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps a workspace name such as "<b>Work</b>" literal; by default QMessageBox guesses whether
    // a text is rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(DetailHeaderModel::deleteTitle(m_workspace->name()));
    box->setTextFormat(Qt::PlainText);
    box->setText(DetailHeaderModel::deleteTitle(m_workspace->name()));
    box->setInformativeText(localized("Its saved layout is removed. Your apps and windows aren't affected."));
    QPushButton* confirm = box->addButton(localized("Delete Workspace"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("deleteConfirmButton"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("deleteCancelButton"));
    // Cancel is both the default and the escape button, so that neither Enter on the freshly
    // opened box nor Esc deletes anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<DetailHeader> self = this;
    connect(confirm, &QPushButton::clicked, this, [self] {
        if (self)
            self->deleteWorkspace();
    });
    m_confirmation = box;
    // open() returns at once, unlike exec(); the deletion starts from the confirm button's click
    // and not from a result here.
    box->open();
}

void DetailHeader::deleteWorkspace() {
    if (!m_workspace || m_workspace->isDeleted() || !m_env.context)
        return;
    // onDelete may replace this header (the main window selects another workspace): keep
    // everything the deletion needs out of `this`.
    QPointer<Workspace> workspace = m_workspace;
    AppState& appState = *m_env.appState;
    ModelContext& context = *m_env.context;
    // A copy, because destroying the header also destroys m_onDelete, possibly while that very
    // function is running.
    const std::function<void()> onDelete = m_onDelete;
    AppVolumeService* volumes = m_env.dependencies ? m_env.dependencies->volume() : nullptr;
    // Returns before the workspace is removed from the store: the model calls onDelete and clears
    // the active ID now, and queues the rest for a later turn of the event loop.
    DetailHeaderModel::deleteWorkspace(*workspace, appState, context, onDelete, volumes);
}

} // namespace zenspan
