/*
 * Checks how workspaces, a capture hotkey and the desktop's reserved shortcuts are turned into one
 * plan of bindings and conflicts. HotkeyPlan::make hands out keys to capture first and then to
 * workspaces by sortIndex; a hotkey that is reserved or already given out becomes a conflict
 * instead of a binding. The later tests cover workspace fields that do not add up to a hotkey, the
 * names of workspaces sharing one, and the tables that turn key codes into labels and keysyms and
 * back.
 */
#include "automation/HotkeyPlan.h"
#include "model/Workspace.h"
#include "platform/KeySymbols.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {

using M = Hotkey::Modifiers;
const Hotkey ctrlAltC{8, "C", M(M::control | M::option)};
const Hotkey ctrlAlt1{18, "1", M(M::control | M::option)};
const Hotkey ctrlAlt2{19, "2", M(M::control | M::option)};

// Owns the workspaces of one test. They are held by unique_ptr, so the raw pointers that add
// returns stay good when the vector grows and moves its elements.
struct Workspaces {
    std::vector<std::unique_ptr<Workspace>> owned;
    Workspace* add(const QString& name, qint64 sortIndex, std::optional<Hotkey> hotkey = std::nullopt) {
        auto w = std::make_unique<Workspace>(name, WorkspaceColor::blue, "terminal", sortIndex,
                                             QDateTime::fromSecsSinceEpoch(0));
        w->setHotkey(hotkey);
        owned.push_back(std::move(w));
        return owned.back().get();
    }
    // Gives the workspaces in the order they were added, not by sortIndex, so the code under test
    // has to do the sorting itself.
    QList<Workspace*> list() const {
        QList<Workspace*> l;
        for (const auto& w : owned)
            l.append(w.get());
        return l;
    }
};

// Builds the reserved shortcut that matches a hotkey exactly, with the modifiers translated to the
// desktop's own bits.
SystemShortcut shortcutOf(const Hotkey& h) { return {h.keyCode, HotkeyPlan::systemModifiers(h.modifiers)}; }

} // namespace

TEST(HotkeyPlan, CaptureFirstThenSidebarOrderWithDuplicatesAndReservedKeys)
{
    EXPECT_EQ(HotkeyPlan::make({}, std::nullopt, {}), HotkeyPlan{});

    Workspaces ws;
    // Given out of sidebar order: the lower sortIndex still wins.
    Workspace* lower = ws.add("Lower", 1, ctrlAlt1);
    // Added second but with sortIndex 0, so it gets ctrlAlt1 and "Lower", with sortIndex 1, ends
    // up as the duplicate.
    Workspace* higher = ws.add("Higher", 0, ctrlAlt1);
    Workspace* asCapture = ws.add("AsCapture", 2, ctrlAltC);
    Workspace* free = ws.add("Free", 3, ctrlAlt2);
    ws.add("None", 4);

    const HotkeyPlan plan = HotkeyPlan::make(ws.list(), ctrlAltC, {});
    // Five workspaces and capture make three bindings: two workspaces lose their key to an earlier
    // owner and one has no hotkey.
    EXPECT_EQ(plan.bindings.size(), 3);
    EXPECT_EQ(plan.bindings.value(ctrlAltC), HotkeyAction::capture());
    EXPECT_EQ(plan.bindings.value(ctrlAlt1), HotkeyAction::switchTo(higher->id()));
    EXPECT_EQ(plan.bindings.value(ctrlAlt2), HotkeyAction::switchTo(free->id()));
    // The conflicts follow the sidebar as well, and each names the action that holds the key.
    const QList<HotkeyConflict> expected{
        {ctrlAlt1, HotkeyAction::switchTo(lower->id()), HotkeyConflict::Duplicate{HotkeyAction::switchTo(higher->id())}},
        {ctrlAltC, HotkeyAction::switchTo(asCapture->id()), HotkeyConflict::Duplicate{HotkeyAction::capture()}},
    };
    EXPECT_EQ(plan.conflicts, expected);
}

TEST(HotkeyPlan, ReservedComesBeforeDuplicateAndNeedsTheExactModifiers)
{
    Workspaces ws;
    Workspace* a = ws.add("A", 0, ctrlAltC);
    Workspace* b = ws.add("B", 1, ctrlAlt1);
    // A reserved capture key is not bound; the workspace on it is reserved too, not a duplicate.
    const HotkeyPlan plan = HotkeyPlan::make(ws.list(), ctrlAltC, {shortcutOf(ctrlAltC)});
    EXPECT_FALSE(plan.bindings.contains(ctrlAltC));
    // Capture is judged first, so its conflict comes first. As it was never bound, the workspace
    // has nothing to be a duplicate of.
    const QList<HotkeyConflict> expected{
        {ctrlAltC, HotkeyAction::capture(), HotkeyConflict::ReservedByDesktop{}},
        {ctrlAltC, HotkeyAction::switchTo(a->id()), HotkeyConflict::ReservedByDesktop{}},
    };
    EXPECT_EQ(plan.conflicts, expected);
    EXPECT_EQ(plan.bindings.value(ctrlAlt1), HotkeyAction::switchTo(b->id()));

    // More or fewer modifiers do not reserve it.
    const SystemShortcut withShift{18, SystemShortcut::control | SystemShortcut::option | SystemShortcut::shift};
    const SystemShortcut controlOnly{18, SystemShortcut::control};
    EXPECT_FALSE(HotkeyPlan::isSystemShortcut(ctrlAlt1, {withShift, controlOnly}));
    EXPECT_TRUE(HotkeyPlan::isSystemShortcut(ctrlAlt1, {withShift, shortcutOf(ctrlAlt1)}));
    // Five modifier bits go in, while 0x1b00 has four bits set, so one of the five adds no bit of
    // its own.
    EXPECT_EQ(HotkeyPlan::systemModifiers(M(15 | 16)), 0x1b00u);
}

TEST(HotkeyPlan, IncompleteOrOutOfRangeFieldsCountAsNoHotkey)
{
    Workspaces ws;
    // Has a key code and modifiers but no label, and a hotkey needs all three.
    Workspace* noLabel = ws.add("NoLabel", 0);
    noLabel->setHotkeyKeyCode(18);
    noLabel->setHotkeyModifiers(3);
    Workspace* wide = ws.add("Wide", 1);
    // The low 32 bits are 0x12, which is 18. Cut down to 32 bits before the range check, this
    // would pass for the key of ctrlAlt1.
    wide->setHotkeyKeyCode(0x100000012LL);
    wide->setHotkeyKeyLabel(QStringLiteral("1"));
    wide->setHotkeyModifiers(3);
    Workspace* oddBits = ws.add("OddBits", 2);
    oddBits->setHotkeyKeyCode(18);
    oddBits->setHotkeyKeyLabel(QStringLiteral("1"));
    // The extra bit 32 makes the whole hotkey invalid; it is not masked away to leave a plain 3.
    oddBits->setHotkeyModifiers(3 | 32);
    EXPECT_EQ(HotkeyPlan::make(ws.list(), std::nullopt, {}), HotkeyPlan{});
}

TEST(HotkeyPlan, LabelsTakePartAndSharingNamesFollowTheSidebar)
{
    Workspaces ws;
    Workspace* me = ws.add("Me", 1, ctrlAlt1);
    ws.add("Third", 5, ctrlAlt1);
    ws.add("First", 0, ctrlAlt1);
    ws.add("Other label", 2, Hotkey{18, "!", ctrlAlt1.modifiers});
    Workspace* none = ws.add("None", 3);
    // The names come by sortIndex, "First" (0) before "Third" (5), although "Third" was added
    // earlier. The workspace asked about is left out, and so is the one whose label differs.
    EXPECT_EQ(HotkeyPlan::workspacesSharingHotkey(*me, ws.list()), (QStringList{"First", "Third"}));
    EXPECT_TRUE(HotkeyPlan::workspacesSharingHotkey(*none, ws.list()).isEmpty());

    // Different labels are different hot keys: both bound (the desktop may still refuse one).
    const HotkeyPlan plan = HotkeyPlan::make(ws.list(), std::nullopt, {});
    EXPECT_TRUE(plan.bindings.contains(Hotkey{18, "!", ctrlAlt1.modifiers}));
    EXPECT_TRUE(plan.bindings.contains(ctrlAlt1));
}

TEST(KeyLabels, TableRulesAndRoundTripThroughKeysyms)
{
    EXPECT_EQ(KeyLabels::names().size(), 26);
    EXPECT_EQ(KeyLabels::label(49, QStringLiteral(" ")), "Space");
    // A code in the table of names keeps its fixed label, whatever character the keyboard gives
    // for it.
    EXPECT_EQ(KeyLabels::label(36, QStringLiteral("x")), QString(QChar(0x21A9)));
    EXPECT_EQ(KeyLabels::label(0, QStringLiteral("a")), "A");
    // Text that is nothing but white space would give an invisible label, so the key code is shown
    // instead, as it is when there is no text.
    EXPECT_EQ(KeyLabels::label(0, QStringLiteral(" \n")), "Key 0");
    EXPECT_EQ(KeyLabels::label(0, std::nullopt), "Key 0");
    // Upper-casing can lengthen the text, so a label is not bound to be one character long.
    EXPECT_EQ(KeyLabels::label(27, QString::fromUtf8("ß")), "SS");
    EXPECT_EQ(Hotkey::functionKeyCodes().size(), 12);
    for (quint32 code : Hotkey::functionKeyCodes())
        EXPECT_TRUE(KeyLabels::names().value(code).startsWith('F')) << code;

    // Every labelled key, every letter and digit, has a keysym that reads back as the same code.
    QList<quint32> codes = KeyLabels::names().keys();
    // These codes are added by hand because the letters and digits have no entry in the table of
    // names.
    for (quint32 code : {0u, 8u, 6u, 40u, 18u, 19u, 25u, 29u, 24u, 27u})
        codes.append(code);
    for (quint32 code : codes) {
        const auto sym = KeySymbols::keysym(code);
        // Must stop the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(sym) << code;
        EXPECT_EQ(KeySymbols::keyCode(*sym), code) << code;
    }
    for (quint32 code : KeySymbols::knownKeyCodes())
        EXPECT_EQ(KeySymbols::keyCode(*KeySymbols::keysym(code)), code) << code;
    // Several keysyms may read as one key, so the round trip holds from code to keysym and back,
    // but not the other way round: 'C' and 'c' both give 8.
    EXPECT_EQ(KeySymbols::keyCode('C'), 8u);  // upper-case letters read as their key
    EXPECT_EQ(KeySymbols::keyCode('c'), 8u);
    EXPECT_EQ(KeySymbols::keyCode(0xfe20), 48u); // Shift+Tab
    EXPECT_FALSE(KeySymbols::keysym(1000));
    EXPECT_FALSE(KeySymbols::keyCode(0xffe1)); // Shift_L is no key of its own here
    EXPECT_EQ(KeySymbols::characters('k'), QStringLiteral("k"));
    // Keysyms of this form are the Unicode code point plus 0x1000000, so 0x10020ac stands for
    // 0x20ac.
    EXPECT_EQ(KeySymbols::characters(0x10020ac), QString(QChar(0x20ac)));
    EXPECT_FALSE(KeySymbols::characters(0xff0d));
}
