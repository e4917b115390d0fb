/*
 * Checks how settings travel between memory and a JSON file in a temporary folder, and what
 * happens when that file is absent, holds wrong types, does not parse or cannot be written. The
 * fixture stores a file first; start() then builds a UserDefaults on it and an AppState on top, so
 * values stored later are seen after another start(). Many checks read the file again by
 * themselves, so they see what was really written and not what the objects remember. The
 * UserDefaults tests at the end make their own folder and do without the fixture.
 */
#include "model/AppState.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {

class AppStateTest : public ::testing::Test {
protected:
    // Writes the defaults file as another run of the app left it.
    void storeDefaults(const char* json) {
        // WriteOnly alone truncates, so a second call replaces the whole file. The file is closed
        // as f leaves the scope, before start() reads it.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QString path() const { return dir.filePath("Zenspan/defaults.json"); }
    // What is on disk now.
    QJsonObject onDisk() const {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Text that does not parse gives a null document, whose object() is empty. An unreadable
        // file, a broken one and an empty object therefore look alike here.
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Stands for a new run of the app on the same file. It replaces the objects of an earlier
    // call, so a reference returned by that call must not be used afterwards.
    AppState& start() {
        defaults = std::make_unique<UserDefaults>(path());
        // The lambda reads the fixture's flag at the time of the call, so a test can change the
        // answer after the state is built.
        state = std::make_unique<AppState>([this] { return trusted; }, *defaults);
        return *state;
    }
    void SetUp() override { QDir().mkpath(dir.filePath("Zenspan")); }

    // Members are destroyed in reverse order: the state before the defaults it was built on, and
    // the folder, with its files, last.
    QTemporaryDir dir;
    bool trusted = false;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> state;
};

// What captureHotkey() is expected to give when the stored entry is missing or unusable.
const Hotkey kControlOptionC{8, "C", Hotkey::Modifiers(3)};

} // namespace

TEST_F(AppStateTest, EmptyDefaultsGiveTheStartValues)
{
    // Set before start() because this test calls no refresh: the state has to know the answer
    // without one.
    trusted = true;
    AppState& s = start();
    EXPECT_TRUE(s.isAccessibilityTrusted());
    EXPECT_TRUE(s.needsOnboarding());
    EXPECT_EQ(s.activeWorkspaceID(), std::nullopt);
    EXPECT_EQ(s.captureHotkey(), kControlOptionC);
    EXPECT_TRUE(s.keepDisplaysAwake());
    EXPECT_FALSE(s.windowThumbnails());
    EXPECT_TRUE(s.autoSwitchEnabled());
    EXPECT_TRUE(s.askBeforeSwitching());
    EXPECT_EQ(s.autoSaveCheckInterval(), 30);
    EXPECT_TRUE(s.connectedDisplays().isEmpty());
    EXPECT_FALSE(s.isCaptureRequested());
}

TEST_F(AppStateTest, StoredSettingsLoadAndValuesOfTheWrongTypeReadAsAbsent)
{
    const QUuid id = QUuid::createUuid();
    // The hot key is JSON text inside a JSON string, hence the escaped quotes. %1 takes the id in
    // the form the app itself writes: upper case, without braces.
    const QByteArray json = QStringLiteral(R"({"hasCompletedOnboarding": true,
        "activeWorkspaceID": "%1", "captureHotkey": "{\"keyCode\":122,\"keyLabel\":\"F1\",\"modifiers\":8}",
        "keepDisplaysAwake": false, "windowThumbnails": true, "autoSwitchEnabled": false,
        "askBeforeSwitching": false, "autoSaveCheckInterval": 45})")
                                .arg(id.toString(QUuid::WithoutBraces).toUpper())
                                .toUtf8();
    storeDefaults(json.constData());
    AppState& s = start();
    EXPECT_FALSE(s.needsOnboarding());
    EXPECT_EQ(s.activeWorkspaceID(), id);
    EXPECT_EQ(s.captureHotkey(), (Hotkey{122, "F1", Hotkey::Modifiers(8)}));
    EXPECT_FALSE(s.keepDisplaysAwake());
    EXPECT_TRUE(s.windowThumbnails());
    EXPECT_FALSE(s.autoSwitchEnabled());
    EXPECT_FALSE(s.askBeforeSwitching());
    EXPECT_EQ(s.autoSaveCheckInterval(), 45);

    // A lenient conversion would show here, since the expected values are the opposite of what it
    // would give: 1 is not read as true, 0 and null are not read as false, and 45.5 gives 30, not
    // 45. The hot key lacks its label and modifiers, so it is dropped as a whole.
    storeDefaults(R"({"hasCompletedOnboarding": "yes", "activeWorkspaceID": "not-a-uuid",
        "captureHotkey": "{\"keyCode\":8}", "keepDisplaysAwake": "no", "windowThumbnails": 1,
        "autoSwitchEnabled": 0, "askBeforeSwitching": null, "autoSaveCheckInterval": 45.5})");
    // This ends the life of the state behind s; from here on use wrong.
    AppState& wrong = start();
    EXPECT_TRUE(wrong.needsOnboarding());
    EXPECT_EQ(wrong.activeWorkspaceID(), std::nullopt);
    EXPECT_EQ(wrong.captureHotkey(), kControlOptionC);
    EXPECT_TRUE(wrong.keepDisplaysAwake());
    EXPECT_FALSE(wrong.windowThumbnails());
    EXPECT_TRUE(wrong.autoSwitchEnabled());
    EXPECT_TRUE(wrong.askBeforeSwitching());
    EXPECT_EQ(wrong.autoSaveCheckInterval(), 30);
}

TEST_F(AppStateTest, CaptureHotkeyNoneAndItsStoredForms)
{
    storeDefaults(R"({"captureHotkey": "none"})");
    AppState& s = start();
    // "none" is a choice of its own: it gives no hot key, while a missing entry gives the default.
    EXPECT_EQ(s.captureHotkey(), std::nullopt);

    s.setCaptureHotkey(Hotkey{122, "F1", Hotkey::Modifiers(8)});
    // Decoded before comparing, so the order of the keys in the stored text does not matter.
    const auto stored = Hotkey::decode(onDisk().value("captureHotkey").toString().toUtf8());
    EXPECT_EQ(stored, (Hotkey{122, "F1", Hotkey::Modifiers(8)}));
    s.setCaptureHotkey(std::nullopt);
    EXPECT_EQ(onDisk().value("captureHotkey").toString(), "none");

    // A key code past 32 bits, or an unknown modifier bit, is no hot key: the default holds.
    for (const char* text : {R"({"captureHotkey": "{\"keyCode\":4294967296,\"keyLabel\":\"C\",\"modifiers\":3}"})",
                             R"({"captureHotkey": "{\"keyCode\":8,\"keyLabel\":\"C\",\"modifiers\":32}"})"}) {
        // 4294967296 is 2 to the power of 32, which would turn into 0 if it were cut to 32 bits
        // instead of refused.
        storeDefaults(text);
        EXPECT_EQ(start().captureHotkey(), kControlOptionC) << text;
    }
}

TEST_F(AppStateTest, ActiveWorkspaceIsStoredAsTextAndNoneRemovesIt)
{
    AppState& s = start();
    const QUuid id = QUuid::createUuid();
    s.setActiveWorkspaceID(id);
    EXPECT_EQ(onDisk().value("activeWorkspaceID").toString(),
              id.toString(QUuid::WithoutBraces).toUpper());
    s.setActiveWorkspaceID(std::nullopt);
    // No workspace means no entry at all, not a null or an empty text.
    EXPECT_FALSE(onDisk().contains("activeWorkspaceID"));
}

TEST_F(AppStateTest, AnEqualValueNotifiesNoOneButIsWrittenAgain)
{
    AppState& s = start();
    QSignalSpy spy(&s, &AppState::windowThumbnailsChanged);
    s.setWindowThumbnails(true);
    defaults->remove("windowThumbnails");   // so the second write is seen
    s.setWindowThumbnails(true);
    // The first call moves the value from false to true and signals; the second finds it equal and
    // does not.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(onDisk().value("windowThumbnails"), QJsonValue(true));

    QSignalSpy displays(&s, &AppState::connectedDisplaysChanged);
    const DisplayInfo main{DisplayRef{std::nullopt, "Built-in", 1440, 900}, QRectF(0, 0, 1440, 900),
                           QRectF(0, 25, 1440, 875), true};
    s.setConnectedDisplays({main});
    // A second list with equal contents counts as no change, so the comparison goes by value.
    s.setConnectedDisplays({main});
    EXPECT_EQ(displays.count(), 1);
}

TEST_F(AppStateTest, TheCheckIntervalIsHeldToTenMinutes)
{
    storeDefaults(R"({"autoSaveCheckInterval": 3})");
    AppState& s = start();
    // The limits hold on loading too: the stored 3 is raised to 10.
    EXPECT_EQ(s.autoSaveCheckInterval(), 10);

    QSignalSpy spy(&s, &AppState::autoSaveCheckIntervalChanged);
    // The rows build on each other, because a signal is expected when the held value moves;
    // another order would change the count checked at the end. The largest 64-bit number has to be
    // clamped before any narrowing: cut to 32 bits it would be -1 and end at 10 instead of 600.
    const struct {
        qint64 assigned, held;
    } cases[] = {{0, 10}, {10, 10}, {600, 600}, {601, 600}, {-5, 10},
                 {std::numeric_limits<qint64>::max(), 600}};
    // Runs directly inside the setter, so it sees the value that listeners see at the moment of
    // the signal.
    QObject::connect(&s, &AppState::autoSaveCheckIntervalChanged, &s, [&] {
        EXPECT_GE(s.autoSaveCheckInterval(), 10);   // never seen out of range
        EXPECT_LE(s.autoSaveCheckInterval(), 600);
    });
    for (const auto& c : cases) {
        s.setAutoSaveCheckInterval(c.assigned);
        EXPECT_EQ(s.autoSaveCheckInterval(), c.held) << c.assigned;
        // The file gets the clamped value, not the assigned one.
        EXPECT_EQ(onDisk().value("autoSaveCheckInterval").toInteger(), c.held) << c.assigned;
    }
    EXPECT_EQ(spy.count(), 3);   // to 600, to 10, to 600: the others held the value it had
}

TEST_F(AppStateTest, TheObsoleteKeyIsRemovedAtEveryStart)
{
    for (const char* json : {R"({"closeOtherWindows": true})", R"({"closeOtherWindows": "x"})"}) {
        storeDefaults(json);
        start();
        // Checks the copy in memory, the next line the file; the removal does not depend on the
        // type of the stored value.
        EXPECT_FALSE(defaults->contains("closeOtherWindows"));
        EXPECT_FALSE(onDisk().contains("closeOtherWindows"));
    }
}

TEST_F(AppStateTest, TrustRefreshAndOnboarding)
{
    AppState& s = start();
    QSignalSpy trust(&s, &AppState::accessibilityTrustedChanged);
    // Trust is still false here, so this refresh signals nothing. The next one finds true and
    // signals, and the third finds no change, which makes one signal.
    s.refreshAccessibilityTrust();
    trusted = true;
    s.refreshAccessibilityTrust();
    s.refreshAccessibilityTrust();
    EXPECT_TRUE(s.isAccessibilityTrusted());
    EXPECT_EQ(trust.count(), 1);

    s.completeOnboarding();
    EXPECT_FALSE(s.needsOnboarding());
    EXPECT_EQ(onDisk().value("hasCompletedOnboarding"), QJsonValue(true));
    // A second start reads the flag back from the file, so finished onboarding outlasts the run.
    EXPECT_FALSE(start().needsOnboarding());
}

TEST(UserDefaults, AMissingFileReadsAsEmptyAndIsMadeByTheFirstWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Zenspan/defaults.json");
    // The Zenspan folder does not exist yet either, so the first write has to make both the folder
    // and the file.
    UserDefaults missing(path);
    EXPECT_FALSE(missing.contains("x"));
    EXPECT_FALSE(missing.problem());
    EXPECT_TRUE(missing.set("x", 5));
    EXPECT_EQ(UserDefaults(path).integerValue("x"), 5);
    // The expected path uses the variable as the test process sees it; if it were unset, the path
    // would begin at the root.
    EXPECT_EQ(UserDefaults::standardPath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Zenspan/defaults.json");
}

TEST(UserDefaults, AFileThatDoesNotParseIsKeptAsideByteForByte)
{
    // A fixed time makes the name of the kept file predictable.
    const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 9));
    // An object that is cut off, valid JSON whose top level is not an object, and raw bytes. The
    // last needs its length, because its leading zero byte would end a C string; 12 also counts
    // the literal's closing zero.
    const QByteArray cases[] = {"{ \"hasCompletedOnboarding\": true, ", "[1, 2, 3]", QByteArray("\x00\xff\x13garbage\x80", 12)};
    for (const QByteArray& content : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Zenspan/defaults.json");
        QDir().mkpath(dir.filePath("Zenspan"));
        {
            // The inner scope closes the file, so its bytes are on disk before UserDefaults opens
            // it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        UserDefaults defaults(path, when);
        ASSERT_TRUE(defaults.problem());
        EXPECT_EQ(defaults.problem()->kind, UserDefaults::Problem::Kind::damaged);
        const QString kept = path + ".damaged-20260506-070809";
        EXPECT_EQ(defaults.problem()->path, kept);
        QFile aside(kept);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), content);
        // The settings start from the defaults, and later writes go to a new file.
        EXPECT_FALSE(defaults.contains("hasCompletedOnboarding"));
        AppState state({}, defaults);
        EXPECT_TRUE(state.needsOnboarding());
        EXPECT_TRUE(defaults.set("y", 1));
        EXPECT_EQ(UserDefaults(path).integerValue("y"), 1);
        aside.close();
        EXPECT_TRUE(QFile::exists(kept));
        // A second damaged file in the same second does not replace the first one kept.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("nope");
        }
        UserDefaults again(path, when);
        // The same time gives the same name, which is taken, so a number is added.
        EXPECT_EQ(again.problem()->path, path + ".damaged-20260506-070809-2");
    }
}

TEST(UserDefaults, AFolderThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    // A file where the folder should be: nothing can ever be written there.
    QFile blocker(dir.filePath("Zenspan"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults defaults(dir.filePath("Zenspan/defaults.json"));
    // The problem is known right after construction, before any write is tried.
    ASSERT_TRUE(defaults.problem());
    EXPECT_EQ(defaults.problem()->kind, UserDefaults::Problem::Kind::notWritable);
    // The path reported is that of the folder, not of the defaults file.
    EXPECT_EQ(defaults.problem()->path, dir.filePath("Zenspan"));
    EXPECT_FALSE(defaults.set("x", 1));
    EXPECT_EQ(defaults.integerValue("x"), 1); // kept in memory until quit
}
