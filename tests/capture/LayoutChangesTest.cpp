/*
 * Checks how two lists of window layouts become lines of text that say what changed between them.
 * describe names applications opened and closed first, then tabs, documents and window counts per
 * application, and ends with at most one line about placement or order. summary shortens those
 * lines to a single text, while documentNames and orderChanged are also tested on their own. The
 * helpers build layouts that agree in frame and display unless told otherwise, so a test sees just
 * the difference it sets up.
 */
#include "capture/LayoutChanges.h"

#include "support/Localization.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// The application name is the part after the last dot, so "a.Mail" shows up as "Mail" in the
// expected lines. Frame and display have fixed defaults, which keeps lines about rearranged
// windows out of tests that do not ask for them.
WindowLayout window(const QString& bundleID, const QString& title = QString(), UnitRect frame = {0, 0, 0.5, 0.5},
                    const QString& display = QStringLiteral("Built-in")) {
    WindowLayout w;
    w.bundleID = bundleID;
    w.appName = bundleID.section('.', -1);
    w.title = title;
    w.display.name = display;
    w.display.width = 1920;
    w.display.height = 1080;
    w.frame = frame;
    return w;
}

// Title and document stay empty, so browser windows differ by their addresses alone.
WindowLayout browser(const QStringList& urls) {
    WindowLayout w = window("com.example.Browser");
    w.state = WindowState(BrowserWindowState{urls, 0, false});
    return w;
}

WindowLayout withDocument(WindowLayout w, const QString& document) {
    w.document = document;
    return w;
}

WindowLayout withState(WindowLayout w, WindowState state) {
    w.state = std::move(state);
    return w;
}

class LayoutChangesTest : public ::testing::Test {
protected:
    // The expected texts depend on plural forms such as "1 tab" and "2 tabs". If the translations
    // cannot be installed, the failed assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(installTranslations()); }
};

} // namespace

TEST_F(LayoutChangesTest, EqualListsHaveNoLines) {
    const QList<WindowLayout> list = {window("a.Mail", "Inbox"), browser({"https://a", "https://b"}),
                                      withDocument(window("a.Editor"), "file:///n.txt")};
    EXPECT_TRUE(LayoutChanges::describe(list, list).isEmpty());
    EXPECT_TRUE(LayoutChanges::describe({}, {}).isEmpty());
    // An empty list still gives a text to show, not an empty string.
    EXPECT_EQ(LayoutChanges::summary({}), "No changes");
}

// Windows are grouped by bundle identifier, so two Mail windows give one line. Opened applications
// follow the order of the new list and closed ones the order of the old list; Files is in both and
// gives no line.
TEST_F(LayoutChangesTest, ApplicationsOpenedThenClosedInListOrder) {
    // Nothing is compared for applications that are in only one list.
    EXPECT_EQ(LayoutChanges::describe({}, {window("a.Mail", "x", {0.9, 0.9, 0.1, 0.1}), window("a.Notes"),
                                           window("a.Mail", "y")}),
              (QStringList{"Mail opened", "Notes opened"}));
    EXPECT_EQ(LayoutChanges::describe({window("a.Mail"), window("a.Notes"), window("a.Files")},
                                      {window("a.Terminal"), window("a.Files")}),
              (QStringList{"Terminal opened", "Mail closed", "Notes closed"}));
    // The name comes from the application's first window in the list.
    WindowLayout renamed = window("a.Mail");
    // The identifier stays "a.Mail", so both windows belong to one application under two names,
    // and the first one's name is used.
    renamed.appName = "Post";
    EXPECT_EQ(LayoutChanges::describe({}, {renamed, window("a.Mail")}), QStringList{"Post opened"});
}

// The addresses of all windows of an application are pooled into one set before and one after, and
// the counts are the differences between the two sets.
TEST_F(LayoutChangesTest, TabLinesCountDistinctAddresses) {
    struct Case {
        QList<WindowLayout> before, after;
        QStringList expected;
    };
    // In the third case the set goes from a, b, c to d, a. One address is new and two are gone,
    // and one window has become two, which adds the count line.
    const Case cases[] = {
        {{browser({"a", "b"})}, {browser({"a", "b", "c"})}, {"Browser: 1 tab added"}},
        // Same (empty) document names and one more window: the count line follows.
        {{browser({"a"})}, {browser({"a", "b"}), browser({"c"})}, {"Browser: 2 tabs added", "Browser: 1 window opened"}},
        {{browser({"a", "b", "c"})}, {browser({"d"}), browser({"a"})},
         {"Browser: 1 tab added", "Browser: 2 tabs closed", "Browser: 1 window opened"}},
        // A repeated address counts once; the same set in fewer windows is no tab change.
        {{browser({"a", "a"})}, {browser({"a"})}, {}},
        {{browser({"a"}), browser({"b"})}, {browser({"a", "b"}), browser({"a", "b"})}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutChanges::describe(c.before, c.after), c.expected) << c.expected.join(" / ").toStdString();
}

// Changed document names stand in for the window count. The count line appears when the names are
// the same before and after, even if there are none.
TEST_F(LayoutChangesTest, DocumentLinesAndWindowCounts) {
    const WindowLayout plain = window("a.Editor");
    const WindowLayout a = withDocument(window("a.Editor"), "file:///home/me/a.txt");
    const WindowLayout b = withDocument(window("a.Editor"), "file:///home/me/b.txt");
    const WindowLayout c = withDocument(window("a.Editor"), "file:///home/me/c.txt");
    struct Case {
        const char* name;
        QList<WindowLayout> before, after;
        QStringList expected;
    };
    // In "names sorted" one window becomes three, yet the three names are listed and "2 windows
    // opened" is left out. In "same names more windows" a.txt is in both lists, so the extra
    // window can show up just as a count.
    const Case cases[] = {
        {"second window without names", {plain}, {plain, plain}, {"Editor: 1 window opened"}},
        {"two windows closed", {plain, plain, plain}, {plain}, {"Editor: 2 windows closed"}},
        {"second window with a new document", {a}, {a, b}, {"Editor: b.txt opened"}},
        // Opened names first, each group in ascending order, and no count line.
        {"documents swapped", {a, b}, {c, plain, a}, {"Editor: c.txt opened", "Editor: b.txt closed"}},
        {"names sorted", {plain}, {c, a, b}, {"Editor: a.txt opened", "Editor: b.txt opened", "Editor: c.txt opened"}},
        {"same names more windows", {a}, {a, a}, {"Editor: 1 window opened"}},
    };
    for (const Case& t : cases)
        EXPECT_EQ(LayoutChanges::describe(t.before, t.after), t.expected) << t.name;
}

// A window can name several things: its document comes first, then the project or the terminal
// folders in their own order.
TEST_F(LayoutChangesTest, DocumentNamesOfEachKindOfContent) {
    struct Case {
        const char* name;
        WindowLayout window;
        QStringList expected;
    };
    // The path is split before its escapes are decoded, so "a%2Fb.txt" stays one name, "a/b.txt";
    // decoding first would leave "b.txt". A slash at the end is ignored, but the root folder keeps
    // "/" as its name. Text that is not a valid URL names nothing.
    const Case cases[] = {
        {"file URL, escapes decoded", withDocument(window("a.E"), "file:///Users/me/My%20Notes.txt"), {"My Notes.txt"}},
        {"escaped slash stays in the name", withDocument(window("a.E"), "file:///tmp/a%2Fb.txt"), {"a/b.txt"}},
        {"folder URL", withDocument(window("a.E"), "file:///Users/me/Project/"), {"Project"}},
        {"not a URL", withDocument(window("a.E"), "file:///a b%zz"), {}},
        {"project path", withState(window("a.E"), ProjectWindowState{"/home/me/zenspan/"}), {"zenspan"}},
        {"terminal folders", withState(window("a.E"), TerminalWindowState{{"/home/me", "/", "/tmp/x"}, std::nullopt}),
         {"me", "/", "x"}},
        {"empty path names nothing", withState(window("a.E"), ProjectWindowState{""}), {}},
        {"browser content names nothing", browser({"https://example.com/page.html"}), {}},
        {"document and project", withState(withDocument(window("a.E"), "file:///d/x.md"), ProjectWindowState{"/p"}),
         {"x.md", "p"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutChanges::documentNames(c.window), c.expected) << c.name;
}

// The same visible name can be stored as one accented letter or as a letter plus a combining
// accent. Without normalizing before the comparison, this pair would be reported as one document
// opened and one closed.
TEST_F(LayoutChangesTest, CanonicallyEquivalentNamesAreNoChange) {
    const WindowLayout composed = withDocument(window("a.E"), QString::fromUtf8("file:///r\u00e9sum\u00e9.txt"));
    // %CC%81 is the UTF-8 form of the combining acute accent, U+0301, which follows a plain e.
    const WindowLayout decomposed = withDocument(window("a.E"), "file:///re%CC%81sume%CC%81.txt");
    EXPECT_TRUE(LayoutChanges::describe({composed}, {decomposed}).isEmpty());
}

// One of the four values is enough to count as a move: the rows change x, y, width and height in
// turn. The threshold has no extra tolerance, and adding one would turn the last row around.
TEST_F(LayoutChangesTest, FramesMustMoveByMoreThanTwoHundredths) {
    // The comparison is |before - after| > 0.02 in doubles, as written.
    struct Case {
        UnitRect before, after;
        bool rearranged;
    };
    const Case cases[] = {
        {{0, 0, 0.5, 0.5}, {0.02, 0, 0.5, 0.5}, false},      // exactly 0.02: no change
        {{0, 0, 0.5, 0.5}, {0.021, 0, 0.5, 0.5}, true},
        {{0.1, 0.02, 0.5, 0.5}, {0.1, 0, 0.5, 0.5}, false},
        {{0.1, 0.1, 0.5, 0.5}, {0.1, 0.1, 0.479, 0.5}, true},
        {{0.1, 0.1, 0.5, 0.5}, {0.1, 0.1, 0.5, 0.53}, true},
        {{0.1, 0.1, 0.5, 0.5}, {0.1, 0.1, 0.5, 0.5}, false},
        // In doubles 0.52 - 0.5 is 0.020000000000000018, so this counts as a move.
        {{0.5, 0, 0.5, 0.5}, {0.52, 0, 0.5, 0.5}, true},
    };
    for (const Case& c : cases) {
        const QStringList lines =
            LayoutChanges::describe({window("a.E", "t", c.before)}, {window("a.E", "t", c.after)});
        // Application, title and display are the same on both sides, so the frame is the one thing
        // that can produce a line.
        EXPECT_EQ(lines, c.rearranged ? QStringList{"Windows rearranged"} : QStringList{})
            << c.after.x << " " << c.after.y << " " << c.after.width << " " << c.after.height;
    }
    // Another display counts whatever the frame; windows are paired per application in order,
    // and unpaired ones are ignored.
    EXPECT_EQ(LayoutChanges::describe({window("a.E", "t")}, {window("a.E", "t", {0, 0, 0.5, 0.5}, "DELL")}),
              QStringList{"Windows rearranged"});
    // Window "1" is paired with "2", which has the same frame; the different title does not
    // matter. "3" has no partner, so its distant frame gives no rearranged line and it counts as
    // one window opened. The replacement turns the expected text into "E: 1 window opened".
    EXPECT_EQ(LayoutChanges::describe({window("a.E", "1"), window("a.F")},
                                      {window("a.F"), window("a.E", "2"), window("a.E", "3", {0.7, 0.7, 0.3, 0.3})}),
              QStringList{"Editor: 1 window opened"}.replaceInStrings("Editor", "E"));
}

// Swapping two windows that do not cover each other changes nothing on the screen, so the order
// counts just for pairs on the same display that overlap by more than 0.02 in both width and
// height.
TEST_F(LayoutChangesTest, OrderChangesOnlyBetweenWindowsThatCoverEachOther) {
    const UnitRect left = {0, 0, 0.6, 1};
    const UnitRect right = {0.5, 0, 0.5, 1};   // overlaps left by 0.1
    struct Case {
        const char* name;
        UnitRect p, q;
        const char* qDisplay;
        bool changed;
    };
    // In "thin vertical overlap" the windows share the full width, but their heights meet from
    // 0.49 to 0.5, which is 0.01 and too little.
    const Case cases[] = {
        {"overlapping", left, right, "Built-in", true},
        {"touching", {0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}, "Built-in", false},
        {"overlap of exactly 0.02", {0, 0, 0.02, 1}, {0, 0, 1, 1}, "Built-in", false},
        {"overlap of 0.021", {0, 0, 0.021, 1}, {0, 0, 1, 1}, "Built-in", true},
        {"thin vertical overlap", {0, 0, 1, 0.5}, {0, 0.49, 1, 0.5}, "Built-in", false},
        {"other display", left, right, "DELL", false},
    };
    for (const Case& c : cases) {
        // Before: P in front of Q. After: Q in front of P; frames and displays as after.
        const WindowLayout pAfter = window("a.E", "P", c.p);
        const WindowLayout qAfter = window("a.F", "Q", c.q, c.qDisplay);
        // Both lists hold the same two layouts, so frames and displays cannot differ and the order
        // is the single change.
        const QList<WindowLayout> before = {pAfter, qAfter};
        const QList<WindowLayout> after = {qAfter, pAfter};
        EXPECT_EQ(LayoutChanges::orderChanged(before, after), c.changed) << c.name;
        // With nothing else changed, describe must agree with orderChanged: one line or none.
        EXPECT_EQ(LayoutChanges::describe(before, after),
                  c.changed ? QStringList{"Window order changed"} : QStringList{})
            << c.name;
        // The same order before and after is never a change.
        EXPECT_FALSE(LayoutChanges::orderChanged(after, after)) << c.name;
    }
    // Windows with the same application and title share one position: no change between them.
    const WindowLayout twin1 = window("a.E", "Same", left);
    const WindowLayout twin2 = window("a.E", "Same", right);
    // Position is looked up by application and title, so swapping the twins cannot be noticed,
    // although their frames overlap.
    EXPECT_FALSE(LayoutChanges::orderChanged({twin1, twin2}, {twin2, twin1}));
}

// New and Old are each in one list. The browser goes from a, b to b, c, which is one tab added and
// one closed. Mail moves down by 0.1 and loses 0.1 in height, both above the threshold, and the
// rearranged line then takes the place of the order line.
TEST_F(LayoutChangesTest, AllKindsOfLinesInTheirOrder) {
    const QList<WindowLayout> before = {
        window("a.Mail", "Inbox", {0, 0, 0.6, 1}),
        browser({"a", "b"}),
        window("a.Notes", "N", {0.5, 0, 0.5, 1}),
        window("a.Old"),
    };
    // Mail moved (rearranged) and is now behind Notes (order changed): only the first shows,
    // as the last line.
    const QList<WindowLayout> after = {
        window("a.New"),
        window("a.Notes", "N", {0.5, 0, 0.5, 1}),
        browser({"b", "c"}),
        window("a.Mail", "Inbox", {0, 0.1, 0.6, 0.9}),
    };
    const QStringList lines = LayoutChanges::describe(before, after);
    EXPECT_EQ(lines, (QStringList{"New opened", "Old closed", "Browser: 1 tab added", "Browser: 1 tab closed",
                                  "Windows rearranged"}));
    // Five lines: the first two are written out and the other three become "+3".
    EXPECT_EQ(LayoutChanges::summary(lines), "New opened, Old closed +3");
}

// Up to two lines are shown in full. The number after the plus counts the hidden lines, not all of
// them.
TEST_F(LayoutChangesTest, Summary) {
    EXPECT_EQ(LayoutChanges::summary({"one"}), "one");
    EXPECT_EQ(LayoutChanges::summary({"one", "two"}), "one, two");
    EXPECT_EQ(LayoutChanges::summary({"one", "two", "three"}), "one, two +1");
    EXPECT_EQ(LayoutChanges::summary({"one", "two", "three", "four"}), "one, two +2");
}

TEST_F(LayoutChangesTest, NamesFromOtherApplicationsAreInsertedVerbatim) {
    // Placeholders inside names must not be substituted a second time.
    WindowLayout w = withDocument(window("a.E"), "file:///tmp/%251%252.txt");
    // %25 decodes to a percent sign, so the document is called "%1%2.txt", and now the application
    // name holds markers too. Filling a text by chained arg() calls would take markers in the
    // first value as places for the second.
    w.appName = "App %2 %1";
    WindowLayout before = w;
    // With the document gone, before and w differ in nothing else, so the document line is the one
    // to expect.
    before.document.reset();
    EXPECT_EQ(LayoutChanges::describe({before}, {w}), QStringList{"App %2 %1: %1%2.txt opened"});
    EXPECT_EQ(LayoutChanges::describe({}, {w}), QStringList{"App %2 %1 opened"});
    // Two new windows share one document. Its name is reported once, and since the names changed
    // there is no count line.
    EXPECT_EQ(LayoutChanges::describe({before}, {w, w}), (QStringList{"App %2 %1: %1%2.txt opened"}));
    EXPECT_EQ(LayoutChanges::describe({before}, {before, before}), QStringList{"App %2 %1: 1 window opened"});
}

// The number picks the plural form and replaces %n, while %1 is left for the caller to fill in
// with arg().
TEST_F(LayoutChangesTest, InflectedCounts) {
    EXPECT_EQ(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n tab(s) added"), 1).arg("B"), "B: 1 tab added");
    EXPECT_EQ(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n tab(s) added"), 0).arg("B"), "B: 0 tabs added");
    // 21 checks that English uses the singular for 1 alone; some languages treat 21 like 1.
    EXPECT_EQ(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n window(s) closed"), 21).arg("B"),
              "B: 21 windows closed");
    EXPECT_EQ(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%n window(s)"), 1), "1 window");
}
