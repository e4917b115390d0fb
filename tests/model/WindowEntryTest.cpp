/*
 * Checks how a window entry takes apart a saved layout into single fields and puts it together
 * again. Layout, tab, state, frame and display are read back from those fields, so the tests set
 * one side and compare the other. Writers report through the changed signal with the name of the
 * field, and a spy on it shows how often and in which order they do so. Optional parts that are
 * missing, incomplete or unreadable have to read as none.
 */
#include "model/WindowEntry.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Fills each optional part of the layout, so a field lost on the way through an entry shows up as
// a difference.
WindowLayout sampleLayout()
{
    WindowLayout l;
    l.bundleID = "org.gnome.Nautilus";
    l.appName = "Files";
    l.title = "src";
    l.display = DisplayRef{QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555"), "DELL", 2560, 1440};
    l.frame = UnitRect{0.1, 0.2, 0.3, 0.4};
    l.document = QStringLiteral("file:///home/me/a.txt");
    l.state = WindowState(TerminalWindowState{{"/home/me/src", "/tmp"}, QStringLiteral("make")});
    l.tab = SavedTab{4, 2, true};
    return l;
}

} // namespace

TEST(WindowEntry, ANewEntryHoldsItsLayout)
{
    const WindowLayout l = sampleLayout();
    WindowEntry e(l, 5);
    EXPECT_EQ(e.order(), 5);
    EXPECT_EQ(e.layout(), l);
    EXPECT_TRUE(e.placedHere());
    EXPECT_EQ(e.syncID(), std::nullopt);
    EXPECT_EQ(e.thumbnailData(), std::nullopt);
    EXPECT_EQ(e.workspace(), nullptr);

    // The same layout with its optional parts taken out: they have to come back as none, not as
    // empty values.
    WindowLayout plain = l;
    plain.document.reset();
    plain.state.reset();
    plain.tab.reset();
    plain.display.uuid.reset();
    WindowEntry p(plain, 0);
    EXPECT_EQ(p.layout(), plain);
    EXPECT_EQ(p.stateData(), std::nullopt);
    EXPECT_EQ(p.tabGroup(), std::nullopt);
}

TEST(WindowEntry, ATabNeedsGroupAndIndex)
{
    WindowEntry e(WindowEntry::Fields{});
    e.setTabGroup(1);
    // A group without an index is not yet a tab. With the index set too, the tab is there and
    // counts as not selected until told otherwise.
    EXPECT_EQ(e.tab(), std::nullopt);
    e.setTabIndex(3);
    EXPECT_EQ(e.tab(), (SavedTab{1, 3, false}));
    e.setTabSelected(true);
    EXPECT_EQ(e.tab(), (SavedTab{1, 3, true}));
}

TEST(WindowEntry, StateWritesItsJsonAndUnreadableDataReadsAsNone)
{
    WindowEntry e(WindowEntry::Fields{});
    const WindowState terminal(TerminalWindowState{{"/srv"}, std::nullopt});
    e.setState(terminal);
    EXPECT_EQ(e.state(), terminal);
    // Clearing the state removes the stored bytes as well, not just the decoded value.
    e.setState(std::nullopt);
    EXPECT_EQ(e.stateData(), std::nullopt);
    EXPECT_EQ(e.state(), std::nullopt);

    // This is valid JSON of a known kind, but its payload has none of the members a browser state
    // needs. Reading gives none, while the bytes are kept.
    e.setStateData(QByteArray(R"({"browser":{"_0":{}}})"));
    EXPECT_EQ(e.state(), std::nullopt);
    EXPECT_EQ(e.stateData(), QByteArray(R"({"browser":{"_0":{}}})"));   // left as stored
}

TEST(WindowEntry, EnsureSyncIDGivesOneIdentityOnce)
{
    WindowEntry e(WindowEntry::Fields{});
    // Counts the notifications: the first call creates the identity and reports it, the second
    // returns the same one silently.
    QSignalSpy spy(&e, &PersistentModel::changed);
    const QUuid first = e.ensureSyncID();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(e.ensureSyncID(), first);
    EXPECT_EQ(e.syncID(), first);
    EXPECT_EQ(spy.count(), 1);
}

TEST(WindowEntry, FrameAndDisplayWritersNotifyPerFieldInOrder)
{
    WindowEntry e(WindowEntry::Fields{});
    QSignalSpy spy(&e, &PersistentModel::changed);
    e.setFrame(UnitRect{0.1, 0.2, 0.3, 0.4});
    e.setDisplay(DisplayRef{std::nullopt, "Built-in", 1440, 900});
    QStringList names;
    // The first argument of the signal is the field's name as a C string.
    for (const auto& args : spy)
        names.append(QString::fromLatin1(args.at(0).value<const char*>()));
    // Two calls give eight signals, one for each stored field, with the frame's four before the
    // display's.
    EXPECT_EQ(names, (QStringList{"unitX", "unitY", "unitWidth", "unitHeight", "displayUUID",
                                  "displayName", "displayWidth", "displayHeight"}));
    EXPECT_EQ(e.frame(), (UnitRect{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(e.display(), (DisplayRef{std::nullopt, "Built-in", 1440, 900}));
}

TEST(WindowEntry, DocumentFilterKeepsOnlyFileUrlTexts)
{
    // An accepted text comes back unchanged, with "%20" still escaped. Refused are other schemes,
    // plain paths and a file URL that has no path.
    const struct {
        std::optional<QString> in;
        std::optional<QString> out;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("file:///home/me/My%20Notes.txt"), QStringLiteral("file:///home/me/My%20Notes.txt")},
        {QStringLiteral("https://example.org/a.txt"), std::nullopt},
        {QStringLiteral("not a url"), std::nullopt},
        {QStringLiteral("file://"), std::nullopt},
        {QStringLiteral("/home/me/plain-path.txt"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowEntry::documentPath(c.in), c.out) << c.in.value_or("<none>").toStdString();
}
