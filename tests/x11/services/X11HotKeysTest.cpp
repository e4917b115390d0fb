#include "XtermHarness.h"

#include "platform/HotKeys.h"
#include "common/WaitUntil.h"
#include "platform/x11/X11Connection.h"
#include "platform/KeySymbols.h"
#include "platform/x11/X11HotKeys.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {

constexpr quint32 ctrlAlt = KeyCombination::control | KeyCombination::alt;
const KeyCombination ctrlAlt1{18, ctrlAlt};
const KeyCombination ctrlAlt2{19, ctrlAlt};
const KeyCombination ctrlAlt3{20, ctrlAlt};

// Presses keys the way a user would, through the XTest extension.
void typeKeys(const QString& keys) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0) << keys.toStdString();
}

// Another X client's grab of ctrl+alt+<digit> on the root window; true when the server granted it.
bool grabFromOtherClient(X11Connection& other, xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other.xcb());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    bool ok = codes && *codes != XCB_NO_SYMBOL;
    if (ok) {
        auto cookie = xcb_grab_key_checked(other.xcb(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(other.xcb(), cookie)) {
            ok = false;
            std::free(error);
        }
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return ok;
}

struct HotKeysFixture : ::testing::Test {
    std::unique_ptr<X11HotKeys> keys;
    QList<KeyCombination> pressed;

    void SetUp() override {
        ZENSPAN_REQUIRE_X11();
        keys = std::make_unique<X11HotKeys>(*XtermHarness::connection());
        keys->onPressed = [this](const KeyCombination& k) { pressed.append(k); };
    }
    void TearDown() override { keys.reset(); }
};

// Skips the current test when another client (the window manager: icewm switches workspaces with
// Ctrl+Alt+<digit>) holds one of these keys, which the test needs free.
#define ZENSPAN_REQUIRE_FREE_KEYS(...)                                                             \
    do {                                                                                           \
        for (const KeyCombination& k : {__VA_ARGS__})                                              \
            if (!keys->canTake(k))                                                                 \
                GTEST_SKIP() << "another client (the window manager) holds a key this test needs"; \
    } while (0)

} // namespace

TEST_F(HotKeysFixture, APressedHotKeyFiresAlsoWithNumLockOn) {
    ZENSPAN_REQUIRE_FREE_KEYS(ctrlAlt1);
    ASSERT_TRUE(keys->change({}, {ctrlAlt1}).isEmpty());

    typeKeys(QStringLiteral("ctrl+alt+1"));
    ASSERT_TRUE(testkit::waitUntil([&] { return pressed.size() == 1; }, 5000));
    EXPECT_EQ(pressed[0], ctrlAlt1);

    typeKeys(QStringLiteral("Num_Lock"));
    typeKeys(QStringLiteral("ctrl+alt+1"));
    const bool fired = testkit::waitUntil([&] { return pressed.size() == 2; }, 5000);
    typeKeys(QStringLiteral("Num_Lock"));
    EXPECT_TRUE(fired);

    // Other modifiers are another combination; a released one fires no more.
    typeKeys(QStringLiteral("ctrl+alt+shift+1"));
    keys->change({ctrlAlt1}, {});
    typeKeys(QStringLiteral("ctrl+alt+1"));
    EXPECT_FALSE(testkit::waitUntil([&] { return pressed.size() > 2; }, 500));
}

TEST_F(HotKeysFixture, TryingAKeySaysWhetherItIsFreeAndLeavesItFree) {
    const KeyCombination ctrlAltJ{*KeySymbols::keyCode('j'), ctrlAlt}, ctrlAltK{*KeySymbols::keyCode('k'), ctrlAlt};
    auto other = X11Connection::open();
    ASSERT_TRUE(other);
    ASSERT_TRUE(grabFromOtherClient(*other, 'j'));
    EXPECT_FALSE(keys->canTake(ctrlAltJ));
    EXPECT_TRUE(keys->canTake(ctrlAltK));
    // Only tried: the other client can take it afterwards, and then it is no longer free.
    EXPECT_TRUE(grabFromOtherClient(*other, 'k'));
    EXPECT_FALSE(keys->canTake(ctrlAltK));
    // A key we hold counts as free for us, and stays ours.
    const KeyCombination ctrlAltL{*KeySymbols::keyCode('l'), ctrlAlt};
    EXPECT_TRUE(keys->change({}, {ctrlAltL}).isEmpty());
    EXPECT_TRUE(keys->canTake(ctrlAltL));
    EXPECT_FALSE(grabFromOtherClient(*other, 'l'));
}

TEST_F(HotKeysFixture, AKeyAnotherClientHoldsIsRefusedAndAReleasedKeyIsFreeForOthers) {
    ZENSPAN_REQUIRE_FREE_KEYS(ctrlAlt2, ctrlAlt3);
    auto other = X11Connection::open();
    ASSERT_TRUE(other);
    ASSERT_TRUE(grabFromOtherClient(*other, '2'));

    EXPECT_EQ(keys->change({}, {ctrlAlt2, ctrlAlt3}), (QSet<KeyCombination>{ctrlAlt2}));
    // Ctrl+Alt+3 is ours: the other client cannot have it until we let go.
    EXPECT_FALSE(grabFromOtherClient(*other, '3'));
    keys->change({ctrlAlt3}, {});
    EXPECT_TRUE(grabFromOtherClient(*other, '3'));
    // A key with no keysym on this keyboard is refused too.
    EXPECT_EQ(keys->change({}, {KeyCombination{1000, ctrlAlt}}).size(), 1);
}

namespace {

// The keyboard's mapping, changed as a layout switch does (xmodmap), put back when it ends.
struct KeyboardMapping {
    xcb_keycode_t code = 0;
    QString original;
    explicit KeyboardMapping(xcb_keysym_t keysym) {
        X11Connection& c = *XtermHarness::connection();
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c.xcb());
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
            code = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
        QProcess xmodmap;
        xmodmap.start(QStringLiteral("xmodmap"), {QStringLiteral("-pke")});
        xmodmap.waitForFinished(5000);
        const QString prefix = QStringLiteral("keycode %1 =").arg(code, 3);
        for (const QString& line : QString::fromUtf8(xmodmap.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(prefix))
                original = line.simplified();
    }
    ~KeyboardMapping() {
        if (!original.isEmpty())
            set(original);
    }
    static void set(const QString& expression) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmodmap"), {QStringLiteral("-e"), expression}), 0)
            << expression.toStdString();
    }
};

} // namespace

// A layout without the hot key's key: the hot key stays wanted, is reported lost meanwhile, and is
// held again, and fires, once the layout has the key again.
TEST_F(HotKeysFixture, AHotKeyLostWithTheLayoutIsTakenAgainWhenTheKeyComesBack) {
    ZENSPAN_REQUIRE_FREE_KEYS(ctrlAlt3);
    KeyboardMapping mapping('3');
    ASSERT_NE(mapping.code, 0);
    ASSERT_FALSE(mapping.original.isEmpty());
    int lostChanged = 0;
    keys->onLostChanged = [&] { ++lostChanged; };
    ASSERT_TRUE(keys->change({}, {ctrlAlt3}).isEmpty());

    KeyboardMapping::set(QStringLiteral("keycode %1 = F35").arg(mapping.code));
    ASSERT_TRUE(testkit::waitUntil([&] { return lostChanged == 1; }, 5000));
    EXPECT_EQ(keys->lost(), (QSet<KeyCombination>{ctrlAlt3}));
    // Taking it again while lost changes nothing: it is still wanted.
    EXPECT_TRUE(keys->change({}, {ctrlAlt3}).isEmpty());
    // Another change that still lacks the key changes nothing either.
    KeyboardMapping::set(QStringLiteral("keycode %1 = F34").arg(mapping.code));
    EXPECT_FALSE(testkit::waitUntil([&] { return lostChanged > 1; }, 500));

    KeyboardMapping::set(mapping.original);
    ASSERT_TRUE(testkit::waitUntil([&] { return lostChanged == 2; }, 5000));
    EXPECT_TRUE(keys->lost().isEmpty());
    typeKeys(QStringLiteral("ctrl+alt+3"));
    ASSERT_TRUE(testkit::waitUntil([&] { return pressed.size() == 1; }, 5000));
    EXPECT_EQ(pressed[0], ctrlAlt3);

    // Released while lost: not taken when the key comes back.
    KeyboardMapping::set(QStringLiteral("keycode %1 = F35").arg(mapping.code));
    ASSERT_TRUE(testkit::waitUntil([&] { return lostChanged == 3; }, 5000));
    keys->change({ctrlAlt3}, {});
    EXPECT_TRUE(keys->lost().isEmpty());
    KeyboardMapping::set(mapping.original);
    QThread::msleep(300);
    auto other = X11Connection::open();
    ASSERT_TRUE(other);
    EXPECT_TRUE(testkit::waitUntil([&] { return grabFromOtherClient(*other, '3'); }, 5000));
}
