#include "model/ModelContainer.h"
#include "model/UserDefaults.h"
#include "screens/SyncSettingsView.h"
#include "sync/SyncKey.h"
#include "support/Localization.h"
#include "support/ManualClock.h"
#include "widgets/AppStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zenspan;
using Kind = SyncService::Status::Kind;

namespace {

class SyncSettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto container = ModelContainer::open(dir.filePath("store/default.store"));
        ASSERT_TRUE(container.ok());
        store = std::move(*container);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(SyncService::enabledKey, false);
        sync = std::make_unique<SyncService>(*store->mainContext(), *defaults, SyncFiles{dir.filePath("Sync")},
                                             "studio-desk", clock);
        view = std::make_unique<SyncSettingsView>(*sync, clock, [this](QWidget*, const QString&) { return chosen; });
    }
    template <typename T>
    T* child(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QString statusLine() { return child<QLabel>("syncStatusText")->text(); }
    QColor statusColour() { return child<QLabel>("syncStatusText")->palette().color(QPalette::WindowText); }

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<SyncSettingsView> view;
    QString chosen;
};

} // namespace

TEST(SyncSettingsTextsTest, StatusLinesColoursAndSyncNow) {
    ASSERT_TRUE(installTranslations());
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    struct Case {
        SyncService::Status status;
        std::optional<QDateTime> last;
        QString text;
        SyncSettingsView::StatusColor colour;
        bool syncNowDisabled;
    } cases[] = {
        {{Kind::off, {}}, {}, "Sync is off — workspaces stay on this computer.", SyncSettingsView::StatusColor::secondary, false},
        {{Kind::unavailable, {}}, {}, "Choose a sync folder to sync with your other computers.", SyncSettingsView::StatusColor::orange, true},
        {{Kind::notSignedIn, {}}, {}, "The sync folder can't be reached — check that it's there.", SyncSettingsView::StatusColor::orange, false},
        {{Kind::notJoined, {}}, {}, "This sync folder belongs to your other computers: type the code shown on the first of them under Add this computer.", SyncSettingsView::StatusColor::orange, false},
        {{Kind::idle, {}}, {}, "Not synced yet.", SyncSettingsView::StatusColor::secondary, false},
        {{Kind::idle, {}}, now.addSecs(-300), "Last synced 5 minutes ago", SyncSettingsView::StatusColor::secondary, false},
        {{Kind::syncing, {}}, {}, "Syncing…", SyncSettingsView::StatusColor::secondary, true},
        {{Kind::failed, "The disk is full."}, {}, "Last sync failed: The disk is full.", SyncSettingsView::StatusColor::orange, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SyncSettingsView::statusText(c.status, c.last, now), c.text);
        EXPECT_EQ(SyncSettingsView::statusColor(c.status), c.colour) << c.text.toStdString();
        EXPECT_EQ(SyncSettingsView::isSyncNowDisabled(true, c.status), c.syncNowDisabled) << c.text.toStdString();
        EXPECT_TRUE(SyncSettingsView::isSyncNowDisabled(false, c.status));
    }
    EXPECT_EQ(SyncSettingsView::ignoredText(0), "");
    EXPECT_EQ(SyncSettingsView::ignoredText(1), "1 file in the sync folder was not written by your computers — ignored");
    EXPECT_EQ(SyncSettingsView::ignoredText(3), "3 files in the sync folder were not written by your computers — ignored");
}

TEST_F(SyncSettingsViewTest, OffThenOnWithoutAFolderThenAChosenFolderSyncs) {
    EXPECT_EQ(statusLine(), "Sync is off — workspaces stay on this computer.");
    EXPECT_FALSE(child<QCheckBox>("syncToggle")->isChecked());
    EXPECT_FALSE(child<QComboBox>("syncIntervalPicker")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("syncNowButton")->isEnabled());
    EXPECT_EQ(child<QLabel>("deviceNameText")->text(), "studio-desk");
    EXPECT_EQ(child<QLabel>("syncFolderPath")->text(), "None chosen");

    child<QCheckBox>("syncToggle")->click();
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_EQ(defaults->boolValue(SyncService::enabledKey), true);
    // The pass that switching on starts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sync->status().kind == Kind::unavailable; }, 5000));
    EXPECT_EQ(statusLine(), "Choose a sync folder to sync with your other computers.");
    EXPECT_EQ(statusColour(), AppStyle::statusText(AppStyle::Status::caution, view.get()));
    EXPECT_FALSE(child<QPushButton>("syncNowButton")->isEnabled());
    EXPECT_TRUE(child<QComboBox>("syncIntervalPicker")->isEnabled());

    child<QComboBox>("syncIntervalPicker")->activated(3);
    EXPECT_EQ(sync->interval(), SyncSchedule::Interval::manual);
    EXPECT_EQ(defaults->stringValue(SyncService::intervalKey), "manual");

    chosen = dir.filePath("replicated");
    QDir().mkpath(chosen);
    // While a pass runs the page shows it (the page's own update runs first).
    bool sawSyncing = false;
    bool syncNowEnabledWhileSyncing = true;
    bool progressShownWhileSyncing = false;
    QObject::connect(sync.get(), &SyncService::statusChanged, view.get(), [&] {
        if (sync->status().kind != Kind::syncing)
            return;
        sawSyncing = true;
        syncNowEnabledWhileSyncing = child<QPushButton>("syncNowButton")->isEnabled();
        progressShownWhileSyncing = !child<QProgressBar>("syncProgress")->isHidden();
        EXPECT_EQ(statusLine(), "Syncing…");
    });
    child<QPushButton>("syncFolderButton")->click(); // a chosen folder syncs at once
    EXPECT_EQ(sync->syncFolder(), chosen);
    EXPECT_EQ(child<QLabel>("syncFolderPath")->text(), QDir::toNativeSeparators(chosen));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == Kind::idle; }, 5000));
    EXPECT_TRUE(sawSyncing);
    EXPECT_FALSE(syncNowEnabledWhileSyncing);
    EXPECT_TRUE(progressShownWhileSyncing);
    view->syncNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == Kind::idle; }, 5000));
    EXPECT_EQ(statusLine(), "Last synced now");
    EXPECT_NE(statusColour(), AppStyle::statusText(AppStyle::Status::caution, view.get()));
    EXPECT_TRUE(child<QPushButton>("syncNowButton")->isEnabled());
    EXPECT_TRUE(child<QProgressBar>("syncProgress")->isHidden());

    child<QCheckBox>("syncToggle")->click();
    EXPECT_EQ(statusLine(), "Sync is off — workspaces stay on this computer.");
}

TEST_F(SyncSettingsViewTest, TheCodeIsShownOnceAndAddsTheNextComputer) {
    chosen = dir.filePath("replicated");
    QDir().mkpath(chosen);
    child<QCheckBox>("syncToggle")->click();
    child<QPushButton>("syncFolderButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == Kind::idle; }, 5000));
    const QString shown = child<QLabel>("syncNewCodeText")->text();
    const QRegularExpression codeForm("[0-9A-Z]{4}(-[0-9A-Z]{4}){5}");
    const QString code = codeForm.match(shown).captured(0);
    ASSERT_FALSE(code.isEmpty()) << shown.toStdString();
    EXPECT_FALSE(child<QLabel>("syncNewCodeText")->isHidden());
    // Another page (the settings window opened again) does not show it.
    SyncSettingsView again(*sync, clock);
    EXPECT_TRUE(again.findChild<QLabel*>("syncNewCodeText")->isHidden());
    EXPECT_TRUE(child<QLabel>("syncIgnoredText")->isHidden());

    // A second computer on the same folder waits for the code.
    QTemporaryDir other;
    auto otherStore = ModelContainer::open(other.filePath("store/default.store"));
    ASSERT_TRUE(otherStore.ok());
    UserDefaults otherDefaults(other.filePath("defaults.json"));
    otherDefaults.set(SyncService::intervalKey, "manual");
    otherDefaults.set(SyncService::folderKey, chosen);
    SyncService second(*(*otherStore)->mainContext(), otherDefaults, SyncFiles{other.filePath("Sync")}, "laptop", clock);
    SyncSettingsView page(second, clock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.isPassRunning() && second.status().kind == Kind::notJoined; }, 5000));
    auto* field = page.findChild<QLineEdit*>("syncCodeField");
    auto* result = page.findChild<QLabel*>("syncJoinResult");
    field->setText(SyncKey::code(SyncKey::generate()));
    page.findChild<QPushButton*>("syncJoinButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !result->text().isEmpty(); }, 5000));
    EXPECT_EQ(result->text(), "That code does not belong to this sync folder. Check it on your first computer's Sync page.");
    field->setText(code.toLower());
    page.findChild<QPushButton*>("syncJoinButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->text() == "This computer is added."; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.isPassRunning() && second.status().kind == Kind::idle; }, 5000));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(page.findChild<QLabel*>("syncNewCodeText")->isHidden());
}
