/*
 * Lays out the sync settings page and keeps it in step with the sync service. A widget's signal
 * calls the service, and the service's change signals bring refresh(), which reads the state again
 * and sets the widgets from it. Showing a code, joining and syncing now run as coroutines, so the
 * page or the service may be gone when they resume; weak pointers are tested for that. The static
 * functions turn states into texts, a colour and a flag without touching a widget. The result of a
 * join is kept outside refresh() and has its own rules for when it goes.
 */
#include "screens/SyncSettingsView.h"

#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/RelativeDateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// The order is that of the picker's entries: the picker's index is used as an index in here and
// the other way round, so entry 2 is daily. Reordering this list is enough to reorder the picker.
const QList<SyncSchedule::Interval> kIntervals{SyncSchedule::Interval::hourly, SyncSchedule::Interval::fourHours,
                                               SyncSchedule::Interval::daily, SyncSchedule::Interval::manual};

} // namespace

// There is no default case, so a compiler with enum warnings on reports a value added without a
// label. The empty return serves a value outside the enum.
QString SyncSettingsView::intervalLabel(SyncSchedule::Interval interval) {
    switch (interval) {
    case SyncSchedule::Interval::hourly: return localized("Every hour");
    case SyncSchedule::Interval::fourHours: return localized("Every 4 hours");
    case SyncSchedule::Interval::daily: return localized("Daily");
    case SyncSchedule::Interval::manual: return localized("Manually");
    }
    return {};
}

// lastSync and now matter only when idle; a failed sync shows its message without the time of the
// last good one.
QString SyncSettingsView::statusText(const SyncService::Status& status, const std::optional<QDateTime>& lastSync,
                                     const QDateTime& now) {
    using Kind = SyncService::Status::Kind;
    switch (status.kind) {
    case Kind::failed: return localized("Last sync failed: %1").arg(status.message);
    case Kind::off: return localized("Sync is off — workspaces stay on this computer.");
    case Kind::unavailable: return localized("Choose a sync folder to sync with your other computers.");
    case Kind::notSignedIn: return localized("The sync folder can't be reached — check that it's there.");
    case Kind::notJoined:
        // A message sent along with the status replaces the general advice.
        if (!status.message.isEmpty())
            return status.message;
        return localized("This sync folder belongs to your other computers: type the code shown on your other "
                         "computer (Show sync code on its Sync page) under Add this computer.");
    case Kind::idle:
        if (!lastSync)
            return localized("Not synced yet.");
        return localized("Last synced %1").arg(RelativeDateText::named(*lastSync, now));
    case Kind::syncing: return localized("Syncing…");
    }
    return {};
}

// Orange marks the states in which sync is wanted but cannot go on; off, idle and syncing fall to
// the default, as would a kind added later.
SyncSettingsView::StatusColor SyncSettingsView::statusColor(const SyncService::Status& status) {
    using Kind = SyncService::Status::Kind;
    switch (status.kind) {
    case Kind::failed:
    case Kind::unavailable:
    case Kind::notSignedIn:
    case Kind::notJoined: return StatusColor::orange;
    default: return StatusColor::secondary;
    }
}

// After a failure, or with a folder that can't be reached or is not joined, the button stays on,
// so the user can try again once the cause is gone. It is off without a folder and while a sync
// runs.
bool SyncSettingsView::isSyncNowDisabled(bool enabled, const SyncService::Status& status) {
    if (!enabled)
        return true;
    return status.kind == SyncService::Status::Kind::syncing || status.kind == SyncService::Status::Kind::unavailable;
}

// The count is passed as the number for %n, which also lets a translation pick its plural form.
QString SyncSettingsView::ignoredText(int files) {
    if (files <= 0)
        return {};
    // A computer that switched sync on at the same moment as this one and lost writes under a
    // key this folder no longer has until it is added with the code: its files cannot be told
    // from an intruder's here, so the text names both.
    return localized("%n file(s) in the sync folder ignored: written by a computer not added yet, by something other "
                     "than your computers, or put back from an earlier time",
                     nullptr, files);
}

QString SyncSettingsView::joinedText(SyncAccount::Joined joined) {
    switch (joined) {
    case SyncAccount::Joined::joined: return localized("This computer is added.");
    case SyncAccount::Joined::notACode: return localized("That is not a whole code: it has 24 letters and digits.");
    case SyncAccount::Joined::wrongCode:
        return localized("That code does not belong to this sync folder. Check it with Show sync code on the Sync page "
                         "of a computer that already syncs with this folder.");
    case SyncAccount::Joined::unreachable: return localized("The sync folder can't be reached — check that it's there.");
    case SyncAccount::Joined::notStored: return localized("The code could not be kept on this computer.");
    }
    return {};
}

SyncSettingsView::SyncSettingsView(SyncService& sync, Clock& clock, FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent), m_sync(&sync), m_clock(clock), m_chooseFolder(std::move(chooseFolder)) {
    setObjectName(QStringLiteral("syncSettingsView"));
    // An empty chooser means the system's folder dialog, opened at the current folder, or at the
    // home folder when none is chosen. It returns an empty string when cancelled, which
    // chooseFolder() takes as no change; a chooser passed in has to do the same.
    if (!m_chooseFolder)
        m_chooseFolder = [](QWidget* parent, const QString& current) {
            return QFileDialog::getExistingDirectory(parent, localized("Choose the Sync Folder"),
                                                     current.isEmpty() ? QDir::homePath() : current);
        };
    auto* page = new QVBoxLayout(this);
    page->setSpacing(10);

    auto* box = new QGroupBox(this);
    auto* form = new QFormLayout(box);
    m_toggle = new QCheckBox(localized("Sync with your other computers"), box);
    m_toggle->setObjectName(QStringLiteral("syncToggle"));
    form->addRow(m_toggle);

    m_interval = new QComboBox(box);
    m_interval->setObjectName(QStringLiteral("syncIntervalPicker"));
    for (SyncSchedule::Interval i : kIntervals)
        m_interval->addItem(intervalLabel(i));
    form->addRow(localized("Sync"), m_interval);

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLabel(box);
    m_folder->setObjectName(QStringLiteral("syncFolderPath"));
    // Plain text, as for the other labels that show paths, messages or codes: with automatic
    // detection, markup in such a text would be rendered.
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path takes the room the row has; it does not widen the settings window.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* choose = new QPushButton(localized("Choose…"), box);
    choose->setObjectName(QStringLiteral("syncFolderButton"));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(choose);
    form->addRow(localized("Sync folder"), folderRow);

    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(box);
    m_status->setObjectName(QStringLiteral("syncStatusText"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_progress = new QProgressBar(box);
    m_progress->setObjectName(QStringLiteral("syncProgress"));
    // Minimum and maximum both 0 give a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 10);
    m_syncNow = new QPushButton(localized("Sync Now"), box);
    m_syncNow->setObjectName(QStringLiteral("syncNowButton"));
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_progress, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_syncNow, 0, Qt::AlignVCenter);
    form->addRow(statusRow);

    auto* codeRow = new QHBoxLayout;
    m_codeText = new QLabel(box);
    m_codeText->setObjectName(QStringLiteral("syncCodeText"));
    m_codeText->setTextFormat(Qt::PlainText);
    m_codeText->setWordWrap(true);
    m_codeText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_codeText->hide();
    m_showCode = new QPushButton(localized("Show sync code"), box);
    m_showCode->setObjectName(QStringLiteral("syncShowCodeButton"));
    codeRow->addWidget(m_codeText, 1);
    codeRow->addWidget(m_showCode, 0, Qt::AlignTop);
    form->addRow(codeRow);

    auto* joinRow = new QHBoxLayout;
    m_code = new QLineEdit(box);
    m_code->setObjectName(QStringLiteral("syncCodeField"));
    m_code->setPlaceholderText(localized("Code from another of your computers"));
    m_join = new QPushButton(localized("Add this computer"), box);
    m_join->setObjectName(QStringLiteral("syncJoinButton"));
    joinRow->addWidget(m_code, 1);
    joinRow->addWidget(m_join);
    form->addRow(localized("Sync code"), joinRow);
    m_joinResult = new QLabel(box);
    m_joinResult->setObjectName(QStringLiteral("syncJoinResult"));
    m_joinResult->setTextFormat(Qt::PlainText);
    m_joinResult->setWordWrap(true);
    AppStyle::makeCaption(m_joinResult);
    form->addRow(m_joinResult);

    m_ignored = new QLabel(box);
    m_ignored->setObjectName(QStringLiteral("syncIgnoredText"));
    m_ignored->setTextFormat(Qt::PlainText);
    m_ignored->setWordWrap(true);
    m_ignored->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_ignored, AppStyle::statusText(AppStyle::Status::caution, this));
    form->addRow(m_ignored);
    page->addWidget(box);

    auto* footer = new QLabel(localized("Also syncs when Zenspan opens and before it quits. Workspaces, their apps, rules, "
                                        "what each window shows and the time statistics are shared; where windows stand "
                                        "and the snapshots stay on each computer. The sync folder must be one that a file "
                                        "sync program keeps the same on all your computers."),
                              this);
    AppStyle::makeCaption(footer);
    page->addWidget(footer);

    auto* deviceBox = new QGroupBox(this);
    auto* deviceForm = new QFormLayout(deviceBox);
    auto* device = new QLabel(sync.deviceName(), deviceBox);
    device->setObjectName(QStringLiteral("deviceNameText"));
    device->setTextFormat(Qt::PlainText);
    deviceForm->addRow(localized("This Computer"), device);
    page->addWidget(deviceBox);
    page->addStretch(1);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_sync)
            m_sync->setEnabled(on);
    });
    // activated comes only from the user's choice, not from setCurrentIndex(), so refresh() can
    // set the picker without calling setInterval().
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        if (m_sync && index >= 0 && index < kIntervals.size())
            m_sync->setInterval(kIntervals[index]);
    });
    connect(choose, &QPushButton::clicked, this, &SyncSettingsView::chooseFolder);
    connect(m_syncNow, &QPushButton::clicked, this, &SyncSettingsView::syncNow);
    connect(m_join, &QPushButton::clicked, this, &SyncSettingsView::join);
    connect(m_code, &QLineEdit::returnPressed, this, &SyncSettingsView::join);
    // What the last code came to holds until the code is edited, the page is left, or (once the
    // computer is added) sync goes on.
    connect(m_code, &QLineEdit::textEdited, this, &SyncSettingsView::clearJoinResult);
    // Clears only the success text. After a refused code m_joined is false, so the reason stays
    // readable through status changes; while a first join is still running it is false as well.
    connect(&sync, &SyncService::statusChanged, this, [this] {
        if (m_joined)
            clearJoinResult();
    });
    connect(m_showCode, &QPushButton::clicked, this, &SyncSettingsView::showCode);
    // On a hidden page the code is left with the service, and showEvent() fetches it.
    connect(&sync, &SyncService::newCodeReady, this, [this] {
        if (isVisible())
            showNewCode();
    });
    connect(&sync, &SyncService::codeDropped, this, &SyncSettingsView::hideCode);
    // The braced list compiles only while the signals share one member pointer type; a signal with
    // other parameters needs its own connect.
    for (auto signal : {&SyncService::statusChanged, &SyncService::lastSyncChanged, &SyncService::enabledChanged,
                        &SyncService::intervalChanged, &SyncService::syncFolderChanged,
                        &SyncService::ignoredFilesChanged, &SyncService::holdsKeyChanged})
        connect(&sync, signal, this, &SyncSettingsView::refresh);
    refresh();
}

void SyncSettingsView::showEvent(QShowEvent* event) {
    refresh(); // the relative time of the last sync
    QWidget::showEvent(event);
    showNewCode(); // a code made while the page was not looked at
}

void SyncSettingsView::hideEvent(QHideEvent* event) {
    clearJoinResult();
    QWidget::hideEvent(event);
}

// Flag and text are reset together, so that m_joined does not outlast the success text it stands
// for.
void SyncSettingsView::clearJoinResult() {
    m_joined = false;
    m_joinResult->clear();
}

void SyncSettingsView::refresh() {
    if (!m_sync)
        return;
    const SyncService::Status status = m_sync->status();
    {
        // Without the blocker setChecked() would emit toggled, and a mere redraw would call
        // setEnabled() on the service.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(m_sync->isEnabled());
    }
    // An interval missing from kIntervals gives -1, which leaves the picker with nothing selected.
    m_interval->setCurrentIndex(int(kIntervals.indexOf(m_sync->interval())));
    m_interval->setEnabled(m_sync->isEnabled());
    m_folder->setText(m_sync->syncFolder().isEmpty() ? localized("None chosen")
                                                     : QDir::toNativeSeparators(m_sync->syncFolder()));
    m_status->setText(statusText(status, m_sync->lastSync(), m_clock.now()));
    AppStyle::setTextColor(m_status, statusColor(status) == StatusColor::orange
                                         ? AppStyle::statusText(AppStyle::Status::caution, this)
                                         : AppStyle::secondary(this));
    m_progress->setVisible(status.kind == SyncService::Status::Kind::syncing);
    m_syncNow->setEnabled(!isSyncNowDisabled(m_sync->isEnabled(), status));
    // A code is checked against the sync folder, so without one there is nothing to join.
    m_join->setEnabled(!m_sync->syncFolder().isEmpty());
    m_showCode->setVisible(m_sync->holdsKey());
    // With no key held there is no code to show, so a text still on display goes together with the
    // button.
    if (!m_sync->holdsKey())
        hideCode();
    m_ignored->setText(ignoredText(m_sync->ignoredFiles()));
    m_ignored->setVisible(m_sync->ignoredFiles() > 0);
}

void SyncSettingsView::showNewCode() {
    // Shown by itself once, when the user looks at the page; Show sync code brings it back.
    if (!m_sync || !m_sync->hasNewCode())
        return;
    showCodeText(m_sync->takeNewCode());
}

void SyncSettingsView::showCodeText(const QString& code) {
    if (code.isEmpty())
        return;
    m_codeText->setText(localized("Your sync code is %1. Type it under Add this computer on each of your other "
                                  "computers.")
                            .arg(code));
    m_codeText->show();
}

void SyncSettingsView::hideCode() {
    m_codeText->clear();
    m_codeText->hide();
}

void SyncSettingsView::showCode() {
    if (!m_sync)
        return;
    // Off until the answer is in, so that a second click does not start a second request.
    m_showCode->setEnabled(false);
    // The page can be destroyed during the await. Capturing this directly would leave the
    // coroutine with a dangling pointer; a QPointer turns null instead and is tested after the
    // await.
    QPointer<SyncSettingsView> self = this;
    QPointer<SyncService> sync = m_sync;
    startMainActorTask([self, sync]() -> QCoro::Task<> {
        if (!sync)
            co_return;
        const QString code = co_await sync->syncCode();
        if (!self)
            co_return;
        self->m_showCode->setEnabled(true);
        if (code.isEmpty()) {
            self->m_codeText->setText(localized("This computer's sync key can't be read just now."));
            self->m_codeText->show();
        } else {
            self->showCodeText(code);
        }
    });
}

void SyncSettingsView::join() {
    if (!m_sync)
        return;
    // Copied now, since the field may be edited while the join runs.
    const QString code = m_code->text();
    // The refresh() at the end sets the button again, according to whether a folder is chosen.
    m_join->setEnabled(false);
    clearJoinResult();
    QPointer<SyncSettingsView> self = this;
    QPointer<SyncService> sync = m_sync;
    startMainActorTask([self, sync, code]() -> QCoro::Task<> {
        if (!sync)
            co_return;
        const SyncAccount::Joined joined = co_await sync->join(code);
        if (!self)
            co_return;
        // A refused code stays in the field to be corrected. clear() does not emit textEdited, so
        // it does not set off clearJoinResult().
        if (joined == SyncAccount::Joined::joined)
            self->m_code->clear();
        self->m_joinResult->setText(joinedText(joined));
        // Set after the await, so status changes that came during the join have not cleared this
        // text; the next one will.
        self->m_joined = joined == SyncAccount::Joined::joined;
        self->refresh();
    });
}

// Captures no page pointer, as no widget is touched after the sync: the outcome reaches the page
// through the service's signals, and the sync does not depend on the page staying open.
void SyncSettingsView::syncNow() {
    QPointer<SyncService> sync = m_sync;
    startMainActorTask([sync]() -> QCoro::Task<> {
        if (sync)
            co_await sync->syncNow(false);
    });
}

void SyncSettingsView::chooseFolder() {
    if (!m_sync)
        return;
    // A dialog runs its own event loop, in which the service may be destroyed, hence the second
    // test of m_sync below.
    const QString folder = m_chooseFolder(this, m_sync->syncFolder());
    // cleanPath() drops a trailing slash and resolves dots, so "/home/me/sync/" and
    // "/home/me/x/../sync" both become "/home/me/sync". The label is not set here; it follows
    // through syncFolderChanged.
    if (!folder.isEmpty() && m_sync)
        m_sync->setSyncFolder(QDir::cleanPath(folder));
}

} // namespace zenspan
