#include "workspace/WorkspaceDisplays.h"

#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zenspan;

namespace {

DisplayRef ref(std::optional<QString> uuid, const QString& name, double w = 1920, double h = 1080) {
    return DisplayRef{std::move(uuid), name, w, h};
}

DisplayInfo connected(const DisplayRef& r, bool isMain = false, double x = 0) {
    DisplayInfo d;
    d.ref = r;
    d.frame = QRectF(x, 0, r.width, r.height);
    d.visibleFrame = d.frame.adjusted(0, 25, 0, 0);
    d.isMain = isMain;
    return d;
}

// A workspace (not stored) whose windows were saved on these displays, with these orders.
std::unique_ptr<Workspace> workspaceOn(const QList<std::pair<DisplayRef, qint64>>& windows) {
    auto w = std::make_unique<Workspace>("Work", WorkspaceColor::blue, "briefcase", 0,
                                         QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    for (const auto& [display, order] : windows) {
        WindowLayout layout;
        layout.bundleID = "org.example.App";
        layout.appName = "App";
        layout.title = QString::number(order);
        layout.display = display;
        layout.frame = {0, 0, 0.5, 0.5};
        w->addWindow(new WindowEntry(layout, order));
    }
    return w;
}

QStringList titles(const QList<WindowEntry*>& entries) {
    QStringList out;
    for (const WindowEntry* e : entries)
        out.append(e->title());
    return out;
}

QStringList names(const QList<DisplayInfo>& displays) {
    QStringList out;
    for (const DisplayInfo& d : displays)
        out.append(d.ref.name);
    return out;
}

const DisplayRef kBuiltIn = ref("UUID-BUILTIN", "Built-in", 1512, 982);
const DisplayRef kDell = ref("UUID-DELL", "DELL U2720Q", 2560, 1440);
const DisplayRef kLG = ref("UUID-LG", "LG HDR", 1920, 1080);
const DisplayRef kBenQ = ref(std::nullopt, "BenQ", 2560, 1440);

} // namespace

TEST(WorkspaceDisplays, SameDisplayRule) {
    EXPECT_TRUE(isSameDisplay(kDell, kDell));
    EXPECT_TRUE(isSameDisplay(kDell, ref("UUID-DELL", "renamed", 1, 1)));       // UUID alone
    EXPECT_TRUE(isSameDisplay(kDell, ref("UUID-NEW", "DELL U2720Q", 2560, 1440)));   // name and size
    EXPECT_TRUE(isSameDisplay(kBenQ, ref(std::nullopt, "BenQ", 2560, 1440)));
    EXPECT_FALSE(isSameDisplay(kDell, ref("UUID-NEW", "DELL U2720Q", 2560, 1441)));
    EXPECT_FALSE(isSameDisplay(kDell, ref(std::nullopt, "Other", 2560, 1440)));
    EXPECT_FALSE(isSameDisplay(ref(std::nullopt, "A"), ref(std::nullopt, "B")));
    // Canonically equivalent names are equal names.
    EXPECT_TRUE(isSameDisplay(ref(std::nullopt, QString::fromUtf8("\u00c9cran")),
                              ref(std::nullopt, QString::fromUtf8("E\u0301cran"))));
}

TEST(WorkspaceDisplays, UnmatchedDisplays) {
    const QList<DisplayInfo> before = {connected(kBuiltIn, true), connected(kDell)};
    const DisplayInfo dellNewUUID = connected(ref("UUID-OTHER", "DELL U2720Q", 2560, 1440));
    struct Case {
        const char* name;
        QList<DisplayInfo> a, b;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty reference gives all", {}, before, {"Built-in", "DELL U2720Q"}},
        {"empty list gives nothing", before, {}, {}},
        {"new display", before, {connected(kBuiltIn, true), connected(kDell), connected(kLG)}, {"LG HDR"}},
        {"came back with a new UUID", before, {connected(kBuiltIn, true), dellNewUUID}, {}},
        {"disconnected", {connected(kBuiltIn, true)}, before, {"DELL U2720Q"}},
        {"repeats are kept", {}, {connected(kLG), connected(kLG)}, {"LG HDR", "LG HDR"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(unmatchedDisplays(c.a, c.b)), c.expected) << c.name;
    // The displays come back whole, not just their identities.
    const QList<DisplayInfo> added = unmatchedDisplays(before, {connected(kLG, false, 3000)});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first(), connected(kLG, false, 3000));
}

TEST(WorkspaceDisplays, MissingDisplaysAreNamedOnce) {
    const QList<DisplayInfo> twoOthers = {connected(kBuiltIn, true), connected(kLG)};
    // All windows on one display that is not connected: that display once.
    auto w = workspaceOn({{kDell, 0}, {kDell, 1}, {kDell, 2}});
    EXPECT_EQ(missingDisplays(*w, twoOthers), QList<DisplayRef>{kDell});
    EXPECT_EQ(missingDisplayNames(*w, twoOthers), QStringList{"DELL U2720Q"});

    // Same name and size under two UUIDs: one display, the one of the first window by order.
    const DisplayRef dellAgain = ref("UUID-DELL-2", "DELL U2720Q", 2560, 1440);
    auto twice = workspaceOn({{dellAgain, 4}, {kDell, 1}, {kBuiltIn, 0}});
    EXPECT_EQ(missingDisplays(*twice, twoOthers), QList<DisplayRef>{kDell});

    // Found exactly or by match: nothing missing (a new UUID with the old name still matches).
    auto present = workspaceOn({{kBuiltIn, 0}, {ref("UUID-X", "LG HDR", 1, 1), 1}});
    EXPECT_TRUE(missingDisplayNames(*present, twoOthers).isEmpty());
    EXPECT_TRUE(missingDisplayNames(*workspaceOn({}), twoOthers).isEmpty());

    // No display connected: every saved display is missing, once each, in saved order.
    auto spread = workspaceOn({{kLG, 2}, {kDell, 0}, {kLG, 3}, {kBenQ, 1}});
    EXPECT_EQ(missingDisplays(*spread, {}), (QList<DisplayRef>{kDell, kBenQ, kLG}));
    EXPECT_EQ(missingDisplayNames(*spread, {}), (QStringList{"DELL U2720Q", "BenQ", "LG HDR"}));

    // Two different displays with one name are two missing displays but one name.
    auto sameName = workspaceOn({{ref(std::nullopt, "Studio", 100, 100), 0}, {ref(std::nullopt, "Studio", 200, 200), 1}});
    EXPECT_EQ(missingDisplays(*sameName, {connected(kBuiltIn, true)}).size(), 2);
    EXPECT_EQ(missingDisplayNames(*sameName, {connected(kBuiltIn, true)}), QStringList{"Studio"});
}

TEST(WorkspaceDisplays, KeepDisplaysAwake) {
    const QList<DisplayInfo> displays = {connected(kBuiltIn, true), connected(kDell, false, 1512)};
    auto onMain = workspaceOn({{kBuiltIn, 0}, {kBuiltIn, 1}});
    auto onDell = workspaceOn({{kBuiltIn, 0}, {kDell, 1}});
    auto onMissing = workspaceOn({{kLG, 0}});   // resolves only by fallback
    // A display of the same size but another name and UUID is a match, not a fallback.
    auto sameSize = workspaceOn({{ref("UUID-Z", "Acer", 2560, 1440), 0}});

    EXPECT_FALSE(shouldKeepDisplaysAwake(nullptr, displays, true));
    EXPECT_FALSE(shouldKeepDisplaysAwake(onMain.get(), displays, true));
    EXPECT_TRUE(shouldKeepDisplaysAwake(onDell.get(), displays, true));
    EXPECT_FALSE(shouldKeepDisplaysAwake(onDell.get(), displays, false));
    EXPECT_FALSE(shouldKeepDisplaysAwake(onMissing.get(), displays, true));
    EXPECT_TRUE(shouldKeepDisplaysAwake(sameSize.get(), displays, true));
    EXPECT_FALSE(shouldKeepDisplaysAwake(onDell.get(), {}, true));
}

TEST(WorkspaceDisplays, WindowsResolvingToADisplay) {
    const DisplayRef dellNewUUID = ref("UUID-NEW", "DELL U2720Q", 2560, 1440);
    const DisplayRef sameSizeElsewhere = ref("UUID-Q", "Other 27", 2560, 1440);
    auto w = workspaceOn({{kDell, 5}, {kBuiltIn, 0}, {sameSizeElsewhere, 3}, {kDell, 1}, {kLG, 2}});
    // The display came back under a new UUID: its windows by saved order; the window of another
    // display that merely has the same size is not among them (the display is taken as itself).
    EXPECT_EQ(titles(windowsResolvingTo(*w, connected(dellNewUUID))), (QStringList{"1", "5"}));
    // A display of that size that no saved display is stands in for the first one without it.
    EXPECT_EQ(titles(windowsResolvingTo(*w, connected(ref("UUID-R", "Rented", 2560, 1440)))), (QStringList{"1", "5"}));
    EXPECT_EQ(titles(windowsResolvingTo(*w, connected(kBuiltIn, true))), QStringList{"0"});
    EXPECT_TRUE(windowsResolvingTo(*w, connected(ref("UUID-NONE", "Tiny", 800, 600))).isEmpty());
}

// Two displays of one size, both with windows of the workspace: the one still connected does
// not stand in for the one that went, so that one is missing, and its windows are not among
// the windows of the one that stayed.
TEST(WorkspaceDisplays, ADisplayTheWorkspaceUsesAsItselfStandsInForNoOther) {
    const DisplayRef left = ref("UUID-LEFT", "LEFT", 1920, 1200);
    const DisplayRef right = ref("UUID-RIGHT", "RIGHT", 1920, 1200);
    auto w = workspaceOn({{left, 0}, {right, 1}, {right, 2}});
    EXPECT_EQ(missingDisplayNames(*w, {connected(left, true)}), QStringList{"RIGHT"});
    EXPECT_TRUE(missingDisplayNames(*w, {connected(left, true), connected(right, false, 1920)}).isEmpty());
    EXPECT_EQ(titles(windowsResolvingTo(*w, connected(right, false, 1920))), (QStringList{"1", "2"}));
    EXPECT_EQ(titles(windowsResolvingTo(*w, connected(left, true))), QStringList{"0"});

    // Among the displays connected with it: a display that stands in for a saved display long
    // gone gives that one's windows, not those of the saved display connected beside it.
    const DisplayInfo standIn = connected(ref("UUID-G", "G", 1920, 1200), false, 1920);
    auto withGone = workspaceOn({{left, 0}, {ref("UUID-X", "X", 1920, 1200), 1}});
    EXPECT_EQ(titles(windowsResolvingTo(*withGone, standIn, {connected(left, true), standIn})), QStringList{"1"});
    EXPECT_EQ(titles(windowsResolvingTo(*withGone, connected(left, true), {connected(left, true), standIn})),
              QStringList{"0"});

    // Windows saved on one of them only: the other, of the same size, stands in as before.
    auto onRightOnly = workspaceOn({{right, 0}});
    EXPECT_TRUE(missingDisplayNames(*onRightOnly, {connected(left, true)}).isEmpty());
}
