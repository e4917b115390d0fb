/*
 * Builds the general settings page as a column of sections and keeps its controls equal to the
 * stored settings. A user's change goes straight to AppState, the defaults, the login item service
 * or the update callbacks. AppState's change signals lead back to updateFromSources(), which
 * rereads the values with signals blocked so that showing a value doesn't write it. The login
 * toggle follows its own path through showEvent() and setOpenAtLogin(), and the sound server row
 * through updateSoundServer(). The constructor has to create the controls before its closing
 * updateFromSources() call, which uses them without null checks.
 */
#include "app/GeneralSettingsView.h"

#include "widgets/AppStyle.h"
#include "widgets/PermissionPolling.h"
#include "widgets/SymbolIcons.h"
#include "model/AppState.h"
#include "model/UserDefaults.h"
#include "platform/LoginItems.h"
#include "services/AppDependencies.h"
#include "services/AppVolumeService.h"
#include "services/LoginItemService.h"
#include "services/PermissionService.h"
#include "support/Localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zenspan {

// One constant serves both the write in the toggle's handler and the read in updateFromSources(),
// so the two can't drift apart.
const QString GeneralSettingsView::askBeforeDeletingSnapshotsKey = QStringLiteral("askBeforeDeletingSnapshots");

namespace {

// Hands the new box's layout back through the reference, so the constructor's single `layout`
// variable means the section being filled. The caller still has to add the returned box to the
// page. An empty title gives a group without a heading.
QGroupBox* section(const QString& title, QWidget* parent, QVBoxLayout*& layout) {
    auto* box = new QGroupBox(title, parent);
    layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    return box;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    AppStyle::makeCaption(label);
    return label;
}

} // namespace

// The application state, dependencies and defaults are kept as references and must outlive the
// page. The environment is moved in; its callbacks may be empty, so each is tested before it is
// called. The clock is only passed on to the polling.
GeneralSettingsView::GeneralSettingsView(AppState& appState, AppDependencies& dependencies, UserDefaults& defaults,
                                         Clock& clock, Environment environment, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_dependencies(dependencies), m_defaults(defaults),
      m_environment(std::move(environment)) {
    setObjectName(QStringLiteral("generalSettingsView"));
    auto* page = new QVBoxLayout(this);
    page->setSpacing(10);
    // Captured by value in the lambdas below, which go on running after the constructor's
    // parameters are gone.
    AppState* state = &appState;
    QVBoxLayout* layout = nullptr;

    // 1. Open at login.
    page->addWidget(section(QString(), this, layout));
    m_loginToggle = new QCheckBox(localized("Open Zenspan at login"), this);
    m_loginToggle->setObjectName(QStringLiteral("openAtLoginToggle"));
    // Runs for setChecked() calls from code as well, because updateFromSources() doesn't block
    // this toggle. setOpenAtLogin() copes with that by comparing the wanted state with the
    // service's first.
    connect(m_loginToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_openAtLogin = on;
        setOpenAtLogin(on);
    });
    layout->addWidget(m_loginToggle);
    m_approvalCaption = caption(localized("Allow Zenspan in your desktop's settings for startup applications."), this);
    m_approvalCaption->setObjectName(QStringLiteral("loginApprovalCaption"));
    layout->addWidget(m_approvalCaption);
    m_loginErrorLabel = new QLabel(this);
    m_loginErrorLabel->setObjectName(QStringLiteral("loginErrorText"));
    m_loginErrorLabel->setWordWrap(true);
    // The text comes from an exception, so plain format keeps characters such as < from being
    // taken for markup.
    m_loginErrorLabel->setTextFormat(Qt::PlainText);
    m_loginErrorLabel->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_loginErrorLabel, AppStyle::statusText(AppStyle::Status::negative, this));
    layout->addWidget(m_loginErrorLabel);

    // 2. Keep displays awake.
    page->addWidget(section(QString(), this, layout));
    m_keepAwakeToggle = new QCheckBox(localized("Keep displays awake while a workspace uses another display"), this);
    m_keepAwakeToggle->setObjectName(QStringLiteral("keepDisplaysAwakeToggle"));
    connect(m_keepAwakeToggle, &QCheckBox::toggled, this, [state](bool on) { state->setKeepDisplaysAwake(on); });
    layout->addWidget(m_keepAwakeToggle);
    layout->addWidget(caption(localized("Sleep and the screen lock disconnect some docking stations and monitors. When a "
                                        "display comes back, Zenspan puts its windows back on it."),
                              this));

    // 3. Window thumbnails.
    page->addWidget(section(localized("Window thumbnails"), this, layout));
    m_thumbnailsToggle = new QCheckBox(localized("Show window pictures on the Layout diagram and in Snapshots"), this);
    m_thumbnailsToggle->setObjectName(QStringLiteral("windowThumbnailsToggle"));
    // Access is requested only when the setting is turned on and the environment reports that
    // access is missing; without such a check it counts as present. The setting stays on even if
    // the request brings nothing, and the refresh then shows the warning.
    connect(m_thumbnailsToggle, &QCheckBox::toggled, this, [this, state](bool on) {
        state->setWindowThumbnails(on);
        if (on && m_environment.screenCaptureAllowed && !m_environment.screenCaptureAllowed() &&
            m_environment.requestScreenCaptureAccess)
            m_environment.requestScreenCaptureAccess();
        updateFromSources();
    });
    layout->addWidget(m_thumbnailsToggle);
    // One widget holds both the row and its caption, so updateFromSources() can show or hide them
    // together.
    m_screenRecordingWarning = new QWidget(this);
    m_screenRecordingWarning->setObjectName(QStringLiteral("screenRecordingWarning"));
    {
        auto* warning = new QVBoxLayout(m_screenRecordingWarning);
        warning->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        auto* needs = new QLabel(localized("Needs to read the screen."), m_screenRecordingWarning);
        AppStyle::setTextColor(needs, AppStyle::statusText(AppStyle::Status::caution, this));
        auto* open = new QPushButton(localized("Check Again"), m_screenRecordingWarning);
        open->setObjectName(QStringLiteral("screenRecordingButton"));
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_environment.requestScreenCaptureAccess)
                m_environment.requestScreenCaptureAccess();
            // Access to the screen has no change signal connected here, so the answer is read
            // again right after the request.
            updateFromSources();
        });
        row->addWidget(needs);
        row->addWidget(open);
        row->addStretch(1);
        warning->addLayout(row);
        warning->addWidget(
            caption(localized("The X server decides which programs may read the screen; quit and reopen Zenspan "
                              "after it allows it."),
                    this));
    }
    layout->addWidget(m_screenRecordingWarning);
    layout->addWidget(caption(localized("Pictures are taken when a workspace is saved, only of windows on screen, kept "
                                        "small and only on this computer."),
                              this));

    // 4. Automation.
    page->addWidget(section(localized("Automation"), this, layout));
    m_askSwitchToggle = new QCheckBox(localized("Ask before switching"), this);
    m_askSwitchToggle->setObjectName(QStringLiteral("askBeforeSwitchingToggle"));
    connect(m_askSwitchToggle, &QCheckBox::toggled, this, [state](bool on) { state->setAskBeforeSwitching(on); });
    layout->addWidget(m_askSwitchToggle);
    layout->addWidget(caption(localized("When a rule wants to switch workspaces, show a 10-second countdown with Cancel "
                                        "first. Off: rules switch right away."),
                              this));

    // 5. Auto Save.
    page->addWidget(section(localized("Auto Save"), this, layout));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(localized("Check for other changes every"), this));
        m_intervalPicker = new QComboBox(this);
        m_intervalPicker->setObjectName(QStringLiteral("autoSaveIntervalPicker"));
        // Each entry carries its seconds as item data. Saving and selecting both go through that
        // number, so the label can be translated or reworded freely.
        for (qint64 seconds : intervalOptions())
            m_intervalPicker->addItem(intervalLabel(seconds), QVariant::fromValue(seconds));
        // activated is emitted for a choice by the user, not for setCurrentIndex(), so selecting
        // the stored interval in code doesn't save it again.
        connect(m_intervalPicker, &QComboBox::activated, this, [this, state](int index) {
            if (index >= 0)
                state->setAutoSaveCheckInterval(m_intervalPicker->itemData(index).toLongLong());
        });
        row->addWidget(m_intervalPicker);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addWidget(caption(localized("Window moves, resizes, titles and app launches are saved as they happen. Zenspan "
                                        "also compares the whole layout at this interval, for changes that come "
                                        "without notice."),
                              this));

    // 6. Snapshots.
    page->addWidget(section(localized("Snapshots"), this, layout));
    m_askDeleteToggle = new QCheckBox(localized("Ask before deleting snapshots"), this);
    m_askDeleteToggle->setObjectName(QStringLiteral("askBeforeDeletingSnapshotsToggle"));
    // This setting lives in the defaults, and no change signal is connected for it. A change made
    // elsewhere therefore appears at the next updateFromSources(), for example when the page is
    // shown again.
    connect(m_askDeleteToggle, &QCheckBox::toggled, this,
            [this](bool on) { m_defaults.set(askBeforeDeletingSnapshotsKey, on); });
    layout->addWidget(m_askDeleteToggle);

    // 7. What Zenspan works with on this desktop (nothing here is granted or asked for).
    page->addWidget(section(localized("Desktop Services"), this, layout));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(localized("Window manager"), this));
        row->addStretch(1);
        m_accessibilityGranted = new QLabel(this);
        m_accessibilityGranted->setObjectName(QStringLiteral("accessibilityGranted"));
        // The text never changes: updateFromSources() shows either this label with its icon or the
        // button beside them, never both.
        m_accessibilityGranted->setText(localized("Found"));
        AppStyle::setTextColor(m_accessibilityGranted, AppStyle::statusText(AppStyle::Status::positive, this));
        auto* grantedIcon = new QLabel(this);
        grantedIcon->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), 14, AppStyle::green(),
                                                   devicePixelRatioF()));
        auto* grant = new QPushButton(localized("Check Again"), this);
        grant->setObjectName(QStringLiteral("accessibilityGrantButton"));
        connect(grant, &QPushButton::clicked, this, &GeneralSettingsView::promptForAccessibility);
        m_accessibilityGrant = grant;
        row->addWidget(grantedIcon);
        row->addWidget(m_accessibilityGranted);
        row->addWidget(grant);
        // The icon has no member of its own. updateFromSources() looks it up by this name, so the
        // string must stay the same in both places.
        grantedIcon->setObjectName(QStringLiteral("accessibilityGrantedIcon"));
        layout->addLayout(row);
    }
    layout->addWidget(caption(
        localized("Zenspan reads, moves and resizes windows through a window manager that follows EWMH. Without one it "
                  "only launches and hides apps."),
        this));
    // The row is built only if there is a volume service; updateSoundServer() and showEvent() make
    // the same test before they use it.
    if (AppVolumeService* volume = m_dependencies.volume()) {
        // The sound server lets every program of the session set the volume of its streams:
        // nothing to ask for, the row says whether a server answers (as the volume service last
        // found; it is asked to look again each time the page shows).
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(localized("Sound server"), this));
        row->addStretch(1);
        m_soundServerIcon = new QLabel(this);
        m_soundServerIcon->setObjectName(QStringLiteral("audioGrantedIcon"));
        m_soundServerState = new QLabel(this);
        m_soundServerState->setObjectName(QStringLiteral("audioGranted"));
        row->addWidget(m_soundServerIcon);
        row->addWidget(m_soundServerState);
        layout->addLayout(row);
        m_soundServerCaption = caption(QString(), this);
        m_soundServerCaption->setObjectName(QStringLiteral("audioCaption"));
        layout->addWidget(m_soundServerCaption);
        // Later findings arrive through the signal, while the direct call below fills the still
        // empty labels with what the service knows now.
        connect(volume, &AppVolumeService::soundChanged, this, &GeneralSettingsView::updateSoundServer);
        updateSoundServer();
    }

    // 9. Version and updates.
    page->addWidget(section(QString(), this, layout));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(localized("Version"), this));
        row->addStretch(1);
        auto* version = new QLabel(versionText(m_environment.shortVersion, m_environment.buildVersion), this);
        version->setObjectName(QStringLiteral("versionText"));
        version->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(version);
        layout->addLayout(row);
    }
    // The lambdas in this branch use m_environment.updates without testing it, since they are
    // connected only when it is set. It must therefore stay set for as long as the page lives.
    if (m_environment.updates) {
        m_automaticUpdatesToggle = new QCheckBox(localized("Check for updates automatically"), this);
        m_automaticUpdatesToggle->setObjectName(QStringLiteral("automaticUpdatesToggle"));
        connect(m_automaticUpdatesToggle, &QCheckBox::toggled, this, [this](bool on) {
            if (m_environment.updates->setAutomaticallyChecks)
                m_environment.updates->setAutomaticallyChecks(on);
        });
        layout->addWidget(m_automaticUpdatesToggle);
        auto* check = new QPushButton(localized("Check for Updates…"), this);
        check->setObjectName(QStringLiteral("checkForUpdatesButton"));
        connect(check, &QPushButton::clicked, this, [this] {
            if (m_environment.updates->checkForUpdates)
                m_environment.updates->checkForUpdates();
        });
        m_checkForUpdatesButton = check;
        layout->addWidget(check, 0, Qt::AlignLeft);
    }
    page->addStretch(1);

    // Each of these signals leads to the same full refresh, which reads the values itself and
    // needs no argument. The list works only while the signals share one signature; one with other
    // parameters needs its own connect().
    for (auto signal : {&AppState::keepDisplaysAwakeChanged, &AppState::windowThumbnailsChanged,
                        &AppState::askBeforeSwitchingChanged, &AppState::autoSaveCheckIntervalChanged,
                        &AppState::accessibilityTrustedChanged})
        connect(&appState, signal, this, &GeneralSettingsView::updateFromSources);

    // The condition is true while trust is missing, the same state in which the window manager row
    // offers its button.
    m_polling = new PermissionPolling(this, appState, clock, [state] { return !state->isAccessibilityTrusted(); });
    // Comes last because it touches controls from nearly every section. The login toggle is not
    // filled here but in showEvent().
    updateFromSources();
}

void GeneralSettingsView::showEvent(QShowEvent* event) {
    // Each time the page is shown: the login item as the system has it now, and the trust.
    // Setting the toggle counts as a change, which then finds nothing to do.
    m_openAtLogin = m_dependencies.loginItems().isEnabled();
    // Emits toggled only if the value differs. Example: the box is off and the login item was
    // enabled elsewhere. setChecked(true) then calls setOpenAtLogin(true), which finds isEnabled()
    // already true and merely refreshes the page.
    m_loginToggle->setChecked(m_openAtLogin);
    m_appState.refreshAccessibilityTrust();
    // Needed even if the trust didn't change: the login approval and the screen access have no
    // signal connected here and are read again only by this call.
    updateFromSources();
    if (AppVolumeService* volume = m_dependencies.volume())
        volume->lookAgain();
    QWidget::showEvent(event);
}

// Turns the service's state into text, colour, icon and caption. A state other than found or
// notFound counts as still looking: secondary text colour, no icon and the general caption.
void GeneralSettingsView::updateSoundServer() {
    const AppVolumeService* volume = m_dependencies.volume();
    if (!volume || !m_soundServerState)
        return;
    const AppVolumeService::Server server = volume->server();
    const bool found = server == AppVolumeService::Server::found;
    const bool missing = server == AppVolumeService::Server::notFound;
    m_soundServerState->setText(found ? localized("Found") : missing ? localized("Not found") : localized("Looking…"));
    AppStyle::setTextColor(m_soundServerState,
                           found     ? AppStyle::statusText(AppStyle::Status::positive, this)
                           : missing ? AppStyle::statusText(AppStyle::Status::caution, this)
                                     : AppStyle::secondary(this));
    m_soundServerIcon->setVisible(found || missing);
    // While the search is still running this picks the warning picture too, but the line above has
    // hidden the icon by then.
    m_soundServerIcon->setPixmap(SymbolIcons::pixmap(
        found ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), 14,
        found ? AppStyle::green() : AppStyle::orange(), devicePixelRatioF()));
    m_soundServerCaption->setText(
        missing ? localized("No sound server (PulseAudio or PipeWire) answers: per-app volumes have no effect until "
                            "one runs.")
                : localized("Needed for per-app volume. If a volume has no effect, the app plays through another "
                            "sound server."));
}

// Treats the service's state, not the checkbox, as the truth. Trace of a failed switch-on: `on` is
// true and isEnabled() false, setEnabled() throws, and the box is set back to false. That emits
// toggled and calls this method again with false, which now equals the service's state, so the
// nested call ends at the first test.
void GeneralSettingsView::setOpenAtLogin(bool on) {
    LoginItemService& loginItems = m_dependencies.loginItems();
    if (loginItems.isEnabled() == on) {
        // m_loginError is left alone on this path. The nested call after a failure comes through
        // here, and clearing the error would remove the message before the user could read it.
        updateFromSources();
        return;
    }
    // The error is cleared only once setEnabled() has returned normally. LoginItemsError brings a
    // text made for the user; other standard exceptions offer only what(), which is read in the
    // local encoding.
    try {
        loginItems.setEnabled(on);
        m_loginError.reset();
    } catch (const LoginItemsError& error) {
        m_loginError = error.localizedDescription();
    } catch (const std::exception& error) {
        m_loginError = QString::fromLocal8Bit(error.what());
    }
    if (m_loginError) {
        // Back to the system's state; the toggle's change runs this again and stops at once.
        m_openAtLogin = loginItems.isEnabled();
        m_loginToggle->setChecked(m_openAtLogin);
    }
    // Runs after a success as well, because the new login item may need approval and the caption
    // for that is shown from here.
    updateFromSources();
}

// A changed trust comes back through accessibilityTrustedChanged, which is connected to
// updateFromSources(), so the method doesn't refresh the page itself.
void GeneralSettingsView::promptForAccessibility() {
    PermissionService& permissions = m_dependencies.permissions();
    permissions.promptForTrust();
    permissions.openAccessibilitySettings();
    // Nothing to grant here: look again at once rather than at the next poll.
    m_appState.refreshAccessibilityTrust();
}

// From 60 s on the label counts whole minutes by integer division: 30 gives "30 s", 60 gives "1
// min" and 300 gives "5 min". A value of 90 would also read "1 min", so choices above a minute
// should be multiples of 60.
QString GeneralSettingsView::intervalLabel(qint64 seconds) {
    if (seconds <= 59)
        return localized("%1 s").arg(seconds);
    return localized("%1 min").arg(seconds / 60);
}

// The choices in seconds, in the order the picker lists them. The list is built at the first call
// and shared afterwards, so the returned reference stays valid.
const QList<qint64>& GeneralSettingsView::intervalOptions() {
    static const QList<qint64> options{15, 30, 60, 120, 300};
    return options;
}

// Only a variant that holds a string is shown; a number or an unset value becomes "?". A short
// version "1.2" with no build version gives "1.2 (?)".
QString GeneralSettingsView::versionText(const QVariant& shortVersion, const QVariant& buildVersion) {
    auto text = [](const QVariant& value) {
        return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
    };
    return text(shortVersion) + QStringLiteral(" (") + text(buildVersion) + QStringLiteral(")");
}

void GeneralSettingsView::updateFromSources() {
    // The blockers last until the function returns, so none of the calls below reaches a handler
    // that would store the value again. They silence only these controls.
    const QSignalBlocker blockKeep(m_keepAwakeToggle), blockThumbs(m_thumbnailsToggle),
        blockAsk(m_askSwitchToggle), blockDelete(m_askDeleteToggle), blockPicker(m_intervalPicker);
    m_keepAwakeToggle->setChecked(m_appState.keepDisplaysAwake());
    m_thumbnailsToggle->setChecked(m_appState.windowThumbnails());
    m_askSwitchToggle->setChecked(m_appState.askBeforeSwitching());
    // A value that was never stored counts as true, so the user is asked until they turn it off.
    m_askDeleteToggle->setChecked(m_defaults.boolValue(askBeforeDeletingSnapshotsKey).value_or(true));
    // An interval that isn't among the options has no entry: findData() returns -1 and the picker
    // shows no selection, while the stored value stays as it is.
    m_intervalPicker->setCurrentIndex(m_intervalPicker->findData(QVariant::fromValue(m_appState.autoSaveCheckInterval())));

    m_approvalCaption->setVisible(m_dependencies.loginItems().requiresApproval());
    m_loginErrorLabel->setVisible(m_loginError.has_value());
    m_loginErrorLabel->setText(m_loginError.value_or(QString()));

    // The warning needs both halves: pictures switched on and a check that says no. With pictures
    // off, missing access has no effect worth showing.
    const bool captureMissing = m_environment.screenCaptureAllowed && !m_environment.screenCaptureAllowed();
    m_screenRecordingWarning->setVisible(m_appState.windowThumbnails() && captureMissing);

    const bool trusted = m_appState.isAccessibilityTrusted();
    m_accessibilityGranted->setVisible(trusted);
    if (auto* icon = findChild<QLabel*>(QStringLiteral("accessibilityGrantedIcon")))
        icon->setVisible(trusted);
    m_accessibilityGrant->setVisible(!trusted);

    // The toggle and the check button are created together, so testing the toggle covers the
    // button used below as well.
    if (m_environment.updates && m_automaticUpdatesToggle) {
        // Without this, showing the current state would call the setter with the value just read.
        const QSignalBlocker blockUpdates(m_automaticUpdatesToggle);
        if (m_environment.updates->automaticallyChecks)
            m_automaticUpdatesToggle->setChecked(m_environment.updates->automaticallyChecks());
        // Without a way to set it (no update controller) the toggle only shows the state.
        m_automaticUpdatesToggle->setEnabled(bool(m_environment.updates->setAutomaticallyChecks));
        // A missing callback counts as no. The answer is read only when this function runs, so the
        // button keeps its state until the next refresh.
        m_checkForUpdatesButton->setEnabled(m_environment.updates->canCheckForUpdates &&
                                            m_environment.updates->canCheckForUpdates());
    }
}

} // namespace zenspan
