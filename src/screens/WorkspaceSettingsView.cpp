/*
 * Builds the settings sheet for one workspace and keeps it in step with the model. A control's
 * handler looks the workspace up by id, writes the one value and saves; signals from the
 * workspace, the context and the hot-key center then lead to refresh(), which copies the stored
 * state back into the controls. The name field stands apart: it is written by commitName() and
 * refresh() leaves it alone. Because refresh() uses the controls without null checks, the
 * constructor creates all of them before it connects those signals.
 */
#include "screens/WorkspaceSettingsView.h"

#include "automation/HotkeyCenter.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/ColorPalette.h"
#include "screens/WorkspaceHotkey.h"
#include "screens/WorkspaceIconTile.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "screens/HotkeyRecorder.h"
#include "widgets/FocusGroup.h"
#include "widgets/FocusRing.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// Makes a small wrapped note under a control. Plain text keeps Qt from reading any of it as
// markup.
QLabel* footnote(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppStyle::makeCaption(label);
    return label;
}

// Returns the box for the caller to place and hands back its inner layout through `layout`. The
// constructor reuses one variable for all sections, so a section's widgets must be added before
// the next call points it elsewhere.
QGroupBox* section(const QString& title, QWidget* parent, QVBoxLayout*& layout) {
    auto* box = new QGroupBox(title, parent);
    layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    return box;
}

} // namespace

const QStringList& WorkspaceSettingsView::iconChoices() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList icons{
        QStringLiteral("rectangle.3.group"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
        QStringLiteral("terminal"),          QStringLiteral("server.rack"),
        QStringLiteral("book"),              QStringLiteral("magnifyingglass"),
        QStringLiteral("paintbrush"),        QStringLiteral("pencil.and.ruler"),
        QStringLiteral("envelope"),          QStringLiteral("person"),
        QStringLiteral("music.note"),        QStringLiteral("film"),
        QStringLiteral("gamecontroller"),    QStringLiteral("chart.bar"),
        QStringLiteral("briefcase"),         QStringLiteral("house"),
    };
    return icons;
}

// The separator carries the inner quotation marks, because the sentence itself has only the outer
// pair: Work and Play become “Work”, “Play”.
QString WorkspaceSettingsView::alsoUsedByText(const QStringList& names) {
    if (names.isEmpty())
        return QString();
    //: Workspace settings: %1 is the other workspaces' names, joined by ”, “
    return localized("Also used by “%1” — the workspace higher in the sidebar gets it.")
        .arg(names.join(QStringLiteral("”, “")));
}

WorkspaceSettingsView::WorkspaceSettingsView(Workspace& workspace, HotkeyCenter* center, ModelContext& context,
                                             ChooseApps chooseApps, QWidget* parent)
    : QDialog(parent), m_id(workspace.id()), m_context(&context), m_center(center) {
    setObjectName(QStringLiteral("workspaceSettings"));
    setWindowTitle(localized("Workspace Settings"));
    setFixedSize(480, 640);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 0);
    header->setSpacing(12);
    header->addWidget(new WorkspaceIconTile(&workspace, 40, this));
    auto* title = new QLabel(localized("Workspace Settings"), this);
    QFont titleFont = AppStyle::font(AppStyle::TextStyle::headline, QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    page->addLayout(header);

    // The form.
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport, so that the wrapped notes break to fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    showFocusRing(scroll);
    auto* body = new QWidget(scroll);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(20, 12, 20, 12);
    form->setSpacing(12);

    QVBoxLayout* layout = nullptr;
    form->addWidget(section(QString(), body, layout));
    auto* rows = new QFormLayout;
    layout->addLayout(rows);
    m_name = new QLineEdit(workspace.name(), body);
    m_name->setObjectName(QStringLiteral("settingsName"));
    // Return in the field submits the name only; elsewhere it is "Done".
    m_name->installEventFilter(this);
    rows->addRow(localized("Name"), m_name);
    m_palette = new ColorPalette(workspace.color(), 6, body);
    m_palette->setObjectName(QStringLiteral("settingsColor"));
    // The workspace is looked up when the signal arrives rather than captured, since it may have
    // been deleted while the sheet was open. The other handlers do the same.
    connect(m_palette, &ColorPalette::colorChosen, this, [this](WorkspaceColor color) {
        if (Workspace* w = this->workspace()) {
            w->setColorRaw(color.rawValue());
            save();
        }
    });
    rows->addRow(localized("Color"), m_palette);
    rows->addRow(localized("Icon"), buildIconGrid());
    m_recorder = new HotkeyRecorder(center, &context, body);
    m_recorder->setObjectName(QStringLiteral("settingsHotkey"));
    // The id is enough to name the action; refresh() asks for conflicts under the same one.
    m_recorder->setAction(HotkeyAction::switchTo(workspace.id()));
    connect(m_recorder, &HotkeyRecorder::hotkeyEdited, this, &WorkspaceSettingsView::setHotkey);
    rows->addRow(localized("Hotkey"), m_recorder);
    m_alsoUsedBy = new QLabel(body);
    m_alsoUsedBy->setObjectName(QStringLiteral("settingsAlsoUsedBy"));
    m_alsoUsedBy->setTextFormat(Qt::PlainText);
    m_alsoUsedBy->setWordWrap(true);
    m_alsoUsedBy->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_alsoUsedBy, AppStyle::statusText(AppStyle::Status::caution, this));
    layout->addWidget(m_alsoUsedBy);

    // Ties a check box to one boolean setter of Workspace. The toggled signal also fires when code
    // calls setChecked(), which is why refresh() blocks the signals of these boxes before it sets
    // them; otherwise showing a value would write and save it again.
    auto bindToggle = [this](QCheckBox* box, void (Workspace::*setter)(bool)) {
        connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
            if (Workspace* w = this->workspace()) {
                (w->*setter)(on);
                save();
            }
        });
    };

    form->addWidget(section(localized("Auto Save"), body, layout));
    m_addsLaunched = new QCheckBox(localized("Add newly launched apps"), body);
    m_addsLaunched->setObjectName(QStringLiteral("settingsAddsLaunchedApps"));
    bindToggle(m_addsLaunched, &Workspace::setAddsLaunchedApps);
    layout->addWidget(m_addsLaunched);
    m_autoSaveNote = footnote(body, "settingsAutoSaveNote");
    layout->addWidget(m_autoSaveNote);

    form->addWidget(section(localized("Switch"), body, layout));
    m_minimize = new QCheckBox(localized("Minimize other windows of this workspace's apps"), body);
    m_minimize->setObjectName(QStringLiteral("settingsMinimizeOthers"));
    bindToggle(m_minimize, &Workspace::setMinimizeOtherWindows);
    layout->addWidget(m_minimize);
    m_close = new QCheckBox(localized("Close other windows of this workspace's apps"), body);
    m_close->setObjectName(QStringLiteral("settingsCloseOthers"));
    bindToggle(m_close, &Workspace::setCloseOtherWindows);
    layout->addWidget(m_close);
    m_switchNote = footnote(body, "settingsSwitchNote");
    layout->addWidget(m_switchNote);
    // The apps this workspace launches, gathered once as the sheet is built. They are the
    // candidates for the first exceptions list, while the second one below offers the applications
    // folder instead.
    QStringList workspaceApps;
    for (LaunchProfile* profile : workspace.launchProfilesInOrder())
        workspaceApps.append(profile->bundleID());
    m_keptWindows = new KeptAppsList(
        workspace.keepOtherWindowsBundleIDs(),
        localized("No exceptions — every workspace app's extra windows are included."),
        KeptAppsList::WorkspaceApps{workspaceApps},
        [this](const QString& id, bool kept) { setKept(id, kept, false); }, {}, body);
    m_keptWindows->setObjectName(QStringLiteral("settingsKeptWindows"));
    layout->addWidget(m_keptWindows);

    form->addWidget(section(QString(), body, layout));
    m_closeOtherApps = new QCheckBox(localized("Close windows of other apps"), body);
    m_closeOtherApps->setObjectName(QStringLiteral("settingsCloseOtherApps"));
    bindToggle(m_closeOtherApps, &Workspace::setCloseOtherAppsWindows);
    layout->addWidget(m_closeOtherApps);
    auto* otherAppsNote = footnote(body, "settingsOtherAppsNote");
    otherAppsNote->setText(localized("Windows of apps that aren't in this workspace are closed; the apps keep running. "
                                     "The file manager and Zenspan are never touched."));
    layout->addWidget(otherAppsNote);
    // Exceptions for apps outside the workspace. The `true` passed to setKept() sends them to a
    // different stored list from the one above.
    m_keptApps = new KeptAppsList(
        workspace.keepOtherAppsBundleIDs(), localized("No exceptions — windows of every other app are closed."),
        KeptAppsList::ApplicationsFolder{}, [this](const QString& id, bool kept) { setKept(id, kept, true); },
        std::move(chooseApps), body);
    m_keptApps->setObjectName(QStringLiteral("settingsKeptApps"));
    layout->addWidget(m_keptApps);
    form->addStretch(1);
    scroll->setWidget(body);
    // The stretch gives the form all the height that the header and footer leave, so Done stays in
    // view while the form scrolls.
    page->addWidget(scroll, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 8, 20, 20);
    footer->addStretch(1);
    auto* done = new HoverButton(localized("Done"), HoverButtonStyle::Look::prominent, this);
    done->setObjectName(QStringLiteral("settingsDone"));
    // Return anywhere but in the name field presses this button; eventFilter() keeps the field's
    // own Return from reaching it.
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &WorkspaceSettingsView::finish);
    footer->addWidget(done);
    page->addLayout(footer);

    // Connected only now that every control exists. The direct call at the end fills in the values
    // the constructor did not set, such as the check boxes, the notes and the visibility of the
    // exception lists.
    connect(&workspace, &PersistentModel::changed, this, &WorkspaceSettingsView::refresh);
    connect(&context, &ModelContext::didSave, this, &WorkspaceSettingsView::refresh);
    if (center)
        connect(center, &HotkeyCenter::conflictsChanged, this, &WorkspaceSettingsView::refresh);
    refresh();
}

WorkspaceSettingsView::~WorkspaceSettingsView() = default;

// Null when the context is gone or no longer knows the id. Callers must check the result each time
// and not keep the pointer between events.
Workspace* WorkspaceSettingsView::workspace() const { return m_context ? m_context->workspace(m_id) : nullptr; }

// False both when the context is gone and when the save itself fails.
bool WorkspaceSettingsView::save() {
    if (!m_context)
        return false;
    return bool(m_context->save());
}

QString WorkspaceSettingsView::nameText() const { return m_name->text(); }

// Writes the typed name and saves. It can run several times while the sheet closes: after the
// first run the field equals the stored name, so rename() is skipped. Once the workspace is
// deleted it does nothing.
void WorkspaceSettingsView::commitName() {
    Workspace* w = workspace();
    if (!w)
        return;
    const QString typed = m_name->text();
    if (typed != w->name())
        w->rename(typed);
    // Shows the name the workspace really holds after rename(), in case that is not exactly what
    // was typed.
    m_name->setText(w->name());
    save();
}

// The path of the Done button. The flag makes a second call return at once while the first is
// still committing or closing. The sheet closes even if the workspace is gone, as commitName()
// then simply returns.
void WorkspaceSettingsView::finish() {
    if (m_finishing)
        return;
    m_finishing = true;
    commitName();
    accept();
    m_finishing = false;
}

bool WorkspaceSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitName();
            // Consumes the key press, so neither the line edit nor the dialog behind it sees it
            // and the default button is not clicked.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Commits before closing: Escape keeps the typed name and does not discard it. refresh() calls
// QDialog::reject() directly instead, as there is no workspace left to rename by then.
void WorkspaceSettingsView::reject() {
    commitName();
    QDialog::reject();
}

// Catches a sheet that is hidden without passing through finish() or reject(). After either of
// those it runs as well, and finds the name already stored.
void WorkspaceSettingsView::hideEvent(QHideEvent* event) {
    commitName();
    QDialog::hideEvent(event);
}

QWidget* WorkspaceSettingsView::buildIconGrid() {
    auto* grid = new QWidget(this);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(6);
    layout->setSizeConstraint(QLayout::SetFixedSize); // fixed 30-point columns, not stretched
    const QStringList& icons = iconChoices();
    // Fills the grid row by row, six to a row: icon 7 lands in row 1, column 1, and the 16 icons
    // make rows of 6, 6 and 4. The focus group is given the same 6, so the two numbers must change
    // together.
    for (int i = 0; i < icons.size(); ++i) {
        const QString symbol = icons[i];
        auto* cell = new QToolButton(grid);
        cell->setObjectName(QStringLiteral("settingsIcon"));
        // refresh() reads this property back to find the cell that matches the stored icon.
        cell->setProperty("symbol", symbol);
        cell->setAccessibleName(symbol);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setFixedSize(30, 30);
        cell->setIcon(SymbolIcons::icon(symbol));
        cell->setIconSize(QSize(18, 18));
        // Uses clicked and not toggled, because setChecked() in refresh() does not emit clicked.
        // The cells therefore need no signal blocker.
        connect(cell, &QToolButton::clicked, this, [this, symbol] {
            if (Workspace* w = workspace()) {
                w->setIcon(symbol);
                save();
            }
            // A click flips the checkable button by itself, so clicking the chosen icon would
            // leave it unchecked. This call sets every cell from the stored icon again, even if
            // setIcon() changed nothing, and closes the sheet if the workspace is gone.
            refresh();
        });
        layout->addWidget(cell, i / 6, i % 6);
        m_icons.append(cell);
    }
    // One Tab stop for the grid, on the chosen icon; the arrow keys go to the others.
    m_iconFocus = new FocusGroup(QList<QAbstractButton*>(m_icons.cbegin(), m_icons.cend()), 6, grid);
    return grid;
}

// Stores what the recorder reports, nullopt meaning no hot key. The context can be dereferenced
// after the check, since workspace() returns null without one.
void WorkspaceSettingsView::setHotkey(const std::optional<Hotkey>& hotkey) {
    Workspace* w = workspace();
    if (!w)
        return;
    // A hot key that cannot be stored does not show as set: the recorder shows the former one
    // and why.
    if (const auto error = storeWorkspaceHotkey(*m_context, *w, hotkey)) {
        // The value goes in before the error. Later refreshes find the recorder equal to the
        // stored hot key and do not set it again, so the message stays.
        m_recorder->setHotkey(w->hotkey());
        m_recorder->setError(*error);
        return;
    }
    refresh();
}

// Adds or removes one exception. `otherApps` selects the list: true for apps outside the
// workspace, false for extra windows of the workspace's own apps.
void WorkspaceSettingsView::setKept(const QString& bundleID, bool kept, bool otherApps) {
    Workspace* w = workspace();
    if (!w)
        return;
    if (otherApps)
        w->setKeptOtherApp(bundleID, kept);
    else
        w->setKeptOtherWindowsApp(bundleID, kept);
    save();
}

// Copies the stored state into the controls and never saves. It leaves the name field out on
// purpose: a save by another control while the user is typing would otherwise replace the
// unfinished text.
void WorkspaceSettingsView::refresh() {
    Workspace* w = workspace();
    if (!w) {
        // Deleted elsewhere: nothing here may touch it any more.
        if (isVisible())
            QDialog::reject();
        return;
    }
    // These hold until the function returns and so cover every setChecked() below.
    const QSignalBlocker b1(m_addsLaunched), b2(m_minimize), b3(m_close), b4(m_closeOtherApps);
    m_palette->setSelection(w->color());
    for (QToolButton* cell : std::as_const(m_icons)) {
        // At most one cell matches, as the symbols differ. A stored icon outside the grid leaves
        // every cell unchecked and the focus group on its former cell.
        cell->setChecked(cell->property("symbol").toString() == w->icon());
        if (cell->isChecked())
            m_iconFocus->setCurrent(cell);
    }
    // Only a new stored value replaces what the recorder shows (an error it shows stays).
    if (!m_recorder->isRecording() && m_recorder->hotkey() != w->hotkey())
        m_recorder->setHotkey(w->hotkey());
    // Without a center there is nothing to ask, and nullopt takes away a conflict shown earlier.
    m_recorder->setConflict(m_center ? m_center->conflict(HotkeyAction::switchTo(m_id)) : std::nullopt);
    // Stays empty if the fetch fails, which hides the line just as when no other workspace shares
    // the hot key.
    QStringList others;
    if (auto all = m_context->fetchWorkspaces())
        others = HotkeyPlan::workspacesSharingHotkey(*w, *all);
    m_alsoUsedBy->setText(alsoUsedByText(others));
    m_alsoUsedBy->setVisible(!others.isEmpty());

    m_addsLaunched->setChecked(w->addsLaunchedApps());
    // Turning Auto Save off only greys the box. It still shows the stored choice, which applies
    // again once Auto Save is back on.
    m_addsLaunched->setEnabled(w->autoSaveEnabled());
    m_autoSaveNote->setText(w->autoSaveEnabled()
                                ? localized("An app you open while this workspace is active joins it, with its windows. "
                                            "Apps opened by a switch aren't added.")
                                : localized("Works while Auto Save is on."));
    m_minimize->setChecked(w->minimizeOtherWindows());
    // Closing outranks minimizing: while it is on, the minimize box is disabled but keeps its
    // stored tick, and the note below speaks of closing only.
    m_minimize->setEnabled(!w->closeOtherWindows());
    m_close->setChecked(w->closeOtherWindows());
    m_switchNote->setText(w->closeOtherWindows()
                              ? localized("Windows of these apps that aren't part of the workspace are closed. "
                                          "Apps ask before closing unsaved documents.")
                              : localized("Windows of these apps that aren't part of the workspace are minimized, "
                                          "or closed when you choose so."));
    m_keptWindows->setBundleIDs(w->keepOtherWindowsBundleIDs());
    // The exceptions matter as soon as either action is on: close on and minimize off shows the
    // list, both off hides it. The stored exceptions are kept while it is hidden.
    m_keptWindows->setVisible(w->closeOtherWindows() || w->minimizeOtherWindows());
    m_closeOtherApps->setChecked(w->closeOtherAppsWindows());
    m_keptApps->setBundleIDs(w->keepOtherAppsBundleIDs());
    m_keptApps->setVisible(w->closeOtherAppsWindows());
}

} // namespace zenspan
