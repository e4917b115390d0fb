/*
 * Checks the defaults a CaptureCoordinator proposes for a new workspace and the rows it gathers
 * from live windows or, in limited mode, from running applications. A test fills the fakes of
 * CaptureWorld or builds a list of unsaved workspaces, then calls a static default function or an
 * asynchronous method of the coordinator. QCoro::waitFor drives the asynchronous ones to their
 * result, so the fakes must be set up before the call. The row tests then compare positions,
 * frames, tab numbers and identities, because later steps find a window by them.
 */
#include "CaptureFakes.h"
#include "fakes/FakeHotKeys.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <qcoro/qcorotask.h>

using namespace zenspan;
using namespace zenspan::capturetest;

namespace {

// The spelling matters in the content test: applications are asked in ascending identifier order,
// so browser comes before terminal wherever their windows stand in the list.
const QString kBrowser = QStringLiteral("org.example.browser");
const QString kTerminal = QStringLiteral("org.example.terminal");
const QString kEditor = QStringLiteral("org.example.editor");

// Workspaces that are not stored: only their fields matter to the defaults.
class Workspaces {
public:
    // The returned pointer is for adjusting the workspace and stays owned by this object. Every
    // workspace is blue unless told otherwise, which counts as a used color in the color test.
    Workspace* add(WorkspaceColor color = WorkspaceColor::blue) {
        auto* w = new Workspace(QStringLiteral("W"), color, QStringLiteral("star"), 0,
                                QDateTime::currentDateTimeUtc());
        m_owned.emplace_back(w);
        m_list.append(w);
        return w;
    }
    const QList<Workspace*>& list() const { return m_list; }

private:
    // Owns the workspaces, while m_list holds the same pointers in the same order in the form the
    // coordinator takes. The pointers are valid only while this object lives.
    std::vector<std::unique_ptr<Workspace>> m_owned;
    QList<Workspace*> m_list;
};

// The label is part of the value: key code 18 with the label X is a different hot key from key
// code 18 with the label 1.
Hotkey controlOption(quint32 keyCode, const QString& label) {
    return Hotkey{keyCode, label, Hotkey::Modifiers(Hotkey::Modifiers::control | Hotkey::Modifiers::option)};
}

class CaptureDraftTest : public CaptureWorld {};

} // namespace

TEST_F(CaptureDraftTest, DefaultNameCountsWorkspacesWithoutLookingAtTheirNames) {
    Workspaces existing;
    existing.add();
    // The second workspace already has the name that will be proposed. Two workspaces give 2 + 1 =
    // 3, so a duplicate name is accepted rather than skipped.
    existing.add()->setName(QStringLiteral("Workspace 3"));
    const CaptureDraft draft = QCoro::waitFor(coordinator()->makeDraft(existing.list()));
    EXPECT_EQ(draft.name, QStringLiteral("Workspace 3"));
    EXPECT_TRUE(draft.disabledStateOptions.isEmpty());
    EXPECT_FALSE(draft.isLimited);

    EXPECT_EQ(QCoro::waitFor(coordinator()->makeDraft({})).name, QStringLiteral("Workspace 1"));
}

TEST_F(CaptureDraftTest, NextColorIsTheFirstUnusedThenWrapsByCount) {
    using C = WorkspaceColor;
    {
        Workspaces ws;
        ws.add(C::blue);
        ws.add(C::orange);
        // Blue and orange are taken, but graphite stands between them in the color order, so the
        // gap is filled before anything after orange.
        EXPECT_EQ(CaptureCoordinator::nextColor(ws.list()), C::graphite);
    }
    {
        Workspaces ws;
        for (WorkspaceColor c : C::allCases())
            ws.add(c);
        EXPECT_EQ(CaptureCoordinator::nextColor(ws.list()), C::blue);   // 11 in use: 11 mod 11
        // The twelfth workspace repeats a color. The number of workspaces drives the wrap, not the
        // number of distinct colors, which is still 11 and would give blue again.
        ws.add(C::teal);
        EXPECT_EQ(CaptureCoordinator::nextColor(ws.list()), C::graphite); // 12 mod 11
    }
    {
        // An unknown stored name counts as blue.
        Workspaces ws;
        ws.add()->setColorRaw(QStringLiteral("magenta"));
        EXPECT_EQ(CaptureCoordinator::nextColor(ws.list()), C::graphite);
    }
    EXPECT_EQ(CaptureCoordinator::nextColor({}), C::blue);
}

TEST_F(CaptureDraftTest, NextHotkeyTakesTheFirstFreeDigitSkippingReservedShortcuts) {
    const SystemShortcut reservedOne{18, SystemShortcut::control | SystemShortcut::option};
    struct Case {
        const char* name;
        // Each entry becomes the hot key of one workspace. The reserved set is separate because
        // those shortcuts belong to the system and carry no label.
        QList<std::optional<Hotkey>> used;
        QSet<SystemShortcut> reserved;
        std::optional<Hotkey> expected;
    };
    QList<std::optional<Hotkey>> allNine;
    // Key codes for the digits 1 to 9, in digit order and not ascending: 5 is 23 and 6 is 22, 7 is
    // 26, 8 is 28 and 9 is 25. Sorting them would pair digits with the wrong keys.
    const quint32 codes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int d = 1; d <= 9; ++d)
        allNine.append(controlOption(codes[d - 1], QString::number(d)));

    const Case cases[] = {
        {"none used", {}, {}, controlOption(18, "1")},
        {"1 and 2 used", {controlOption(18, "1"), controlOption(19, "2")}, {}, controlOption(20, "3")},
        {"other label on code 18 does not block 1", {controlOption(18, "X")}, {}, controlOption(18, "1")},
        {"system reserves Control-Option-1", {}, {reservedOne}, controlOption(19, "2")},
        {"reserved with Shift too does not block",
         {},
         {SystemShortcut{18, SystemShortcut::control | SystemShortcut::option | SystemShortcut::shift}},
         controlOption(18, "1")},
        {"4 and 5 used: 5 is code 23, 6 is code 22",
         {controlOption(18, "1"), controlOption(19, "2"), controlOption(20, "3"), controlOption(21, "4"),
          controlOption(23, "5")},
         {},
         controlOption(22, "6")},
        {"all nine used", allNine, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Workspaces ws;
        for (const auto& hotkey : c.used)
            ws.add()->setHotkey(hotkey);
        EXPECT_EQ(CaptureCoordinator::nextHotkey(ws.list(), c.reserved), c.expected) << c.name;
    }

    // A workspace with only some of the three fields stored holds nothing.
    Workspaces partial;
    // The modifiers are left unset, so key code 18 and label 1 alone must not block the digit 1.
    Workspace* w = partial.add();
    w->setHotkeyKeyCode(18);
    w->setHotkeyKeyLabel(QStringLiteral("1"));
    EXPECT_EQ(CaptureCoordinator::nextHotkey(partial.list(), {}), controlOption(18, "1"));

    // The draft asks the reserved shortcuts once.
    int asked = 0;
    // The callback counts through a reference, so the counter has to outlive the coordinator.
    auto c = std::make_shared<CaptureCoordinator>(windows, displays, launch, true, providers, [&] {
        ++asked;
        return QSet<SystemShortcut>{reservedOne};
    });
    // Digit 1 is reserved and digit 2 is taken, so two digits are examined with a single request
    // for the reserved set.
    EXPECT_EQ(QCoro::waitFor(c->makeDraft({})).hotkey, controlOption(19, "2"));
    EXPECT_EQ(asked, 1);
}

TEST_F(CaptureDraftTest, AHotKeyTheWindowManagerHoldsIsNeverProposed) {
    // icewm holds Control-Alt-1…4 for its desktops; the grab is tried and refused.
    FakeHotKeys desktop;
    // Brings a Hotkey into the form the fake desktop compares. The match relies on the option bit
    // of a Hotkey being the alt bit of a KeyCombination; the mask drops bits that a grab doesn't
    // use.
    const auto combination = [](const Hotkey& h) {
        return KeyCombination{h.keyCode, quint32(h.modifiers.rawValue()) & KeyCombination::modifierBits};
    };
    for (quint32 code : {18u, 19u, 20u, 21u})
        desktop.refuse.insert(KeyCombination{code, KeyCombination::control | KeyCombination::alt});
    // Holds references to the fake desktop and the conversion, so both must outlive the
    // coordinator that gets a copy below.
    const CaptureCoordinator::HotkeyAvailable available = [&](const Hotkey& h) { return desktop.canTake(combination(h)); };
    Workspaces ws;
    // Nothing is used or reserved here, so only the refused grabs move the proposal: codes 18 to
    // 21 fail for the digits 1 to 4, and 5 is code 23.
    EXPECT_EQ(CaptureCoordinator::nextHotkey(ws.list(), {}, available), controlOption(23, "5"));
    EXPECT_TRUE(desktop.held.isEmpty());   // only tried, nothing kept
    auto c = std::make_shared<CaptureCoordinator>(windows, displays, launch, true, providers,
                                                  [] { return QSet<SystemShortcut>(); }, available);
    // The same check has to reach the draft through the constructor, not just the static function.
    EXPECT_EQ(QCoro::waitFor(c->makeDraft({})).hotkey, controlOption(23, "5"));
    // All nine held elsewhere: no hot key is promised.
    for (quint32 code : {22u, 23u, 25u, 26u, 28u, 29u})
        desktop.refuse.insert(KeyCombination{code, KeyCombination::control | KeyCombination::alt});
    // The first four refusals are still in the set, so together with these no digit is left. The
    // result is empty rather than a hot key that couldn't be registered.
    EXPECT_EQ(CaptureCoordinator::nextHotkey(ws.list(), {}, available), std::nullopt);
}

TEST_F(CaptureDraftTest, WindowsSmallerThanTwentyPointsOrWithUnusableFramesAreNotRows) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each rejected window breaks one rule only, so a failure points at that rule. The size limit
    // is inclusive: 20 by 20 stays, 19.9 high or 19 wide goes.
    windows->list = {
        window(kEditor, "19.9 high", QRectF(0, 0, 400, 19.9), 1, 1),
        window(kEditor, "20 x 20", QRectF(0, 0, 20, 20), 1, 2),
        window(kEditor, "19 wide", QRectF(0, 0, 19, 400), 1, 3),
        window(kEditor, "infinite", QRectF(0, 0, inf, 400), 1, 4),
        window(kEditor, "not a number", QRectF(std::nan(""), 0, 400, 400), 1, 5),
        window(kEditor, "normal", QRectF(100, 100, 800, 600), 1, 6),
    };
    const QList<CaptureCandidate> rows = QCoro::waitFor(coordinator()->gatherCandidates(true));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("20 x 20"));
    EXPECT_EQ(rows[1].title, QStringLiteral("normal"));
    // Ids are positions in the filtered list.
    EXPECT_EQ(rows[0].id, 0);
    // The normal window is sixth in the live list but second after filtering, so its id is 1, not
    // 5.
    EXPECT_EQ(rows[1].id, 1);
    // The argument is passed on to the window list, which is read once for the whole gathering.
    EXPECT_EQ(windows->includeTabsCalls, QList<bool>{true});
}

TEST_F(CaptureDraftTest, RowsCarryDisplayUnitFrameIdentityAndPlace) {
    // Half of its 960 points lie left of the display. The display is 1920 by 1200, so x is -480 /
    // 1920 = -0.25 and the width 960 / 1920 = 0.5.
    LiveWindow halfOff = window(kEditor, "half off", QRectF(-480, 0, 960, 1200), 7, 3);
    halfOff.isMinimized = true;
    windows->list = {
        halfOff,
        window(kTerminal, "right", QRectF(1920 + 960, 600, 960, 600), 8, 0, 42),
    };
    const CaptureDraft draft = QCoro::waitFor(coordinator()->makeDraft({}));
    ASSERT_EQ(draft.candidates.size(), 2);
    EXPECT_EQ(draft.displayCount, 2);
    EXPECT_EQ(draft.windowCount(), 2);

    const CaptureCandidate& left = draft.candidates[0];
    EXPECT_EQ(left.displayName, QStringLiteral("LEFT"));
    ASSERT_TRUE(left.layout);
    // The negative x is kept, not clamped to 0, so the saved frame still describes a window partly
    // off the display.
    EXPECT_EQ(left.layout->frame, (UnitRect{-0.25, 0, 0.5, 1}));
    EXPECT_EQ(left.layout->display, leftDisplay().ref);
    EXPECT_TRUE(left.isMinimized);
    // Without an accessibility element the identity is text made of the process and window
    // numbers, here 7 and 3.
    EXPECT_EQ(left.windowIdentity, WindowIdentity::text(QStringLiteral("7#3")));
    EXPECT_EQ(left.position, WindowPosition(left.layout->frame));

    const CaptureCandidate& right = draft.candidates[1];
    EXPECT_EQ(right.displayName, QStringLiteral("RIGHT"));
    // Fractions count from the display's own origin: (2880 - 1920) / 1920 = 0.5 across and 600 /
    // 1200 = 0.5 down.
    EXPECT_EQ(right.layout->frame, (UnitRect{0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(right.position, WindowPosition(right.layout->frame));
    EXPECT_EQ(right.windowIdentity, WindowIdentity::element(AXElement(1, 42)));
    // An element never equals the text of the same window.
    EXPECT_NE(WindowIdentity::element(AXElement(1, 42)), WindowIdentity::text(QStringLiteral("8#0")));
}

TEST_F(CaptureDraftTest, NoDisplaysMeansNoRows) {
    displays->list.clear();
    windows->list = {window(kEditor, "a", QRectF(0, 0, 500, 500), 1, 1)};
    const CaptureDraft draft = QCoro::waitFor(coordinator()->makeDraft({}));
    EXPECT_TRUE(draft.candidates.isEmpty());
    // With no display there is nothing to express a frame against, so the window gives no row, and
    // a draft without rows can't be valid.
    EXPECT_FALSE(draft.isValid());
}

TEST_F(CaptureDraftTest, TabGroupsAreNumberedByFirstAppearanceAndProcess) {
    auto tab = [](LiveWindow w, int group, int index, int count, bool selected) {
        w.tab = WindowTab{group, index, count, selected};
        return w;
    };
    const QRectF frame(0, 0, 800, 600);
    // Group numbers are unique only within a process. Browser group 3 becomes 0, terminal group 3
    // becomes 1 and terminal group 0 becomes 2; the plain window between them uses up no number.
    windows->list = {
        tab(window(kBrowser, "b1", frame, 10, 1), 3, 0, 3, false),
        tab(window(kBrowser, "b2", frame, 10, 2), 3, 1, 3, true),
        tab(window(kTerminal, "t1", frame, 20, 1), 3, 0, 2, true),   // same group number, other process
        window(kEditor, "plain", frame, 30, 1),
        tab(window(kTerminal, "t2", frame, 20, 2), 0, 1, 2, false),
    };
    const QList<CaptureCandidate> rows = QCoro::waitFor(coordinator()->gatherCandidates(true));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].layout->tab, (SavedTab{0, 0, false}));
    EXPECT_EQ(rows[1].layout->tab, (SavedTab{0, 1, true}));
    EXPECT_EQ(rows[2].layout->tab, (SavedTab{1, 0, true}));
    EXPECT_FALSE(rows[3].layout->tab);
    EXPECT_EQ(rows[4].layout->tab, (SavedTab{2, 1, false}));
    // The stored index counts from 0 but the label from 1, so index 1 of 3 reads as tab 2 of 3.
    EXPECT_EQ(rows[1].tabLabel, QStringLiteral("tab 2 of 3"));
    EXPECT_FALSE(rows[3].tabLabel);
}

TEST_F(CaptureDraftTest, ContentIsAskedPerApplicationAndOnlyPositionsInsideTheGroupAreTaken) {
    const QRectF frame(0, 0, 800, 600);
    windows->list = {
        window(kEditor, "e", frame, 1, 1),
        window(kBrowser, "b1", frame, 2, 1),
        window(kTerminal, "t", frame, 3, 1),
        window(kBrowser, "b2", frame, 2, 2),
    };
    // The editor isn't handled, so its window at position 0 is never asked about and gets no
    // state.
    provider->handled = {kBrowser, kTerminal};
    const WindowState first = browserState({"https://a.example"});
    const WindowState second = browserState({"https://b.example"});
    // Positions come from another application: those outside the group are ignored.
    provider->answer = {{0, first}, {1, second}, {2, first}, {-1, first}, {1000, first}};

    // The provider answers with positions inside one application's group, and the result is keyed
    // by position in the whole list. Browser positions 0 and 1 become 1 and 3, and terminal
    // position 0 becomes 2.
    const QHash<int, WindowState> states = QCoro::waitFor(coordinator()->fetchAppStates(windows->list));
    // Applications in ascending identifier order, each with its own windows in order.
    ASSERT_EQ(provider->calls.size(), 2);
    EXPECT_EQ(provider->calls[0].first, kBrowser);
    ASSERT_EQ(provider->calls[0].second.size(), 2);
    EXPECT_EQ(provider->calls[0].second[1].title, QStringLiteral("b2"));
    EXPECT_EQ(provider->calls[1].first, kTerminal);
    EXPECT_EQ(provider->calls[1].second.size(), 1);

    QList<int> keys = states.keys();
    // A QHash has no defined order, so the keys are sorted before they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<int>{1, 2, 3}));
    EXPECT_EQ(states.constFind(1).value(), first);
    // The fake gives every application the same answer. The terminal has one window, so it takes
    // position 0 and ignores position 1, which is valid for the browser only.
    EXPECT_EQ(states.constFind(2).value(), first);
    EXPECT_EQ(states.constFind(3).value(), second);
}

TEST_F(CaptureDraftTest, OverlongTitlesAreCutAndOverlongDocumentsDropped) {
    LiveWindow w = window(kEditor, QString(5000, QLatin1Char('x')), QRectF(0, 0, 800, 600), 1, 1);
    // A document is dropped whole when too long, since a shortened address would name a different
    // document.
    w.document = QStringLiteral("file:///") + QString(20000, QLatin1Char('a'));
    // The emoji takes two UTF-16 units, so the title is one unit over the limit and a plain cut
    // would keep only the first half of the pair.
    LiveWindow surrogate = window(kEditor, QString(CaptureCoordinator::maxTitleLength - 1, QLatin1Char('y'))
                                               + QString::fromUtf8("😀"),
                                  QRectF(0, 0, 800, 600), 1, 2);
    windows->list = {w, surrogate};
    const QList<CaptureCandidate> rows = QCoro::waitFor(coordinator()->gatherCandidates(true));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title.size(), CaptureCoordinator::maxTitleLength);
    // The row and its layout must carry the same shortened title, or what is shown would differ
    // from what is saved.
    EXPECT_EQ(rows[0].layout->title, rows[0].title);
    EXPECT_FALSE(rows[0].layout->document);
    // The emoji would be cut in half: it goes as a whole.
    EXPECT_EQ(rows[1].title.size(), CaptureCoordinator::maxTitleLength - 1);
    EXPECT_FALSE(rows[1].title.back().isHighSurrogate());
}

TEST_F(CaptureDraftTest, LimitedModeHasOneRowPerRunningApplication) {
    launch->apps = {RunningApp{5, kBrowser, "Browser", false}, RunningApp{6, kTerminal, "Terminal", true}};
    windows->list = {window(kEditor, "e", QRectF(0, 0, 800, 600), 1, 1)};
    const CaptureDraft draft = QCoro::waitFor(coordinator(false)->makeDraft({}));
    EXPECT_TRUE(draft.isLimited);
    EXPECT_EQ(draft.displayCount, 0);
    EXPECT_EQ(draft.windowCount(), 0);
    // The window list isn't consulted at all, which is why the editor window set above gives no
    // row.
    EXPECT_TRUE(windows->includeTabsCalls.isEmpty());
    ASSERT_EQ(draft.candidates.size(), 2);
    // Compared as a whole below, so every field not set here, such as the layout and the title,
    // must keep its default value.
    CaptureCandidate expected;
    expected.id = 1;
    expected.bundleID = kTerminal;
    expected.appName = QStringLiteral("Terminal");
    EXPECT_EQ(draft.candidates[1], expected); // hidden applications are listed too
    // Valid without any edit: the draft comes with a default name, and rows start out included.
    EXPECT_TRUE(draft.isValid());
}

TEST_F(CaptureDraftTest, ValidityNeedsANameAndAnIncludedRow) {
    CaptureDraft draft;
    CaptureCandidate row;
    draft.candidates = {row};
    struct Case {
        QString name;
        bool included;
        bool valid;
    };
    const Case cases[] = {
        {"Work", true, true},
        {"\n Work \t", true, true},
        {"   ", true, false},
        {"\n\t\u2003", true, false},
        {"Work", false, false},
    };
    for (const Case& c : cases) {
        draft.name = c.name;
        draft.candidates[0].isIncluded = c.included;
        EXPECT_EQ(draft.isValid(), c.valid) << c.name.toStdString();
    }
    // An empty row list is a separate case from a list whose rows are all excluded; both make the
    // draft invalid.
    draft.candidates.clear();
    draft.name = "Work";
    EXPECT_FALSE(draft.isValid());
}
