#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "platform/SecretStore.h"
#include "screens/SyncSettingsView.h"
#include "sync/SyncKey.h"
#include "sync/SyncKeyStore.h"
#include "support/Localization.h"
#include "support/ManualClock.h"
#include "widgets/AppStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QCoroTask>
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
        {{Kind::notJoined, {}}, {}, "This sync folder belongs to your other computers: type the code shown on your other computer (Show sync code on its Sync page) under Add this computer.", SyncSettingsView::StatusColor::orange, false},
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
    EXPECT_EQ(SyncSettingsView::ignoredText(1), "1 file in the sync folder ignored: written by a computer not added "
                                                "yet, by something other than your computers, or put back from an "
                                                "earlier time");
    EXPECT_TRUE(SyncSettingsView::ignoredText(3).startsWith("3 files in the sync folder ignored:"));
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

namespace {

QString codeIn(const QString& text) {
    static const QRegularExpression codeForm("[0-9A-Z]{4}(-[0-9A-Z]{4}){5}");
    return codeForm.match(text).captured(0);
}

// The settings window: General first, the Sync page beside it.
struct Settings {
    Settings(SyncService& sync, Clock& clock) {
        tabs.addTab(new QWidget, "General");
        page = new SyncSettingsView(sync, clock);
        tabs.addTab(page, "Sync");
    }
    template <typename T>
    T* child(const char* name) {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    QTabWidget tabs;
    SyncSettingsView* page = nullptr;
};

// Another computer with its own store and settings, on the folder `folder`.
struct OtherComputer {
    OtherComputer(const QString& folder, Clock& clock) {
        auto opened = ModelContainer::open(dir.filePath("store/default.store"));
        EXPECT_TRUE(opened.ok());
        store = std::move(*opened);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(SyncService::intervalKey, "manual");
        defaults->set(SyncService::folderKey, folder);
        sync = std::make_unique<SyncService>(*store->mainContext(), *defaults, SyncFiles{dir.filePath("Sync")}, "laptop",
                                             clock);
    }
    bool settledAt(Kind kind) {
        return QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == kind; }, 5000);
    }
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SyncService> sync;
};

// Sync switched on with `folder` while the user looks at the Sync page: the code it shows then.
QString switchOnLookingAt(Settings& page, SyncService& sync, const QString& folder) {
    QDir().mkpath(folder);
    page.tabs.setCurrentIndex(1);
    page.tabs.show();
    sync.setSyncFolder(folder);
    sync.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync.isPassRunning() && sync.status().kind == Kind::idle; }, 5000));
    return codeIn(page.child<QLabel>("syncCodeText")->text());
}

} // namespace

// The code of a new key is shown when the user looks at the Sync page, not when the page is
// built: Settings opened on General and closed, then opened on Sync, shows it. Any computer that
// holds the key shows it again with Show sync code.
TEST_F(SyncSettingsViewTest, TheCodeShowsWhenThePageIsSeenAndOnEveryComputerThatHoldsTheKey) {
    view.reset();
    chosen = dir.filePath("replicated");
    QDir().mkpath(chosen);
    {
        Settings onGeneral(*sync, clock);
        onGeneral.tabs.show();
        sync->setSyncFolder(chosen);
        sync->setEnabled(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == Kind::idle; }, 5000));
        EXPECT_TRUE(onGeneral.child<QLabel>("syncCodeText")->isHidden());
    }
    EXPECT_TRUE(sync->hasNewCode());
    Settings onSync(*sync, clock);
    onSync.tabs.setCurrentIndex(1);
    onSync.tabs.show();
    auto* shown = onSync.child<QLabel>("syncCodeText");
    const QString code = codeIn(shown->text());
    ASSERT_FALSE(code.isEmpty()) << shown->text().toStdString();
    EXPECT_FALSE(shown->isHidden());
    EXPECT_FALSE(onSync.child<QPushButton>("syncShowCodeButton")->isHidden());
    EXPECT_TRUE(onSync.child<QLabel>("syncIgnoredText")->isHidden());

    // A second computer on the same folder waits for the code, and cannot show one.
    OtherComputer laptop(chosen, clock);
    Settings other(*laptop.sync, clock);
    other.tabs.setCurrentIndex(1);
    other.tabs.show();
    EXPECT_TRUE(laptop.settledAt(Kind::notJoined));
    EXPECT_TRUE(other.child<QLabel>("syncStatusText")->text().contains("type the code shown on your other computer"));
    EXPECT_TRUE(other.child<QPushButton>("syncShowCodeButton")->isHidden());
    auto* field = other.child<QLineEdit>("syncCodeField");
    auto* result = other.child<QLabel>("syncJoinResult");
    field->setText(SyncKey::code(SyncKey::generate()));
    other.child<QPushButton>("syncJoinButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !result->text().isEmpty(); }, 5000));
    EXPECT_EQ(result->text(), "That code does not belong to this sync folder. Check it with Show sync code on the Sync "
                              "page of a computer that already syncs with this folder.");
    field->setText(code.toLower());
    other.child<QPushButton>("syncJoinButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->text() == "This computer is added."; }, 5000));
    EXPECT_TRUE(laptop.settledAt(Kind::idle));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(other.child<QLabel>("syncCodeText")->isHidden());
    auto* showCode = other.child<QPushButton>("syncShowCodeButton");
    ASSERT_FALSE(showCode->isHidden());
    showCode->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.child<QLabel>("syncCodeText")->isHidden(); }, 5000));
    EXPECT_EQ(codeIn(other.child<QLabel>("syncCodeText")->text()), code);
}

// Two computers switch sync on at the same moment on an empty folder: each makes a key and
// shows its code, and sends under it; the file-sync program keeps one account file, which
// reaches the laptop while it syncs. The laptop tells at once that the other computer's account
// won (never that the file was tampered with), drops its code and asks for the desk's; once
// added, both hold one key, and nothing the laptop wrote under its lost key is left for the
// desk to take for an intruder's.
TEST_F(SyncSettingsViewTest, TwoComputersSwitchingOnAtOnceEndWithOneKey) {
    view.reset();
    chosen = dir.filePath("replicated");
    QDir().mkpath(chosen);
    const QString replica = dir.filePath("laptop-replica");
    OtherComputer laptop(replica, clock);
    QDir().mkpath(replica);
    auto* onLaptop = new Workspace("Laptop work", WorkspaceColor::blue, "star", 0, QDateTime::currentDateTimeUtc());
    laptop.store->mainContext()->insert(onLaptop);
    ASSERT_TRUE(laptop.store->mainContext()->save().ok());
    Settings desk(*sync, clock);
    Settings other(*laptop.sync, clock);
    for (Settings* settings : {&desk, &other}) {
        settings->tabs.setCurrentIndex(1);
        settings->tabs.show();
    }
    sync->setSyncFolder(chosen);
    sync->setEnabled(true);
    laptop.sync->syncNow(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->isPassRunning() && sync->status().kind == Kind::idle; }, 5000));
    EXPECT_TRUE(laptop.settledAt(Kind::idle));
    const QString deskCode = codeIn(desk.child<QLabel>("syncCodeText")->text());
    const QString lostCode = codeIn(other.child<QLabel>("syncCodeText")->text());
    ASSERT_FALSE(deskCode.isEmpty());
    ASSERT_FALSE(lostCode.isEmpty());
    ASSERT_NE(deskCode, lostCode);
    onLaptop->rename("Laptop work, renamed"); // a second batch under the laptop's key
    ASSERT_TRUE(laptop.store->mainContext()->save().ok());
    QCoro::waitFor(laptop.sync->syncNow(false));
    const QString laptopBatches = "/Zenspan/Zenspan/devices/" + laptop.sync->deviceID();
    ASSERT_EQ(QDir(replica + laptopBatches).entryList(QDir::Files).size(), 2);

    // The file-sync program keeps the desk's account file, with the desk's own folder, and the
    // laptop's epoch file. The account file lands while the laptop syncs.
    const QString account = "/Zenspan/account.json";
    const QString epoch = "/Zenspan/Zenspan/epoch.json";
    QFile::remove(chosen + epoch);
    ASSERT_TRUE(QFile::copy(replica + epoch, chosen + epoch));
    QStringList said;
    bool landed = false;
    QObject::connect(laptop.sync.get(), &SyncService::statusChanged, other.page, [&] {
        said.append(other.child<QLabel>("syncStatusText")->text());
        if (landed || laptop.sync->status().kind != Kind::syncing)
            return;
        landed = true;
        QFile::remove(replica + account);
        ASSERT_TRUE(QFile::copy(chosen + account, replica + account));
        QDir().mkpath(replica + "/Zenspan/Zenspan/devices/" + sync->deviceID());
    });
    QCoro::waitFor(laptop.sync->syncNow(false));
    ASSERT_TRUE(landed);
    EXPECT_EQ(laptop.sync->status().kind, Kind::notJoined);
    for (const QString& line : said)
        EXPECT_FALSE(line.contains("changed by something other than your computers")) << line.toStdString();
    EXPECT_TRUE(other.child<QLabel>("syncCodeText")->isHidden());
    EXPECT_TRUE(other.child<QPushButton>("syncShowCodeButton")->isHidden());
    EXPECT_TRUE(other.child<QLabel>("syncStatusText")->text().contains("type the code shown on that computer"));
    QCoro::waitFor(sync->syncNow(false));
    EXPECT_EQ(sync->status().kind, Kind::idle); // the desk writes its epoch back

    QFile::remove(replica + epoch);
    ASSERT_TRUE(QFile::copy(chosen + epoch, replica + epoch));
    EXPECT_EQ(QCoro::waitFor(laptop.sync->join(deskCode)), SyncAccount::Joined::joined);
    EXPECT_TRUE(laptop.settledAt(Kind::idle));
    EXPECT_EQ(QCoro::waitFor(laptop.sync->syncCode()), deskCode);
    EXPECT_EQ(QCoro::waitFor(sync->syncCode()), deskCode);

    // What the laptop sent under the desk's key reaches the desk, and nothing is ignored.
    QDir().mkpath(chosen + laptopBatches);
    for (const QString& name : QDir(replica + laptopBatches).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(replica + laptopBatches + "/" + name, chosen + laptopBatches + "/" + name));
    QCoro::waitFor(sync->syncNow(false));
    EXPECT_EQ(sync->status().kind, Kind::idle);
    EXPECT_EQ(sync->ignoredFiles(), 0);
    const auto onDesk = store->mainContext()->fetchWorkspaces();
    ASSERT_EQ(onDesk->size(), 1);
    EXPECT_EQ(onDesk->first()->name(), "Laptop work, renamed");
}

// A one-computer user whose account file is replaced by another account's (no other computer
// ever wrote into the folder): the page keeps the user's own code and tells both ways out;
// moving the file out brings this computer's account back.
TEST_F(SyncSettingsViewTest, AReplacedAccountFileOnTheOnlyComputerKeepsItsCodeAndTellsTheWayOut) {
    view.reset();
    chosen = dir.filePath("replicated");
    Settings page(*sync, clock);
    const QString code = switchOnLookingAt(page, *sync, chosen);
    ASSERT_FALSE(code.isEmpty());
    const QString path = chosen + "/Zenspan/account.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"account\":\"" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8() +
               "\",\"keyCheck\":\"" + QByteArray(64, 'c') + "\"}");
    file.close();

    QCoro::waitFor(sync->syncNow(false));
    const QString line = page.child<QLabel>("syncStatusText")->text();
    EXPECT_TRUE(line.contains("move the file Zenspan/account.json out of the sync folder")) << line.toStdString();
    EXPECT_FALSE(line.contains("type the code shown on your other computer")) << line.toStdString();
    auto* showCode = page.child<QPushButton>("syncShowCodeButton");
    ASSERT_FALSE(showCode->isHidden());
    showCode->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return codeIn(page.child<QLabel>("syncCodeText")->text()) == code; }, 5000));

    ASSERT_TRUE(QFile::remove(path));
    QCoro::waitFor(sync->syncNow(false));
    EXPECT_EQ(sync->status().kind, Kind::idle);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

namespace {

// No keyring runs: keys are kept in the data folder.
struct NoKeyring : SecretStore {
    Lookup lookup(const QString&) override { return {Outcome::unavailable, {}}; }
    bool store(const QString&, const QString&, const QByteArray&) override { return false; }
};

} // namespace

// A computer whose data folder was moved away, and its key with it (no keyring): the page says
// how to get the key back and offers no code it cannot show; the code typed under Add this
// computer brings it back. The line that says it was added goes once sync goes on.
TEST_F(SyncSettingsViewTest, AKeyGoneWithItsDataFolderIsTypedBackAndTheAddedLineGoes) {
    view.reset();
    sync->setKeyring(std::make_shared<NoKeyring>());
    Settings page(*sync, clock);
    const QString code = switchOnLookingAt(page, *sync, dir.filePath("replicated"));
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(QFile::remove(dir.filePath(SyncKeyStore::fileName)));

    QCoro::waitFor(sync->syncNow(false));
    const QString line = page.child<QLabel>("syncStatusText")->text();
    EXPECT_TRUE(line.contains("type the code shown on another of your computers (Show sync code on its Sync page) "
                              "under Add this computer"))
        << line.toStdString();
    EXPECT_TRUE(page.child<QPushButton>("syncShowCodeButton")->isHidden());

    auto* result = page.child<QLabel>("syncJoinResult");
    page.child<QLineEdit>("syncCodeField")->setText(code);
    page.child<QPushButton>("syncJoinButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->text() == "This computer is added."; }, 5000));
    EXPECT_EQ(sync->status().kind, Kind::idle);
    EXPECT_FALSE(page.child<QPushButton>("syncShowCodeButton")->isHidden());
    QCoro::waitFor(sync->syncNow(false));
    EXPECT_TRUE(result->text().isEmpty());
}
