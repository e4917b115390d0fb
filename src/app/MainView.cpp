#include "app/MainView.h"

#include "support/CoalescedCall.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/LimitedModeBanner.h"
#include "widgets/SearchField.h"
#include "widgets/SymbolIcons.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"
#include "workspace/WorkspaceController.h"
#include "screens/CaptureSheet.h"
#include "screens/MessageAlert.h"
#include "screens/RestoreReportView.h"
#include "screens/WorkspaceDetailView.h"
#include "services/AppDependencies.h"
#include "support/Localization.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShowEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace zenspan {

namespace {

// Runs an action once `window` has drawn itself for the first time: the turn after its first
// paint (or after half a second, should no paint come, for a window that never shows).
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> action) : QObject(window), m_action(std::move(action)) {
        window->installEventFilter(this);
        QTimer::singleShot(500, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        // Posted twice: a call posted from the paint would be taken with the posted events of the
        // paint's own turn (the window's first paint and the sheet in one long turn again); one
        // posted from that call waits for the next turn.
        QMetaObject::invokeMethod(
            this, [this] { QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        return false;
    }

private:
    void run() {
        if (!m_action)
            return;
        const std::function<void()> action = std::move(m_action);
        m_action = nullptr;
        deleteLater();
        action();
    }

    std::function<void()> m_action;
};

} // namespace

// --- MainSelection ---

namespace MainSelection {

std::optional<QUuid> parse(const QString& raw) {
    if (raw.isEmpty())
        return std::nullopt;
    const QUuid id = QUuid::fromString(raw);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString text(const std::optional<QUuid>& selection) {
    return selection ? selection->toString(QUuid::WithoutBraces).toUpper() : QString();
}

Workspace* find(const QList<Workspace*>& workspaces, const std::optional<QUuid>& selection) {
    if (!selection)
        return nullptr;
    for (Workspace* w : workspaces) {
        if (w && w->id() == *selection)
            return w;
    }
    return nullptr;
}

std::optional<QUuid> onAppear(const QList<Workspace*>& workspaces, const std::optional<QUuid>& selection) {
    if (find(workspaces, selection))
        return selection;
    if (workspaces.isEmpty())
        return std::nullopt;
    return workspaces.first()->id();
}

} // namespace MainSelection

// --- EmptyDetailView ---

EmptyDetailView::EmptyDetailView(bool hasWorkspaces, ScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), m_hasWorkspaces(hasWorkspaces), m_env(std::move(environment)) {
    setObjectName(QStringLiteral("emptyDetailView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* placeholder = new QWidget(this);
    auto* column = new QVBoxLayout(placeholder);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new QLabel(placeholder);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("rectangle.3.group"), 40, AppStyle::secondary(this),
                                        devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(EmptyDetailView::title(hasWorkspaces), placeholder);
    title->setObjectName(QStringLiteral("emptyDetailTitle"));
    title->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(description(hasWorkspaces), placeholder);
    text->setObjectName(QStringLiteral("emptyDetailDescription"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    AppStyle::setTextColor(text, AppStyle::secondary(this));
    // Full column width: a wrapped label squeezed to its own hint is laid out a line too short.
    column->addWidget(text);
    if (!hasWorkspaces) {
        column->addSpacing(8);
        auto* capture = new HoverButton(localized("Capture current workspace"), HoverButtonStyle::Look::prominent,
                                        placeholder);
        capture->setObjectName(QStringLiteral("emptyDetailCaptureButton"));
        capture->setMinimumHeight(32);
        connect(capture, &QPushButton::clicked, this, &EmptyDetailView::captureRequested);
        column->addWidget(capture, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    m_layout->addWidget(placeholder, 1);

    connect(m_env.appState, &AppState::accessibilityTrustedChanged, this, &EmptyDetailView::updateBanner);
    updateBanner();
}

QString EmptyDetailView::title(bool hasWorkspaces) {
    return hasWorkspaces ? localized("No Workspace Selected") : localized("No Workspaces Yet");
}

QString EmptyDetailView::description(bool hasWorkspaces) {
    return hasWorkspaces ? localized("Select a workspace in the sidebar.")
                         : localized("Capture your current windows to create your first workspace.");
}

void EmptyDetailView::updateBanner() {
    const bool show = !m_env.appState->isAccessibilityTrusted();
    if (show && !m_banner && m_env.dependencies && m_env.clock) {
        // Padded 20 at the left, right and top.
        auto* frame = new QWidget(this);
        auto* pad = new QVBoxLayout(frame);
        pad->setContentsMargins(20, 20, 20, 0);
        m_banner = new LimitedModeBanner(*m_env.appState, m_env.dependencies->permissions(), *m_env.clock, frame);
        pad->addWidget(m_banner);
        m_layout->insertWidget(0, frame);
    } else if (!show && m_banner) {
        QWidget* frame = m_banner->parentWidget();
        m_banner = nullptr;
        frame->hide();
        frame->deleteLater();
    }
}

// --- MainView ---

QSize MainView::minimumSizeHint() const {
    // Never smaller than the content needs (a wide tab, a large font), nor than the floor.
    return QWidget::minimumSizeHint().expandedTo(QSize(minimumContentWidth, minimumContentHeight));
}

int MainView::widthForContent() const {
    int lacking = 0;
    for (const QScrollArea* area : m_detailColumn->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(this) || !area->widget() || !area->widgetResizable()
            || area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            continue;
        lacking = std::max(lacking, area->widget()->minimumSizeHint().width() - area->viewport()->width());
    }
    return width() + lacking;
}

MainView::MainView(ScreenEnvironment environment, MainViewActions actions, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("mainView"));
    m_env.openWorkspaceSettings = [this](Workspace& workspace) { openWorkspaceSettings(workspace); };
    if (m_actions.chooseApplications)
        m_env.chooseApplications = m_actions.chooseApplications;
    if (m_actions.chooseApplication)
        m_env.chooseApplication = m_actions.chooseApplication;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    row->addWidget(splitter);

    auto* sidebarColumn = new QWidget(splitter);
    sidebarColumn->setMinimumWidth(sidebarMinimumWidth);
    sidebarColumn->setMaximumWidth(sidebarMaximumWidth);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(0, 10, 0, 0);
    sidebarLayout->setSpacing(4);
    m_search = new QLineEdit(sidebarColumn);
    m_search->setObjectName(QStringLiteral("sidebarSearchField"));
    m_search->setPlaceholderText(localized("Search"));
    addSearchClearButton(m_search);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(m_search);
    sidebarLayout->addLayout(searchRow);
    SidebarActions sidebarActions{m_actions.openWindow, m_actions.openSettings, m_actions.hasHotkeyConflict};
    m_sidebar = new SidebarView(m_env, sidebarActions, sidebarColumn);
    sidebarLayout->addWidget(m_sidebar, 1);
    splitter->addWidget(sidebarColumn);

    m_detailColumn = new QWidget(splitter);
    m_detailColumn->setObjectName(QStringLiteral("detailColumn"));
    m_detailLayout = new QVBoxLayout(m_detailColumn);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_detailColumn);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The ideal width, or what the sidebar's bottom bar needs to show its labels with their room
    // beside them when the desktop's font is wider (within the maximum).
    // A font so large that the bar needs more than the maximum widens the sidebar as far as it
    // needs, rather than cutting its labels.
    const int sidebarNeeds = sidebarColumn->minimumSizeHint().width();
    sidebarColumn->setMaximumWidth(std::max(sidebarMaximumWidth, sidebarNeeds));
    const int sidebarWidth = std::clamp(sidebarNeeds, sidebarIdealWidth, std::max(sidebarMaximumWidth, sidebarNeeds));
    splitter->setSizes({sidebarWidth, minimumContentWidth - sidebarWidth});

    // The window opens with the workspace list focused, not the search field: a focused text
    // field blinks its cursor, which wakes the application twice a second to repaint for as long
    // as the window stays open. The search is one Shift+Tab away (it comes first in Tab order).
    m_sidebar->list()->setFocus(Qt::OtherFocusReason);
    connect(m_search, &QLineEdit::textChanged, this, &MainView::setSearchText);
    connect(m_sidebar, &SidebarView::selectionChosen, this, [this](const QUuid& id) { setSelection(id); });
    connect(m_sidebar, &SidebarView::captureRequested, this, [this] { setCapturing(true); });
    // Once for every run of saves (a sync saves every few milliseconds while it applies).
    m_reload = new CoalescedCall([this] { reloadWorkspaces(); }, this);
    connect(m_env.context, &ModelContext::didSave, this, &MainView::scheduleReload);
    connect(m_env.appState, &AppState::captureRequestedChanged, this, [this] {
        if (isVisible())
            takeCaptureRequest();
    });
    connect(m_env.controller, &WorkspaceController::presentedReportChanged, this, [this] {
        if (isVisible() || !m_env.controller->presentedReport())
            showReport();
    });
    connect(m_env.controller, &WorkspaceController::alertMessageChanged, this, [this] {
        if (isVisible() || !m_env.controller->alertMessage())
            showAlert();
    });

    reloadWorkspaces();
}

MainView::~MainView() {
    // Sheets are children of the window, not of this view: they go with the view.
    for (QDialog* sheet : {static_cast<QDialog*>(m_captureSheet.data()), static_cast<QDialog*>(m_reportSheet.data()),
                           static_cast<QDialog*>(m_alert.data()), m_settingsSheet.data()}) {
        if (sheet) {
            sheet->disconnect(this);
            sheet->deleteLater();
        }
    }
}

ScreenEnvironment MainView::environment() const { return m_env; }

QList<Workspace*> MainView::workspaces() const {
    QList<Workspace*> list;
    for (const QPointer<Workspace>& w : m_workspaces) {
        if (w && !w->isDeleted())
            list.append(w);
    }
    return list;
}

void MainView::scheduleReload() { m_reload->request(); }

void MainView::reloadWorkspaces() {
    QList<Workspace*> fetched;
    if (auto result = m_env.context->fetchWorkspaces(); result.ok())
        fetched = result.value();
    std::stable_sort(fetched.begin(), fetched.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    for (const QMetaObject::Connection& c : m_workspaceConnections)
        disconnect(c);
    m_workspaceConnections.clear();
    m_workspaces.clear();
    for (Workspace* w : fetched) {
        m_workspaces.append(w);
        // Order, names and applications decide the sidebar's list.
        m_workspaceConnections.append(connect(w, &PersistentModel::changed, this, [this](const char* property) {
            const QByteArray name(property);
            if (name == "sortIndex" || name == "name" || name == "launchProfiles")
                scheduleReload();
        }));
    }
    m_sidebar->setWorkspaces(fetched);
    m_sidebar->setSelection(selection());
    updateDetail();
}

std::optional<QUuid> MainView::selection() const {
    return MainSelection::parse(m_env.appState->defaults().stringValue(QString::fromLatin1(MainSelection::key)).value_or(QString()));
}

void MainView::setSelection(const std::optional<QUuid>& selection) {
    const QString text = MainSelection::text(selection);
    UserDefaults& defaults = m_env.appState->defaults();
    const QString key = QString::fromLatin1(MainSelection::key);
    if (defaults.stringValue(key) != text)
        defaults.set(key, text);
    m_sidebar->setSelection(selection);
    updateDetail();
}

Workspace* MainView::selectedWorkspace() const { return MainSelection::find(workspaces(), selection()); }

void MainView::setSearchText(const QString& text) {
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    m_sidebar->setSearchText(text);
}

void MainView::updateDetail() {
    // Until the view first comes on screen, the workspace it will choose then: the detail is not
    // made empty only to be replaced as it shows.
    Workspace* selected = m_appeared ? selectedWorkspace()
                                     : MainSelection::find(workspaces(), MainSelection::onAppear(workspaces(), selection()));
    QWidget* next = nullptr;
    if (selected && WorkspaceDetailView::isShowable(selected)) {
        if (qobject_cast<WorkspaceDetailView*>(m_detail) && m_detailWorkspaceID == selected->id())
            return;
        QPointer<MainView> self = this;
        QPointer<Workspace> target = selected;
        auto* view = new WorkspaceDetailView(
            selected,
            [self, target] {
                if (self && target)
                    self->workspaceWillBeDeleted(*target);
            },
            environment(), m_detailColumn);
        m_detailWorkspaceID = selected->id();
        next = view;
    } else {
        const bool has = !workspaces().isEmpty();
        if (auto* empty = qobject_cast<EmptyDetailView*>(m_detail); empty && empty->hasWorkspaces() == has)
            return;
        auto* view = new EmptyDetailView(has, environment(), m_detailColumn);
        connect(view, &EmptyDetailView::captureRequested, this, [this] { setCapturing(true); });
        m_detailWorkspaceID = QUuid();
        next = view;
    }
    if (m_detail) {
        // Possibly still running one of its own slots (the delete confirmation): deleted later.
        m_detail->hide();
        m_detailLayout->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = next;
    m_detailLayout->addWidget(next);
}

void MainView::appear() {
    m_appeared = true;
    const std::optional<QUuid> current = selection();
    const std::optional<QUuid> chosen = MainSelection::onAppear(workspaces(), current);
    if (chosen != current || !MainSelection::find(workspaces(), current))
        setSelection(chosen);
    takeCaptureRequest();
    showReport();
    showAlert();
}

void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        appear();
}

void MainView::takeCaptureRequest() {
    if (!m_env.appState->isCaptureRequested())
        return;
    m_env.appState->setCaptureRequested(false);
    setCapturing(true);
}

void MainView::setCapturing(bool capturing) {
    if (!capturing) {
        if (m_captureSheet)
            m_captureSheet->reject();
        return;
    }
    if (m_captureSheet)
        return;
    QPointer<MainView> self = this;
    auto* sheet = new CaptureSheet(
        environment(),
        [self](Workspace& workspace) {
            if (!self)
                return;
            self->reloadWorkspaces();
            self->setSelection(workspace.id());
            // Back in the list on the new workspace (not in the search field, whose cursor
            // would blink for as long as the window stays open).
            self->m_sidebar->list()->setFocus(Qt::OtherFocusReason);
        },
        window());
    m_captureSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_captureSheet == sheet)
            m_captureSheet = nullptr;
        sheet->deleteLater();
    });
    // Asked for as the window comes on screen (the capture hot key while Zenspan is in the
    // tray): the window draws itself first and the sheet comes the turn after, rather than both
    // in one long turn with nothing answered in between.
    QWidget* top = window();
    if (const QWindow* handle = top->windowHandle(); !top->isVisible() || (handle && handle->isExposed())) {
        sheet->open();
        return;
    }
    // Its draft is built meanwhile: ready by then, the sheet comes up whole at its size.
    sheet->startBuildingDraft();
    QPointer<CaptureSheet> pending = sheet;
    new AfterFirstPaint(top, [self, pending] {
        // Not when it was closed meanwhile.
        if (self && pending && self->m_captureSheet == pending && !pending->isVisible())
            pending->open();
    });
}

bool MainView::isCapturing() const { return !m_captureSheet.isNull(); }

Workspace* MainView::settingsWorkspace() const { return m_settingsWorkspace.data(); }

void MainView::openWorkspaceSettings(Workspace& workspace) {
    if (m_settingsSheet) {
        m_settingsSheet->disconnect(this);
        m_settingsSheet->reject();
        m_settingsSheet->deleteLater();
        m_settingsSheet = nullptr;
    }
    m_settingsWorkspace = &workspace;
    QDialog* sheet = m_actions.makeWorkspaceSettings ? m_actions.makeWorkspaceSettings(workspace, window()) : nullptr;
    if (!sheet) {
        m_settingsWorkspace = nullptr;
        return;
    }
    m_settingsSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_settingsSheet == sheet) {
            m_settingsSheet = nullptr;
            m_settingsWorkspace = nullptr;
        }
        sheet->deleteLater();
    });
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void MainView::workspaceWillBeDeleted(Workspace& workspace) {
    setSelection(WorkspaceOrdering::selectionAfterDeleting(&workspace, workspaces()));
}

void MainView::showReport() {
    const std::optional<ReportPresentation>& presentation = m_env.controller->presentedReport();
    if (m_reportSheet && (!presentation || presentation->id != m_reportID)) {
        // Replaced or withdrawn: the old sheet goes without touching the presentation.
        RestoreReportView* old = m_reportSheet;
        m_reportSheet = nullptr;
        old->disconnect(this);
        old->reject();
        old->deleteLater();
    }
    if (!presentation || m_reportSheet)
        return;
    auto* sheet = new RestoreReportView(presentation->workspaceName, presentation->report, window());
    const QUuid id = presentation->id;
    m_reportSheet = sheet;
    m_reportID = id;
    QPointer<WorkspaceController> controller = m_env.controller;
    connect(sheet, &QDialog::finished, this, [this, sheet, id, controller] {
        if (m_reportSheet == sheet)
            m_reportSheet = nullptr;
        sheet->deleteLater();
        // Only this sheet's own presentation is cleared, never a newer one.
        if (controller && controller->presentedReport() && controller->presentedReport()->id == id)
            controller->setPresentedReport(std::nullopt);
    });
    sheet->open();
}

void MainView::showAlert() {
    const std::optional<QString>& message = m_env.controller->alertMessage();
    if (!message) {
        if (m_alert) {
            QMessageBox* old = m_alert;
            m_alert = nullptr;
            old->disconnect(this);
            old->close();
        }
        return;
    }
    if (m_alert) {
        m_alert->setInformativeText(*message);
        return;
    }
    QMessageBox* alert =
        makeMessageAlert(window(), localized("Something went wrong"), *message, QStringLiteral("operationAlert"));
    m_alert = alert;
    QPointer<WorkspaceController> controller = m_env.controller;
    connect(alert, &QDialog::finished, this, [this, alert, controller] {
        if (m_alert == alert)
            m_alert = nullptr;
        // Closed in any way: the message is cleared, and not assigned again when already none.
        if (controller && controller->alertMessage())
            controller->setAlertMessage(std::nullopt);
    });
    alert->open();
}

WorkspaceDetailView* MainView::detailView() const { return qobject_cast<WorkspaceDetailView*>(m_detail.data()); }
EmptyDetailView* MainView::emptyDetailView() const { return qobject_cast<EmptyDetailView*>(m_detail.data()); }
CaptureSheet* MainView::captureSheet() const { return m_captureSheet.data(); }
RestoreReportView* MainView::reportSheet() const { return m_reportSheet.data(); }
QMessageBox* MainView::alert() const { return m_alert.data(); }
QDialog* MainView::settingsSheet() const { return m_settingsSheet.data(); }

void MainView::hotkeyConflictsChanged() { m_sidebar->hotkeyConflictsChanged(); }

} // namespace zenspan
