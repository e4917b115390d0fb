#include "screens/CaptureSheet.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"
#include "capture/CaptureCoordinator.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "screens/CaptureSheetText.h"
#include "screens/ColorPalette.h"
#include "screens/MessageAlert.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/PlainText.h"
#include "widgets/FocusRing.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace zenspan {

// --- CaptureHeader ---

CaptureHeader::CaptureHeader(const CaptureDraft& draft, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captureHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    // The viewfinder on a 44-point accent badge, in the colours of a prominent button.
    const qreal ratio = devicePixelRatioF();
    QPixmap badge(QSize(44, 44) * ratio);
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    {
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 44, 44), 11, 11);
        const AppStyle::Filled filled = AppStyle::prominent(palette());
        painter.fillPath(path, filled.fill);
        SymbolIcons::paint(painter, QRectF(11, 11, 22, 22), QStringLiteral("viewfinder"), filled.text);
    }
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("captureBadge"));
    icon->setPixmap(badge);
    icon->setFixedSize(44, 44);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(localized("Capture current workspace"), this);
    title->setObjectName(QStringLiteral("captureTitle"));
    title->setFont(AppStyle::font(AppStyle::TextStyle::headline, QFont::Bold));
    m_count = new QLabel(CaptureSheetText::countLine(draft), this);
    m_count->setObjectName(QStringLiteral("captureCountLine"));
    m_count->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_count, AppStyle::secondary(this));
    texts->addWidget(title);
    texts->addWidget(m_count);
    row->addLayout(texts, 1);
}

// --- NameAndColorRow ---

NameAndColorRow::NameAndColorRow(const QString& name, WorkspaceColor color, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nameAndColorRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(localized("&Name"), this);
    label->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
    column->addWidget(label);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("captureNameField"));
    m_name->setPlaceholderText(localized("Name"));
    m_name->setAccessibleName(localized("Name"));
    m_name->setMinimumHeight(28);
    label->setBuddy(m_name);
    column->addWidget(m_name);
    column->addSpacing(4);
    m_palette = new ColorPalette(color, 11, this);
    column->addWidget(m_palette, 0, Qt::AlignLeft);
    connect(m_name, &QLineEdit::textEdited, this, &NameAndColorRow::nameEdited);
    connect(m_palette, &ColorPalette::colorChosen, this, &NameAndColorRow::colorChosen);
}

// --- CandidateRow ---

CandidateRow::CandidateRow(const CaptureCandidate& candidate, QWidget* parent)
    : QWidget(parent), m_candidate(candidate) {
    setObjectName(QStringLiteral("candidateRow"));
    setProperty("candidateID", candidate.id);
    setMinimumHeight(minimumRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("candidateCheckBox"));
    m_check->setChecked(candidate.isIncluded);
    m_check->setAccessibleName(candidate.appName + CaptureSheetText::titleSuffix(candidate));
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("candidateTitle"));
    m_title->setTextFormat(Qt::RichText);
    // Rich text would take the mouse for its links (it has none): a click on the title is a
    // click on the row.
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(60);
    row->addWidget(m_title, 1);
    row->addSpacing(12);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("candidateDetails"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_details, AppStyle::secondary(this));
    row->addWidget(m_details, 0, Qt::AlignVCenter);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_candidate.isIncluded = on;
        refresh();
        emit includedToggled(m_candidate.id, on);
    });
    refresh();
}

void CandidateRow::setIncluded(bool included) {
    if (m_candidate.isIncluded == included && m_check->isChecked() == included)
        return;
    m_candidate.isIncluded = included;
    const QSignalBlocker block(m_check);
    m_check->setChecked(included);
    refresh();
}

void CandidateRow::refresh() {
    const bool included = m_candidate.isIncluded;
    // Name semibold when included and medium when not, then " — title" in the secondary
    // colour; the whole title greyed when not included, cut in the middle when too long.
    QFont nameFont = font();
    nameFont.setWeight(included ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics metrics(nameFont);
    const QString name = m_candidate.appName;
    const QString suffix = CaptureSheetText::titleSuffix(m_candidate);
    const QString full = name + suffix;
    // Cut to the width the row's layout gave the title; before the first layout it has none, and
    // the title is set whole (a title that fits is then not set, and laid out, a second time).
    const QString cut = m_title->testAttribute(Qt::WA_Resized)
                            ? metrics.elidedText(full, Qt::ElideMiddle, qMax(60, m_title->width()))
                            : full;
    const auto [shownName, shownSuffix] = CaptureSheetText::splitCutTitle(name, suffix, cut);
    const QString secondary = AppStyle::secondary(this).name(QColor::HexArgb);
    const QString primary = included ? palette().color(QPalette::WindowText).name(QColor::HexArgb) : secondary;
    m_title->setText(QStringLiteral("<span style=\"color:%1;font-weight:%2\">%3</span>"
                                    "<span style=\"color:%4\">%5</span>")
                         .arg(primary, included ? QStringLiteral("600") : QStringLiteral("500"),
                              shownName.toHtmlEscaped(), secondary, shownSuffix.toHtmlEscaped()));
    m_title->setToolTip(PlainText::toolTip(full));
    m_title->setProperty("included", included);
    m_details->setText(CaptureSheetText::detailsLine(m_candidate));
    update();
}

void CandidateRow::paintEvent(QPaintEvent*) {
    if (m_candidate.isIncluded)
        return;
    QPainter painter(this);
    QColor tint = AppStyle::secondary(this);
    tint.setAlphaF(0.05);
    painter.fillRect(rect(), tint);
}

void CandidateRow::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes back to the row (and the press goes no further).
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void CandidateRow::mouseReleaseEvent(QMouseEvent* event) {
    // The whole row is the check box's label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_check->toggle();
    QWidget::mouseReleaseEvent(event);
}

void CandidateRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// --- CandidateList ---

namespace {

// The list's outline: a rounded rectangle stroked inside its edge in the separator colour,
// drawn over the rows (a child of the scroll area, on top of its viewport).
class ListOutline final : public QWidget {
public:
    explicit ListOutline(QWidget* area) : QWidget(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        area->installEventFilter(this);
        setGeometry(area->rect());
        raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppStyle::separator(this), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The empty-list message on a rounded, lightly filled background.
class EmptyListLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppStyle::secondary(this);
        fill.setAlphaF(0.4 * 0.25);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

CandidateList::CandidateList(const CaptureDraft& draft, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("candidateList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(CaptureSheetText::listTitle(draft), this);
    title->setObjectName(QStringLiteral("candidateListTitle"));
    title->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
    column->addWidget(title);

    if (draft.candidates.isEmpty()) {
        auto* empty = new EmptyListLabel(CaptureSheetText::emptyListText(draft), this);
        empty->setObjectName(QStringLiteral("candidateListEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMinimumHeight(80);
        AppStyle::setTextColor(empty, AppStyle::secondary(this));
        column->addWidget(empty);
        return;
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("candidateScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    showFocusRing(m_scroll);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const int lastID = draft.candidates.last().id;
    for (const CaptureCandidate& candidate : draft.candidates) {
        auto* row = new CandidateRow(candidate, content);
        connect(row, &CandidateRow::includedToggled, this, &CandidateList::includedToggled);
        rows->addWidget(row);
        m_rows.append(row);
        if (candidate.id != lastID) {
            auto* divider = AppStyle::makeDivider(content);
            divider->setObjectName(QStringLiteral("candidateDivider"));
            rows->addWidget(divider);
        }
    }
    m_scroll->setWidget(content);
    new ListOutline(m_scroll);
    // As tall as its rows, up to the maximum; it scrolls beyond that. Rows that fit never need
    // the scroll bar: left to show as needed, it would be shown at the area's first size (before
    // the rows' height is known to it) and hidden again a moment later, the rows drawn twice.
    const int contentHeight = content->sizeHint().height();
    m_scroll->setFixedHeight(qMin(contentHeight, maximumListHeight));
    if (contentHeight <= maximumListHeight)
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
}

// --- CaptureSheet ---

CaptureSheet::CaptureSheet(ScreenEnvironment environment, SavedAction onSaved, QWidget* parent)
    : QDialog(parent), m_env(std::move(environment)), m_onSaved(std::move(onSaved)) {
    setObjectName(QStringLiteral("captureSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localized("Capture current workspace"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    auto* building = new QWidget(m_stack);
    auto* buildingLayout = new QVBoxLayout(building);
    auto* progress = new QProgressBar(building);
    progress->setObjectName(QStringLiteral("captureProgress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    buildingLayout->addStretch(1);
    buildingLayout->addWidget(progress, 0, Qt::AlignCenter);
    buildingLayout->addStretch(1);
    building->setMinimumHeight(200);
    m_stack->addWidget(building);
}

CaptureSheet::~CaptureSheet() = default;

void CaptureSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_started && !m_draft)
        startBuildingDraft();
}

void CaptureSheet::startBuildingDraft() {
    m_started = true;
    QPointer<CaptureSheet> self = this;
    QPointer<WorkspaceController> controller = m_env.controller;
    QPointer<ModelContext> context = m_env.context;
    startMainActorTask(this, [self, controller, context]() -> QCoro::Task<> {
        if (!self || !controller || !context)
            co_return;
        QList<Workspace*> existing;
        SqliteSnapshotStore store(*context);
        if (auto fetched = store.workspacesBySortIndex(); fetched.ok())
            existing = fetched.value();
        const std::shared_ptr<CaptureCoordinator> coordinator = controller->makeCaptureCoordinator();
        CaptureDraft draft = co_await coordinator->makeDraft(existing);
        // The sheet may have been closed while the windows were read: then nothing is shown.
        if (!self)
            co_return;
        self->draftBuilt(draft);
    });
}

void CaptureSheet::draftBuilt(const CaptureDraft& draft) {
    // The editor makes the sheet taller. Grown while the window manager is still taking the new
    // window on, the sheet can land elsewhere than where it was put: on a busy machine openbox
    // moved it to the screen's corner, and KWin, which tells the window a passing place of 0,0
    // as it frames it, moved it there when the growth asked for that place. A draft built before
    // the sheet is on screen at its place waits for the window system to show it there, and is
    // laid out before the sheet's first paint.
    if (isVisible() && windowHandle() && !shownAtItsPlace()) {
        if (!m_builtDraft) {
            windowHandle()->installEventFilter(this);
            // Not held back for long by a window system that never tells the place.
            QTimer::singleShot(kPlaceWait, this, [this] { layOutBuiltDraft(true); });
        }
        m_builtDraft = draft;
        return;
    }
    setDraft(draft);
}

bool CaptureSheet::shownAtItsPlace() const {
    // The place the window system last told the window, and the sheet's own, agree.
    const QWindow* handle = windowHandle();
    return handle && handle->isExposed() && handle->geometry().topLeft() == geometry().topLeft();
}

void CaptureSheet::layOutBuiltDraft(bool anyway) {
    if (!m_builtDraft || !(anyway || shownAtItsPlace()))
        return;
    if (windowHandle())
        windowHandle()->removeEventFilter(this);
    const CaptureDraft draft = std::move(*m_builtDraft);
    setDraft(draft);
}

bool CaptureSheet::eventFilter(QObject* watched, QEvent* event) {
    // Looked at once the window and the sheet have taken the event in.
    if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move))
        QMetaObject::invokeMethod(this, [this] { layOutBuiltDraft(false); }, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void CaptureSheet::setDraft(const CaptureDraft& draft) {
    m_builtDraft.reset();
    m_draft = draft;
    rebuildEditor();
    emit draftChanged();
}

void CaptureSheet::rebuildEditor() {
    if (m_editor) {
        m_stack->removeWidget(m_editor);
        m_editor->deleteLater();
    }
    m_editor = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new CaptureHeader(*m_draft, m_editor));

    auto* nameRow = new NameAndColorRow(m_draft->name, m_draft->color, m_editor);
    connect(nameRow, &NameAndColorRow::nameEdited, this, [this](const QString& name) {
        if (!m_draft)
            return;
        m_draft->name = name;
        updateSaveButton();
    });
    connect(nameRow, &NameAndColorRow::colorChosen, this, [this](WorkspaceColor color) {
        if (m_draft)
            m_draft->color = color;
    });
    column->addWidget(nameRow);

    m_list = new CandidateList(*m_draft, m_editor);
    connect(m_list, &CandidateList::includedToggled, this, &CaptureSheet::setIncluded);
    column->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_hotkeyLine = new QLabel(CaptureSheetText::hotkeyLine(*m_draft), m_editor);
    m_hotkeyLine->setObjectName(QStringLiteral("captureHotkeyLine"));
    m_hotkeyLine->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_hotkeyLine, AppStyle::secondary(this));
    buttons->addWidget(m_hotkeyLine);
    buttons->addStretch(1);
    m_cancel = new HoverButton(localized("Cancel"), HoverButtonStyle::Look::automatic, m_editor);
    m_cancel->setObjectName(QStringLiteral("captureCancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new HoverButton(localized("&Save Workspace"), HoverButtonStyle::Look::prominent, m_editor);
    m_save->setObjectName(QStringLiteral("captureSaveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CaptureSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
    // Each widget just shown has asked to be drawn in a posted event. Taken now, while the sheet
    // is marked for drawing anyway: left in the queue, a paint the window system asks for (the
    // sheet grows below) could come first, and these would then have the whole sheet drawn again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    updateSaveButton();
    adjustSize();
    // Typing names the workspace at once; Return then saves it under that name.
    nameRow->nameField()->setFocus(Qt::OtherFocusReason);
    nameRow->nameField()->selectAll();
}

void CaptureSheet::updateSaveButton() {
    if (m_save)
        m_save->setEnabled(m_draft && m_draft->isValid());
}

void CaptureSheet::setIncluded(int candidateID, bool included) {
    if (!m_draft)
        return;
    for (CaptureCandidate& candidate : m_draft->candidates) {
        if (candidate.id == candidateID)
            candidate.isIncluded = included;
    }
    updateSaveButton();
}

void CaptureSheet::keyPressEvent(QKeyEvent* event) {
    // While the draft is being built there is nothing to confirm or cancel yet.
    if (!m_draft && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
                     event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    // Return saves only a valid draft (the default button is disabled otherwise).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_save && !m_save->isEnabled()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CaptureSheet::save() {
    if (!m_draft || !m_env.controller || !m_env.context)
        return;
    const std::shared_ptr<CaptureCoordinator> coordinator = m_env.controller->makeCaptureCoordinator();
    SqliteSnapshotStore store(*m_env.context);
    CaptureResult<Workspace*> saved = coordinator->save(*m_draft, store, m_env.clock->now());
    if (!saved.ok()) {
        showError(saved.failure().localizedDescription());
        return;
    }
    Workspace* workspace = saved.value();
    m_env.controller->setOutsideWindows(m_draft->excludedIdentities(), workspace);
    if (m_onSaved)
        m_onSaved(*workspace);
    accept();
}

void CaptureSheet::showError(const QString& message) {
    m_errorMessage = message;
    QMessageBox* alert = makeMessageAlert(this, localized("Couldn't save the workspace"), message,
                                          QStringLiteral("captureErrorAlert"));
    QPointer<CaptureSheet> self = this;
    connect(alert, &QDialog::finished, this, [self] {
        if (self)
            self->m_errorMessage.reset();
    });
    alert->open();
}

} // namespace zenspan
