/*
 * Checks the workspace model: its defaults, change notifications, the stored fields behind volumes
 * and hot keys, its children and the summaries made from them. Raw setters store what they are
 * given, while the typed getters judge it on reading, so several tests write bad raw values and
 * expect an empty or default answer. Tests that care about notifications create their spy after
 * the set-up writes, so that it records just the calls under test.
 */
#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace zenspan;

namespace {

// A fixed time lets createdAt and updatedAt be compared exactly.
const QDateTime t0 = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

std::unique_ptr<Workspace> makeWorkspace()
{
    return std::make_unique<Workspace>("Work", WorkspaceColor::green, "briefcase", 3, t0);
}

// The first argument of changed() is the property name as a C string, so the result lists the
// written properties in order, repeats included.
QStringList properties(const QSignalSpy& spy)
{
    QStringList names;
    for (const auto& args : spy)
        names.append(QString::fromLatin1(args.at(0).value<const char*>()));
    return names;
}

// The entry is returned without an owner; the callers hand it straight to addWindow().
WindowEntry* window(const QString& bundleID, std::optional<QString> uuid, const QString& displayName)
{
    WindowEntry::Fields f;
    f.bundleID = bundleID;
    f.displayUUID = uuid;
    f.displayName = displayName;
    return new WindowEntry(f);
}

} // namespace

TEST(Workspace, ANewWorkspaceTakesItsValuesAndTheDefaults)
{
    auto w = makeWorkspace();
    EXPECT_FALSE(w->id().isNull());
    EXPECT_NE(w->id(), makeWorkspace()->id());
    EXPECT_EQ(w->colorRaw(), "green");
    EXPECT_EQ(w->createdAt(), t0);
    EXPECT_EQ(w->updatedAt(), t0);
    EXPECT_TRUE(w->autoSaveEnabled());
    EXPECT_TRUE(w->addsLaunchedApps());
    EXPECT_FALSE(w->closeOtherWindows());
    EXPECT_FALSE(w->minimizeOtherWindows());
    EXPECT_FALSE(w->closeOtherAppsWindows());
    EXPECT_EQ(w->appVolumesData(), std::nullopt);
    EXPECT_EQ(w->hotkey(), std::nullopt);
    EXPECT_EQ(w->closeOtherApps(), std::nullopt);
    EXPECT_TRUE(w->savedStateOptionsRaw().isEmpty());
}

TEST(Workspace, EveryWriteNotifiesEvenWithAnEqualValue)
{
    auto w = makeWorkspace();
    QSignalSpy spy(w.get(), &PersistentModel::changed);
    w->setName("Work");
    w->setName("Work");
    w->setSortIndex(3);
    // One hot key is stored as three fields, so setting it and clearing it give three
    // notifications apiece, in the order key code, label, modifiers.
    w->setHotkey(Hotkey{8, "C", Hotkey::Modifiers(3)});
    w->setHotkey(std::nullopt);
    EXPECT_EQ(properties(spy),
              (QStringList{"name", "name", "sortIndex", "hotkeyKeyCode", "hotkeyKeyLabel",
                           "hotkeyModifiers", "hotkeyKeyCode", "hotkeyKeyLabel", "hotkeyModifiers"}));
    EXPECT_EQ(w->hotkeyKeyCode(), std::nullopt);
    EXPECT_EQ(w->hotkeyKeyLabel(), std::nullopt);
    EXPECT_EQ(w->hotkeyModifiers(), std::nullopt);
}

TEST(Workspace, VolumesKeepFullVolumeAsNoEntry)
{
    auto w = makeWorkspace();
    w->setVolume(0.5, "a");
    // A volume below zero is stored as 0.0, which is a real entry: silence is not the same as
    // having no entry.
    w->setVolume(-0.2, "b");
    EXPECT_EQ(w->appVolumes(), (QMap<QString, double>{{"a", 0.5}, {"b", 0.0}}));
    // 0.9995 is close enough to full to count as full, so the entry for "a" goes away.
    w->setVolume(0.9995, "a");
    EXPECT_EQ(w->appVolumes(), (QMap<QString, double>{{"b", 0.0}}));
    // Removing the last entry clears the stored data altogether instead of leaving an encoded
    // empty map.
    w->setVolume(1.0, "b");
    EXPECT_EQ(w->appVolumesData(), std::nullopt);
    EXPECT_TRUE(w->appVolumes().isEmpty());
}

// A volume that is not a finite number used to reach the encoder, fail it, and so wipe every
// other application's volume.
TEST(Workspace, ANonFiniteVolumeIsIgnored)
{
    auto w = makeWorkspace();
    w->setVolume(0.3, "kept");
    QSignalSpy spy(w.get(), &PersistentModel::changed);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        w->setVolume(bad, "kept");
        w->setVolume(bad, "other");
    }
    EXPECT_EQ(w->appVolumes(), (QMap<QString, double>{{"kept", 0.3}}));
    EXPECT_EQ(spy.count(), 0);
}

TEST(Workspace, UnreadableVolumeDataReadsAsEmpty)
{
    auto w = makeWorkspace();
    // One bad value voids the whole map: "loud" also costs the sound entry for "a", and 1e999 is
    // beyond the range of a double.
    for (const char* data : {"not json", "[0.5]", R"({"a":0.5,"b":"loud"})", R"({"a":1e999})"}) {
        w->setAppVolumesData(QByteArray(data));
        EXPECT_TRUE(w->appVolumes().isEmpty()) << data;
    }
    // Unlike setVolume(), writing the whole map does not skip the bad entry, so the valid volume
    // of "a" is lost with it.
    w->setAppVolumes({{"a", 0.5}, {"b", std::nan("")}});   // cannot be encoded
    EXPECT_EQ(w->appVolumesData(), std::nullopt);
}

TEST(Workspace, ContentAndKeptListsStaySortedSets)
{
    auto w = makeWorkspace();
    // Switching content off adds the application to the list, and doing so twice keeps one entry;
    // switching it on takes the entry out.
    w->setContent(false, "org.b");
    w->setContent(false, "org.b");
    EXPECT_EQ(w->contentOffBundleIDs(), QStringList{"org.b"});
    w->setContent(false, "org.a");
    EXPECT_EQ(w->contentOffBundleIDs(), (QStringList{"org.a", "org.b"}));
    w->setContent(true, "org.b");
    EXPECT_EQ(w->contentOffBundleIDs(), QStringList{"org.a"});

    w->setKeptOtherApp("z", true);
    w->setKeptOtherApp("y", true);
    w->setKeptOtherWindowsApp("q", true);
    w->setKeptOtherWindowsApp("q", false);
    EXPECT_EQ(w->keepOtherAppsBundleIDs(), (QStringList{"y", "z"}));
    EXPECT_TRUE(w->keepOtherWindowsBundleIDs().isEmpty());

    // The kept applications are stored even while the option is off, and they show up in
    // closeOtherApps() once it is switched on.
    EXPECT_EQ(w->closeOtherApps(), std::nullopt);
    w->setCloseOtherAppsWindows(true);
    EXPECT_EQ(w->closeOtherApps(), (CloseOtherApps{{"y", "z"}}));
}

TEST(Workspace, AHotKeyNeedsThreeSoundFields)
{
    auto w = makeWorkspace();
    // The command modifier is the bit with value 8.
    w->setHotkey(Hotkey{122, "F1", Hotkey::Modifiers(Hotkey::Modifiers::command)});
    EXPECT_EQ(w->hotkey(), (Hotkey{122, "F1", Hotkey::Modifiers(8)}));

    const struct {
        std::optional<qint64> code;
        std::optional<QString> label;
        std::optional<qint64> modifiers;
    } broken[] = {
        {8, std::nullopt, 3},                       // no label
        {qint64(1) << 32, "C", 3},                  // past the unsigned 32-bit range
        {-1, "C", 3},
        {std::numeric_limits<qint64>::max(), "C", 3},
        {8, "C", 16},                               // an unknown modifier bit
        {8, "C", -1},
    };
    // The three fields are written one by one, past any check in setHotkey(), so it is hotkey()
    // that must refuse a bad combination when reading.
    for (const auto& b : broken) {
        w->setHotkeyKeyCode(b.code);
        w->setHotkeyKeyLabel(b.label);
        w->setHotkeyModifiers(b.modifiers);
        EXPECT_EQ(w->hotkey(), std::nullopt);
    }
    // The largest values still accepted: 2^32 - 1 as the key code, and 15, which is 1 + 2 + 4 + 8,
    // for all four modifier bits.
    w->setHotkeyKeyCode(qint64(4294967295));
    w->setHotkeyKeyLabel("X");
    w->setHotkeyModifiers(15);
    EXPECT_EQ(w->hotkey(), (Hotkey{4294967295u, "X", Hotkey::Modifiers(15)}));
}

TEST(Workspace, RenameTrimsAndRefusesBlankNames)
{
    auto w = makeWorkspace();
    // The no-break space counts as blank too, so nothing remains after trimming and the old name
    // stays.
    w->rename("  \n\u00A0 ");
    EXPECT_EQ(w->name(), "Work");
    w->rename("  Deep work\n");
    EXPECT_EQ(w->name(), "Deep work");
    // Renaming leaves updatedAt alone; a caller that wants a new time must set it.
    EXPECT_EQ(w->updatedAt(), t0);
}

TEST(Workspace, ColorAndDisabledOptionsSkipUnknownTexts)
{
    auto w = makeWorkspace();
    // Raw texts are lower case, so "Blue" is unknown. The workspace began as green, which shows
    // that blue is the fallback and not the earlier colour.
    w->setColorRaw("Blue");
    EXPECT_EQ(w->color(), WorkspaceColor::blue);
    w->setColorRaw("purple");
    EXPECT_EQ(w->color(), WorkspaceColor::purple);
    w->setDisabledStateOptionsRaw({"browserTabs", "nonsense", "terminalFolders"});
    EXPECT_EQ(w->disabledStateOptions(),
              (QSet<SavedStateOption>{SavedStateOption::browserTabs, SavedStateOption::terminalFolders}));
}

TEST(Workspace, ChildrenAreListedBothWays)
{
    auto a = makeWorkspace();
    auto b = makeWorkspace();
    auto* p = new LaunchProfile("x", "X", 0);
    QSignalSpy spyA(a.get(), &PersistentModel::changed);
    a->addLaunchProfile(p);
    EXPECT_EQ(p->workspace(), a.get());
    EXPECT_EQ(p->parent(), a.get());   // kept alive by the new workspace
    // Moving the profile takes it out of the first workspace's list as well, which is the second
    // "launchProfiles" notification there.
    p->setWorkspace(b.get());
    EXPECT_TRUE(a->launchProfiles().isEmpty());
    EXPECT_EQ(b->launchProfiles(), QList<LaunchProfile*>{p});
    EXPECT_EQ(properties(spyA), (QStringList{"launchProfiles", "launchProfiles"}));
    b.reset();   // takes its new children along
    EXPECT_TRUE(a->launchProfiles().isEmpty());
}

TEST(Workspace, SummariesOfItsApplicationsWindowsAndDisplays)
{
    auto w = makeWorkspace();
    EXPECT_TRUE(w->appBundleIDs().isEmpty());
    EXPECT_EQ(w->appSummary(3), "No apps");
    EXPECT_EQ(w->windowAndDisplayCounts(), std::make_pair(0, 0));

    // Equal orders keep the list's order.
    const char* names[] = {"Mail", "Code", "Notes", "Files", "Music"};
    // Sorted by order this gives Code 0, Music 1, Mail 2, Notes 2, Files 3; Mail stays ahead of
    // Notes because it was added first.
    const int orders[] = {2, 0, 2, 3, 1};
    for (int i = 0; i < 5; ++i)
        w->addLaunchProfile(new LaunchProfile(QString("app.%1").arg(i), names[i], orders[i]));
    EXPECT_EQ(w->appNames(), (QStringList{"Code", "Music", "Mail", "Notes", "Files"}));
    // With a limit of 3, the two names left out of the five appear as "+2".
    EXPECT_EQ(w->appSummary(3), "Code \u00B7 Music \u00B7 Mail +2");
    EXPECT_EQ(w->appSummary(5), "Code \u00B7 Music \u00B7 Mail \u00B7 Notes \u00B7 Files");

    // Displays are told apart by UUID: the first two windows share one, and the window without a
    // UUID counts as a second display despite the same name. "app.9" has windows but no launch
    // profile and is still listed among the applications.
    w->addWindow(window("app.0", "UUID-1", "Left"));
    w->addWindow(window("app.9", "UUID-1", "Left"));
    w->addWindow(window("app.9", std::nullopt, "Left"));
    EXPECT_EQ(w->appBundleIDs(),
              (QSet<QString>{"app.0", "app.1", "app.2", "app.3", "app.4", "app.9"}));
    EXPECT_EQ(w->windowAndDisplayCounts(), std::make_pair(3, 2));
}

TEST(Workspace, ExactlyTheLimitShowsNoRemainder)
{
    auto w = makeWorkspace();
    // Three names with a limit of three leave a remainder of zero, which must not be shown as
    // "+0".
    for (int i = 0; i < 3; ++i)
        w->addLaunchProfile(new LaunchProfile(QString::number(i), QString("A%1").arg(i), i));
    EXPECT_EQ(w->appSummary(3), "A0 \u00B7 A1 \u00B7 A2");
}
