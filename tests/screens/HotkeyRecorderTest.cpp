/*
 * Tests the widget that records a shortcut, together with the hotkey center it suspends while
 * recording. Key presses go in either directly through handleKeyDown() or as real Qt events, and
 * results are read from the emitted edits, the note line, the button text and the combinations the
 * fake desktop holds. Starting a recording releases the registered keys, and each way of ending it
 * must resume the center exactly once. The last tests cover conflicts, both those set from outside
 * and those found while recording.
 */
#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "fakes/FakeHotKeys.h"
#include "support/Localization.h"
#include "screens/HotkeyRecorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

using M = Hotkey::Modifiers;
using R = HotkeyRecorder;

// The members depend on those above them: the service uses the desktop, the center uses the
// service, and the recorder in the window uses the center. Destruction runs in reverse, so the
// window and its recorder go before the center; keep this order.
struct RecorderFixture : ::testing::Test {
    FakeHotKeys desktop;
    SystemHotkeyService service{desktop};
    HotkeyCenter center{service};
    QWidget window;
    HotkeyRecorder* recorder = nullptr;
    // An empty optional in the list means the shortcut was cleared, while an empty list means no
    // edit was reported at all.
    QList<std::optional<Hotkey>> edits;

    void SetUp() override {
        installTranslations();
        auto* layout = new QVBoxLayout(&window);
        recorder = new HotkeyRecorder(&center, nullptr, &window);
        layout->addWidget(recorder);
        QObject::connect(recorder, &HotkeyRecorder::hotkeyEdited, [this](const std::optional<Hotkey>& h) { edits.append(h); });
        // Setting the value from code does not emit hotkeyEdited: the connection already exists,
        // yet tests later expect edits to be empty or to hold only recorded keys.
        recorder->setHotkey(Hotkey{8, "C", M(3)});
        // The plan holds one entry, the same Ctrl+Alt+C as the recorder shows, so held has size 1
        // while the center is active and is empty while it is suspended.
        center.setPlan(HotkeyPlan{{{Hotkey{8, "C", M(3)}, HotkeyAction::capture()}}, {}});
        center.apply();
        // Needed for the isVisible() checks and for sending key events to a field in the window.
        window.show();
    }
    QString buttonText() const { return recorder->findChild<QPushButton*>("hotkeyRecordButton")->text(); }
};

TEST_F(RecorderFixture, KeyTable) {
    struct Case {
        const char* what;
        R::KeyPress press;
        // The outer level tells whether an edit is expected, the inner one whether it sets a key
        // or clears it. So std::nullopt means nothing is reported, and std::optional<Hotkey>()
        // means one edit that clears.
        std::optional<std::optional<Hotkey>> edit; // none: no edit, keeps recording
    };
    // A letter needs Ctrl, Alt or Super, and Shift alone is not enough, but F5 is accepted alone
    // or with Shift. Delete clears when pressed without such a modifier, while Super+Delete is
    // recorded as a shortcut. M(7) adds Shift to the Ctrl+Alt of M(3).
    const Case cases[] = {
        {"Ctrl+Alt+Shift+K", {40, "k", R::controlFlag | R::altFlag | R::shiftFlag}, std::optional<Hotkey>(Hotkey{40, "K", M(7)})},
        {"F5 alone", {96, std::nullopt, 0}, std::optional<Hotkey>(Hotkey{96, "F5", M()})},
        {"Shift+F5", {96, std::nullopt, R::shiftFlag}, std::optional<Hotkey>(Hotkey{96, "F5", M(M::shift)})},
        {"K alone", {40, "k", 0}, std::nullopt},
        {"Shift+K", {40, "k", R::shiftFlag}, std::nullopt},
        {"Ctrl+Space", {49, " ", R::controlFlag}, std::optional<Hotkey>(Hotkey{49, "Space", M(M::control)})},
        {"Super+Delete", {51, std::nullopt, R::superFlag}, std::optional<Hotkey>(Hotkey{51, QString(QChar(0x232B)), M(M::command)})},
        {"Delete", {51, std::nullopt, 0}, std::optional<Hotkey>()},
        // Lock keys and the keypad do not hold back clearing.
        {"Delete with Caps Lock", {51, std::nullopt, R::capsLockFlag}, std::optional<Hotkey>()},
        {"Forward Delete with Num Lock", {117, std::nullopt, R::numLockFlag | R::keypadFlag}, std::optional<Hotkey>()},
    };
    for (const Case& c : cases) {
        edits.clear();
        // Puts the value back, since a former case may have changed or cleared it, and the
        // rejected cases check that Ctrl+Alt+C is still there.
        recorder->setHotkey(Hotkey{8, "C", M(3)});
        recorder->startRecording();
        EXPECT_TRUE(desktop.held.isEmpty()) << c.what;
        recorder->handleKeyDown(c.press);
        if (c.edit) {
            ASSERT_EQ(edits.size(), 1) << c.what;
            EXPECT_EQ(edits[0], *c.edit) << c.what;
            EXPECT_FALSE(recorder->isRecording()) << c.what;
            EXPECT_EQ(desktop.held.size(), 1) << c.what; // resumed: the plan is registered again
        } else {
            EXPECT_TRUE(edits.isEmpty()) << c.what;
            EXPECT_TRUE(recorder->isRecording()) << c.what;
            EXPECT_EQ(recorder->note(), "Use Ctrl, Alt or Super with the key") << c.what;
            EXPECT_EQ(recorder->hotkey(), (Hotkey{8, "C", M(3)})) << c.what;
            // A rejected key leaves the recorder running, so it is stopped by hand; otherwise the
            // center would stay suspended into the next case.
            recorder->stopRecording();
        }
    }
}

TEST_F(RecorderFixture, EscapeCancelsAndEveryWayOutResumesTheCenterOnce) {
    recorder->startRecording();
    EXPECT_EQ(buttonText(), QString::fromUtf8("Press shortcut…"));
    EXPECT_EQ(recorder->note(), "Esc to cancel, Delete to clear");
    recorder->handleKeyDown({R::escapeKey, std::nullopt, 0});
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(buttonText(), "Ctrl+Alt+C");
    EXPECT_EQ(center.suspendCount(), 0);

    // Two recorders nest; hiding one while it records resumes it.
    HotkeyRecorder other(&center, nullptr);
    other.show();
    recorder->startRecording();
    other.startRecording();
    // Suspensions are counted, one for each recorder. Hiding the second takes the count from 2 to
    // 1, so the keys stay released until the first one ends and brings it to 0.
    EXPECT_EQ(center.suspendCount(), 2);
    other.hide();
    EXPECT_FALSE(other.isRecording());
    EXPECT_EQ(center.suspendCount(), 1);
    EXPECT_TRUE(desktop.held.isEmpty());
    recorder->findChild<QPushButton*>("hotkeyRecordButton")->click(); // second press ends it
    EXPECT_EQ(center.suspendCount(), 0);
    EXPECT_EQ(desktop.held.size(), 1);
}

TEST_F(RecorderFixture, RecordingSwallowsTheApplicationsKeysAndTakesTheCurrentHotKey) {
    auto* field = new QLineEdit(&window);
    window.layout()->addWidget(field);
    field->setFocus();
    recorder->startRecording();
    // The capture hot key itself is recorded, not fired; the text field sees nothing.
    QList<HotkeyAction> fired;
    center.onAction = [&](const HotkeyAction& a) { fired.append(a); };
    // The press is sent to the text field but reaches the recorder instead. K without a modifier
    // is refused, so the recording goes on and the field stays empty.
    QTest::keyClick(field, Qt::Key_K);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(edits.size(), 1);
    // The recorded key equals the present value and is reported as an edit all the same.
    EXPECT_EQ(edits[0], (Hotkey{8, "C", M(3)}));
    EXPECT_TRUE(fired.isEmpty());
    // The recording ended with the accepted key, so the same press now reaches the field again.
    QTest::keyClick(field, Qt::Key_K);
    EXPECT_EQ(field->text(), "k");
}

TEST_F(RecorderFixture, ConflictTextsAndTheHintComeFirst) {
    const Hotkey c{8, "C", M(3)};
    // A fresh id that belongs to no workspace known here, so the text falls back to "another
    // workspace" instead of a name.
    const QUuid gone = QUuid::createUuid();
    const struct {
        HotkeyConflict conflict;
        const char* text;
    } cases[] = {
        {{c, HotkeyAction::switchTo(gone), HotkeyConflict::Duplicate{HotkeyAction::capture()}}, "Already used by Capture"},
        {{c, HotkeyAction::capture(), HotkeyConflict::Duplicate{HotkeyAction::switchTo(gone)}}, "Already used by another workspace"},
        {{c, HotkeyAction::capture(), HotkeyConflict::TakenBySystemOrAnotherApp{}}, "Used by another app"},
        {{c, HotkeyAction::capture(), HotkeyConflict::ReservedByDesktop{}}, "Reserved by the desktop — choose another"},
    };
    for (const auto& k : cases) {
        recorder->setConflict(k.conflict);
        EXPECT_EQ(recorder->note(), QString::fromUtf8(k.text));
    }
    auto* warning = recorder->findChild<QWidget*>("hotkeyWarning");
    // The last conflict of the table is still set. While recording, the hint takes its place in
    // the note, but the warning mark stays visible; only setConflict(std::nullopt) removes both.
    recorder->startRecording();
    EXPECT_EQ(recorder->note(), "Esc to cancel, Delete to clear");
    EXPECT_TRUE(warning->isVisible());
    recorder->stopRecording();
    recorder->setConflict(std::nullopt);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(recorder->note().isEmpty());
}

TEST_F(RecorderFixture, AKeyThatIsTakenIsRefusedWhenRecordedAndTheLineSaysByWhom) {
    const QUuid writing = QUuid::createUuid();
    // As the recorder now stands for a workspace switch, Ctrl+Alt+C belongs to someone else,
    // namely the capture entry of the plan.
    recorder->setAction(HotkeyAction::switchTo(writing));
    const Hotkey ctrlAlt1{18, "1", M(3)};
    desktop.refuse = {SystemHotkeyService::combination(ctrlAlt1)};   // the window manager holds it
    struct Case {
        Qt::Key key;
        const char* note;
    };
    // The two refusals have different sources: C is found in the center's own plan, 1 is turned
    // down by the desktop. Either way the recording ends without an edit and the note says who has
    // the key.
    for (const Case& c : {Case{Qt::Key_C, "Already used by Capture"}, Case{Qt::Key_1, "Used by another app"}}) {
        recorder->startRecording();
        QTest::keyClick(recorder, c.key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(recorder->note(), QString::fromUtf8(c.note));
        EXPECT_TRUE(edits.isEmpty()) << c.note;
        EXPECT_EQ(buttonText(), "Ctrl+Alt+C");   // the former value stays
    }
    // The capture recorder may record its own key again; a free key is taken.
    recorder->setAction(HotkeyAction::capture());
    recorder->startRecording();
    QTest::keyClick(recorder, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    recorder->startRecording();
    QTest::keyClick(recorder, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    // The refused attempts added nothing, so the two entries are Ctrl+Alt+C, recorded again by its
    // owner, and then Ctrl+Alt+2.
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1], (Hotkey{19, "2", M(3)}));
    EXPECT_TRUE(recorder->note().isEmpty());
    EXPECT_FALSE(desktop.held.contains(SystemHotkeyService::combination(Hotkey{19, "2", M(3)})));   // tried, let go
}

} // namespace
} // namespace zenspan
