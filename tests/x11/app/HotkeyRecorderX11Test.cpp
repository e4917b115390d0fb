#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11HotKeys.h"
#include "screens/HotkeyRecorder.h"
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace zenspan;

// The recorder under the X11 platform plugin with real key presses: the keyboard grab takes
// them, the label comes from the key without modifiers (Shift+5 is "5"), and a hot key that is
// registered is recorded instead of firing. Widgets are tested offscreen by default: run with
// QT_QPA_PLATFORM=xcb to include this test.
TEST(HotkeyRecorderX11, RecordsRealKeyPressesWhileTheHotKeysRest) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb";
    X11HotKeys keys(*X11Connection::shared());
    SystemHotkeyService service(keys);
    HotkeyCenter center(service);
    center.setPlan(HotkeyPlan{{{Hotkey{23, "5", Hotkey::Modifiers(3)}, HotkeyAction::capture()}}, {}});
    center.apply();
    int fired = 0;
    center.onAction = [&](const HotkeyAction&) { ++fired; };
    QWidget w;
    auto* r = new HotkeyRecorder(&center, nullptr, &w);
    w.resize(300, 100);
    w.show();
    testkit::waitUntil([] { return false; }, 500); // mapped
    std::optional<Hotkey> got;
    QObject::connect(r, &HotkeyRecorder::hotkeyEdited, [&](auto h) { got = h; });
    r->startRecording();
    testkit::waitUntil([] { return false; }, 300);
    testkit::runTool("xdotool", {"key", "k"});
    testkit::waitUntil([] { return false; }, 300);
    EXPECT_EQ(r->note().toStdString(), "Use Ctrl, Alt or Super with the key");
    testkit::runTool("xdotool", {"key", "ctrl+alt+shift+5"});
    ASSERT_TRUE(testkit::waitUntil([&] { return got.has_value(); }, 3000));
    EXPECT_EQ(got->displayText().toStdString(), "Ctrl+Alt+Shift+5");
    EXPECT_EQ(fired, 0);
    testkit::runTool("xdotool", {"key", "ctrl+alt+5"});
    EXPECT_TRUE(testkit::waitUntil([&] { return fired == 1; }, 3000));
}
