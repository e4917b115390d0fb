/*
 * Drives the General settings page as a user would: the tests find its widgets by object name,
 * click them and then compare the page, the app state, the stored defaults and the fake system
 * services. The harness supplies the state, defaults, clock and fakes. Faults and permissions are
 * set on the fakes, mostly before the page is made, because showing the page already reads them. A
 * test calls start() first, then makePage(), and TearDown() drops the page before the harness
 * goes.
 */
#include "fakes/FakeAppVolumeService.h"
#include "AppHarness.h"

#include "app/GeneralSettingsView.h"
#include "widgets/PermissionPolling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace zenspan;
using namespace zenspan::testing;
using namespace std::chrono_literals;

namespace {

// Holds the page under test next to the running app, so that a test can change a fake and see the
// page follow.
struct GeneralSettingsTest : AppHarness {
    std::unique_ptr<GeneralSettingsView> page;

    // Builds the page on the harness's own state and dependencies and shows it at once, since
    // isVisible() is false for children of a hidden page. The environment replaces the screen
    // recording hooks; by default it is empty.
    void makePage(GeneralSettingsView::Environment environment = {}) {
        page = std::make_unique<GeneralSettingsView>(state(), app->dependencies(), *defaults, clock, environment);
        page->show();
    }
    void TearDown() override {
        // The page was built on the harness's state, defaults and clock, so it has to go before
        // the harness takes these down.
        page.reset();
        AppHarness::TearDown();
    }
    template <typename T = QWidget>
    T* find(const char* name) {
        // Gives null if no child has this name and type. Some tests rely on that to show that a
        // row does not exist, as opposed to being hidden.
        return page->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace

// Needs neither an app nor a page, because the texts come from static functions.
TEST(GeneralSettingsTexts, IntervalLabelsAndVersion) {
    QStringList labels;
    for (qint64 seconds : GeneralSettingsView::intervalOptions())
        labels << GeneralSettingsView::intervalLabel(seconds);
    EXPECT_EQ(labels, (QStringList{"15 s", "30 s", "1 min", "2 min", "5 min"}));
    EXPECT_EQ(GeneralSettingsView::versionText(QString("1.4"), QString("27")), "1.4 (27)");
    // A missing value becomes a question mark in its own half; the other half is kept.
    EXPECT_EQ(GeneralSettingsView::versionText(QString("1.4"), QVariant()), "1.4 (?)");
    // The number 14 could be converted to text, but a value that isn't a string counts as missing.
    EXPECT_EQ(GeneralSettingsView::versionText(QVariant(14), QString("27")), "? (27)");
}

TEST_F(GeneralSettingsTest, LoginToggleShowsTheSystemsRefusalAndPutsItselfBack) {
    start();
    loginItems.setError("The autostart folder is read-only.");
    makePage();
    auto* toggle = find<QCheckBox>("openAtLoginToggle");
    auto* error = find<QLabel>("loginErrorText");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(error->isVisible());

    // The click first turns the box on. The refusal then makes the page set it back from the
    // service's status, so the box shows what is in force and not what was asked for.
    toggle->click();
    EXPECT_FALSE(toggle->isChecked()); // back to the system's state
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "The autostart folder is read-only.");
    EXPECT_EQ(page->loginError(), QString("The autostart folder is read-only."));

    // A later change that succeeds removes the message.
    loginItems.setError({});
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(loginItems.mainAppStatus(), LoginItems::Status::Enabled);
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(page->loginError().has_value());
}

TEST_F(GeneralSettingsTest, ShowingThePageReadsTheLoginItemAndRegistersNothing) {
    start();
    loginItems.setStatus(LoginItems::Status::Enabled);
    makePage();
    EXPECT_TRUE(find<QCheckBox>("openAtLoginToggle")->isChecked());
    // Setting the box from the status must not run the path of a user's click, or opening the
    // settings would register the login item.
    EXPECT_EQ(loginItems.registerCount(), 0);
    EXPECT_FALSE(find("loginApprovalCaption")->isVisible());

    // The status changes while the page is hidden, so the new value can only come from showing it
    // again, not from a notification.
    page->hide();
    loginItems.setStatus(LoginItems::Status::RequiresApproval);
    page->show();
    EXPECT_FALSE(find<QCheckBox>("openAtLoginToggle")->isChecked()); // not enabled yet
    EXPECT_TRUE(find("loginApprovalCaption")->isVisible());
    EXPECT_EQ(loginItems.unregisterCount(), 0);
}

TEST_F(GeneralSettingsTest, RowsWriteTheirSettings) {
    start();
    int requests = 0;
    bool allowed = false;
    GeneralSettingsView::Environment environment;
    // Access stays refused throughout this test, so the warning depends on the toggle alone.
    environment.screenCaptureAllowed = [&] { return allowed; };
    environment.requestScreenCaptureAccess = [&] { ++requests; };
    makePage(environment);

    find<QCheckBox>("keepDisplaysAwakeToggle")->click();
    EXPECT_FALSE(state().keepDisplaysAwake());
    EXPECT_EQ(defaults->boolValue("keepDisplaysAwake"), false);

    find<QCheckBox>("askBeforeDeletingSnapshotsToggle")->click();
    EXPECT_EQ(defaults->boolValue("askBeforeDeletingSnapshots"), false);

    auto* picker = find<QComboBox>("autoSaveIntervalPicker");
    EXPECT_EQ(picker->currentText(), "30 s");
    picker->setCurrentIndex(3);
    // QComboBox sends activated() for a user's choice and not for setCurrentIndex(), so the test
    // sends it itself. Index 3 is "2 min", stored as 120 seconds.
    emit picker->activated(3);
    EXPECT_EQ(state().autoSaveCheckInterval(), 120);
    EXPECT_EQ(defaults->integerValue("autoSaveCheckInterval"), 120);
    state().setAutoSaveCheckInterval(45); // none of the options
    // With 45 seconds the picker shows no choice at all, rather than the nearest option, which
    // would misstate the setting.
    EXPECT_EQ(picker->currentIndex(), -1);

    // Window pictures without screen recording: asks once, and warns while on.
    EXPECT_FALSE(find("screenRecordingWarning")->isVisible());
    find<QCheckBox>("windowThumbnailsToggle")->click();
    EXPECT_TRUE(state().windowThumbnails());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(find("screenRecordingWarning")->isVisible());
    find<QCheckBox>("windowThumbnailsToggle")->click();
    EXPECT_EQ(requests, 1); // turning off asks nothing
    EXPECT_FALSE(find("screenRecordingWarning")->isVisible());

    // Every change reached the settings file, not only memory.
    UserDefaults onDisk(defaults->filePath());
    EXPECT_EQ(onDisk.boolValue("keepDisplaysAwake"), false);
    EXPECT_EQ(onDisk.boolValue("askBeforeDeletingSnapshots"), false);
    EXPECT_EQ(onDisk.boolValue("windowThumbnails"), false);

    // Without an update controller there are no update rows.
    EXPECT_EQ(find("automaticUpdatesToggle"), nullptr);
    EXPECT_EQ(find("checkForUpdatesButton"), nullptr);
    // Both halves fall back to the question mark, as in the text test above.
    EXPECT_EQ(find<QLabel>("versionText")->text(), "? (?)");
}

// The row says what the volume service last found of the sound server, and follows it; showing
// the page asks the service to look again (without waiting for it).
TEST_F(GeneralSettingsTest, TheSoundServerRowSaysWhetherAServerAnswers) {
    start();
    makePage();
    // With the harness's own dependencies the page has no such label. The test therefore builds a
    // second page on a copy of the services that includes a volume service.
    EXPECT_EQ(find("audioGranted"), nullptr);
    AppDependencies::Services services = app->dependencies().services();
    auto volume = std::make_shared<FakeAppVolumeService>();
    services.volume = volume;
    AppDependencies withVolume(services);
    page = std::make_unique<GeneralSettingsView>(state(), withVolume, *defaults, clock, GeneralSettingsView::Environment{});
    page->show();
    // One showing asks for exactly one look.
    EXPECT_EQ(volume->looks, 1);
    ASSERT_NE(find<QLabel>("audioGranted"), nullptr);
    EXPECT_TRUE(find("audioGranted")->isVisible());
    EXPECT_EQ(find<QLabel>("audioGranted")->text(), "Found");
    // Goes through all labels of the page, not just this row, so that the permission wording
    // appears nowhere.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("System Audio Recording"));
        EXPECT_FALSE(label->text().contains("Granted"));
    }
    volume->serverState = AppVolumeService::Server::notFound;
    // Changing the fake's field tells nobody; the signal is what makes the page read the state
    // again.
    emit volume->soundChanged();
    EXPECT_EQ(find<QLabel>("audioGranted")->text(), "Not found");
    EXPECT_TRUE(find<QLabel>("audioCaption")->text().contains("per-app volumes have no effect"));
    // withVolume is local to this test, while the page would otherwise live until TearDown().
    // Dropping it here keeps it from outliving its dependencies.
    page.reset();
}

TEST_F(GeneralSettingsTest, AccessibilityRowTurnsGrantedWithinASecond) {
    // Before start(), so that the app comes up without the permission and the page begins to poll.
    accessibility.setTrusted(false);
    start();
    makePage();
    EXPECT_TRUE(find("accessibilityGrantButton")->isVisible());
    EXPECT_FALSE(find("accessibilityGranted")->isVisible());
    EXPECT_TRUE(page->polling()->isPolling());
    accessibility.setTrusted(true);
    // Moves the test clock past one poll without waiting for real; settle() then lets the result
    // reach the row.
    clock.advance(1s);
    settle();
    EXPECT_FALSE(find("accessibilityGrantButton")->isVisible());
    EXPECT_TRUE(find("accessibilityGranted")->isVisible());
    EXPECT_FALSE(page->polling()->isPolling());

    // Lost again (the window manager quit); "Check Again" shows a new one at once.
    accessibility.setTrusted(false);
    // Polling ended when the permission was found, so its loss has to be noticed through an
    // explicit refresh.
    state().refreshAccessibilityTrust();
    settle();
    ASSERT_TRUE(find("accessibilityGrantButton")->isVisible());
    accessibility.setTrusted(true);
    // No clock step and no settle() follows: the click itself has to read the permission and
    // update the row.
    find<QPushButton>("accessibilityGrantButton")->click();
    EXPECT_TRUE(find("accessibilityGranted")->isVisible());
}
