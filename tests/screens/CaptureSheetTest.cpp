/*
 * Tests the sheet that turns the windows open now into a new workspace, from its texts up to the
 * saved result. The text functions and single rows are checked on hand-built candidates, the sheet
 * itself over the fake applications and windows of the shared fixture. Showing the sheet starts an
 * asynchronous capture that ends in a draft; the controls then edit that draft, and saving makes a
 * workspace of its included candidates and hands it to a callback that collects it. To look at the
 * sheet while the capture is still running, a provider sleeps on a manual clock until the test
 * advances it.
 */
#include "ScreensWorld.h"

#include "capture/CaptureError.h"
#include "screens/CaptureSheet.h"
#include "screens/CaptureSheetText.h"
#include "screens/ColorPalette.h"
#include "screens/ColorSwatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace zenspan::screenstest {
namespace {

using namespace std::chrono_literals;

// Builds a candidate as the capture would deliver it. Passing no display leaves the position unset
// too, which is how an application looks in limited mode.
CaptureCandidate candidate(int id, QString app, QString title, std::optional<QString> display = QStringLiteral("LEFT")) {
    CaptureCandidate c;
    c.id = id;
    // The identifier must be built before the next line moves the application's name away.
    c.bundleID = QStringLiteral("org.example.") + app;
    c.appName = std::move(app);
    c.title = std::move(title);
    c.displayName = std::move(display);
    // Asks the field and not the parameter, which has been moved from.
    if (c.displayName)
        c.position = WindowPosition::left(50);
    return c;
}

TEST(CaptureSheetTextTest, CountAndHotkeyLinesFollowTheDraft) {
    // Qt chooses between "1 window" and "2 windows" through a loaded translation, even for
    // English, so the counted texts need this first.
    installTranslations();
    CaptureDraft limited;
    limited.isLimited = true;
    limited.candidates = {candidate(0, "A", "", std::nullopt), candidate(1, "B", "", std::nullopt),
                          candidate(2, "C", "", std::nullopt)};
    EXPECT_EQ(CaptureSheetText::countLine(limited),
              QStringLiteral("3 apps running · Limited mode, window layout can't be saved"));
    EXPECT_EQ(CaptureSheetText::listTitle(limited), QStringLiteral("Apps to include"));
    EXPECT_EQ(CaptureSheetText::emptyListText(limited), QStringLiteral("No apps are running."));

    CaptureDraft one;
    one.candidates = {candidate(0, "Safari", "Docs")};
    one.candidates[0].layout = WindowLayout{};
    one.displayCount = 1;
    EXPECT_EQ(CaptureSheetText::countLine(one), QStringLiteral("1 window found on 1 display"));
    one.candidates.append(candidate(1, "Mail", ""));
    one.candidates[1].layout = WindowLayout{};
    // Both candidates sit on LEFT, yet the line says two displays: the number comes from this
    // field and isn't counted from the candidates.
    one.displayCount = 2;
    EXPECT_EQ(CaptureSheetText::countLine(one), QStringLiteral("2 windows found on 2 displays"));
    EXPECT_EQ(CaptureSheetText::listTitle(one), QStringLiteral("Windows to include"));

    EXPECT_EQ(CaptureSheetText::hotkeyLine(one), QStringLiteral("All default hotkeys are taken — you can assign one later"));
    // The line is made from the key's label and the modifiers, with option written as Alt.
    one.hotkey = Hotkey{18, QStringLiteral("1"), Hotkey::Modifiers(Hotkey::Modifiers::control | Hotkey::Modifiers::option)};
    EXPECT_EQ(CaptureSheetText::hotkeyLine(one), QStringLiteral("Hotkey Ctrl+Alt+1 will be assigned"));
}

// A title cut in the middle is split where the name ends, wherever the "…" fell.
TEST(CaptureSheetTextTest, ACutTitleIsSplitWhereTheNameEnds) {
    using Parts = CaptureSheetText::TitleParts;
    const QString name = QStringLiteral("Report Generator");
    const QString suffix = QStringLiteral(" — Quarterly Report");
    struct Case {
        QString cut;
        Parts expected;
    };
    // The "…" goes to the part in which the cut begins. In "Report Gene…ly Report" the cut starts
    // inside the name and ends inside the suffix, so the mark stays with the name and "ly Report"
    // is all that is left of the suffix. A text cut before the suffix begins and with nothing
    // after the mark has an empty second part.
    const QList<Case> cases = {
        {name + suffix, {name, suffix}},
        // Cut inside the suffix, inside the name, and from the name into the suffix.
        {QStringLiteral("Report Generator — Qu…Report"), {name, QStringLiteral(" — Qu…Report")}},
        {QStringLiteral("Rep…rator — Quarterly Report"), {QStringLiteral("Rep…rator"), suffix}},
        {QStringLiteral("Report Gene…ly Report"), {QStringLiteral("Report Gene…"), QStringLiteral("ly Report")}},
        {QStringLiteral("R…"), {QStringLiteral("R…"), QString()}},
        {QStringLiteral("…"), {QStringLiteral("…"), QString()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureSheetText::splitCutTitle(name, suffix, c.cut), c.expected) << c.cut.toStdString();
    // A name holding a "…" of its own: the cut's is the one that joins a head and a tail.
    EXPECT_EQ(CaptureSheetText::splitCutTitle(QStringLiteral("A…B"), QStringLiteral(" — tail"), QStringLiteral("A…B…il")),
              (Parts{QStringLiteral("A…B"), QStringLiteral("…il")}));
    // The whole title is "A…Bcd — tail". Taking the first "…" as the cut would need the title to
    // end in "B…d — tail", which it doesn't. With the second, the head "A…B" and the tail "d —
    // tail" both fit, so the cut removed the "c" and lies inside the name.
    EXPECT_EQ(CaptureSheetText::splitCutTitle(QStringLiteral("A…Bcd"), QStringLiteral(" — tail"), QStringLiteral("A…B…d — tail")),
              (Parts{QStringLiteral("A…B…d"), QStringLiteral(" — tail")}));
}

// However narrow the row, the name's weight falls on the name's letters only.
TEST(CandidateRowTest, TheBoldFallsOnTheNamesLettersAtEveryWidth) {
    // The name and the title share the words "Quarterly" and "Report", so finding the border by
    // matching words could put it in the wrong place.
    CaptureCandidate c;
    c.appName = QStringLiteral("Quarterly Financial Report Generator");
    c.title = QStringLiteral("Quarterly Report for the Board");
    const QString suffix = CaptureSheetText::titleSuffix(c);
    CandidateRow row(c);
    row.show();
    auto* title = row.findChild<QLabel*>(QStringLiteral("candidateTitle"));
    ASSERT_NE(title, nullptr);
    // The label holds rich text made of two spans, the name first and the suffix second. The
    // groups capture what each one shows.
    static const QRegularExpression spans(QStringLiteral("<span[^>]*>(.*)</span><span[^>]*>(.*)</span>"));
    int cutInTheName = 0;
    // Steps of 7 give 112 widths from 900 down to 123, enough to move the cut through the suffix
    // and into the name.
    for (int width = 900; width >= 120; width -= 7) {
        row.resize(width, row.height());
        // The title is cut again when the row is laid out, so pending events have to run before
        // the label is read.
        QCoreApplication::processEvents();
        const QRegularExpressionMatch m = spans.match(title->text());
        ASSERT_TRUE(m.hasMatch()) << title->text().toStdString();
        const QString shownName = m.captured(1), shownSuffix = m.captured(2);
        const qsizetype at = shownName.indexOf(QChar(0x2026));
        if (at < 0) {
            EXPECT_EQ(shownName, c.appName) << width;
            // Drops everything up to and including the "…" and expects the rest to end the full
            // suffix. Without a mark indexOf gives -1, so nothing is dropped and the shown suffix
            // is compared as it is. The copy is needed because remove changes the string it is
            // called on.
            EXPECT_TRUE(suffix.endsWith(QString(shownSuffix).remove(0, shownSuffix.indexOf(QChar(0x2026)) + 1)))
                << width;
            continue;
        }
        // Cut in the name: the head and what follows the "…" are the name's own letters.
        ++cutInTheName;
        EXPECT_TRUE(c.appName.startsWith(shownName.left(at))) << width << ": " << shownName.toStdString();
        EXPECT_TRUE(c.appName.endsWith(shownName.mid(at + 1))) << width << ": " << shownName.toStdString();
        // Once the cut starts in the name, the suffix can lose letters at its front only. It may
        // also be gone altogether, and an empty string passes here.
        EXPECT_TRUE(suffix.endsWith(shownSuffix)) << width << ": " << shownSuffix.toStdString();
    }
    // Without this the test would pass even if no width ever cut into the name and the checks
    // above never ran.
    EXPECT_GT(cutInTheName, 0);
}

// A title too long for its row is cut to the title's width when the row first shows, and shown
// whole once the row is wide enough.
TEST(CandidateRowTest, ATitleIsCutToItsWidthWhenTheRowFirstShows) {
    CaptureCandidate c;
    c.appName = QStringLiteral("Report Generator");
    c.title = QStringLiteral("A quarterly report for the board, with every figure of the year and its notes");
    CandidateRow row(c);
    // The narrow size is set before the row is shown, so the cut seen below is the one made at
    // first showing and not an answer to a later resize.
    row.resize(320, row.minimumHeight());
    row.show();
    QCoreApplication::processEvents();
    auto* title = row.findChild<QLabel*>(QStringLiteral("candidateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(QChar(0x2026))) << title->text().toStdString();
    // A label whose hint is wider than itself would be clipped at its edge without a mark, so the
    // shortened text has to fit as measured.
    EXPECT_LE(title->sizeHint().width(), title->width());

    row.resize(2000, row.height());
    QCoreApplication::processEvents();
    // The same row has to recover the full title, which shows that it cuts from the original text
    // and not from the one already shortened.
    EXPECT_FALSE(title->text().contains(QChar(0x2026))) << title->text().toStdString();
    // The label holds markup, so the title is looked for in its escaped form.
    EXPECT_TRUE(title->text().contains(c.title.toHtmlEscaped()));
}

TEST(CaptureSheetTextTest, DetailsLineTellsPlaceStateTabAndContent) {
    installTranslations();
    CaptureCandidate plain = candidate(0, "Safari", "Docs");
    CaptureCandidate limited = candidate(1, "Mail", "", std::nullopt);
    CaptureCandidate excluded = plain;
    excluded.isIncluded = false;
    // The label is there to be suppressed: for a candidate that isn't included, the line gives the
    // display and "not included", and leaves out both the place and the tab.
    excluded.tabLabel = QStringLiteral("tab 1 of 2");
    CaptureCandidate minimized = plain;
    minimized.isMinimized = true;
    CaptureCandidate rich = plain;
    rich.tabLabel = QStringLiteral("tab 2 of 3");
    rich.layout = WindowLayout{};
    // Two addresses in the browser state give "2 tabs" at the end of the line, after the
    // candidate's own "tab 2 of 3".
    rich.layout->state = WindowState(BrowserWindowState{{QStringLiteral("https://a"), QStringLiteral("https://b")}, 0, false});
    CaptureCandidate noPlace = plain;
    noPlace.position.reset();

    // Taken from the position itself, so a change in its wording doesn't break these cases.
    const QString place = WindowPosition::left(50).label();
    const QList<std::pair<CaptureCandidate, QString>> cases{
        {plain, QStringLiteral("LEFT · ") + place},
        {limited, QStringLiteral("window layout unavailable")},
        {excluded, QStringLiteral("LEFT · not included")},
        {minimized, QStringLiteral("LEFT · ") + place + QStringLiteral(" · minimized")},
        {rich, QStringLiteral("LEFT · ") + place + QStringLiteral(" · tab 2 of 3 · 2 tabs")},
        {noPlace, QStringLiteral("LEFT · ")},
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(CaptureSheetText::detailsLine(c), expected) << c.id;
    EXPECT_EQ(CaptureSheetText::titleSuffix(plain), QStringLiteral(" — Docs"));
    EXPECT_EQ(CaptureSheetText::titleSuffix(limited), QString());
}

// A content provider for Safari that takes five seconds (on the manual clock) to answer.
class SlowProvider final : public AppStateProvider {
public:
    explicit SlowProvider(ManualClock& clock) : clock(clock) {}
    // Held by reference: this must be the clock the test advances, and it has to outlive the
    // provider.
    ManualClock& clock;
    bool handles(const QString& bundleID) const override { return bundleID == QStringLiteral("org.example.Safari"); }
    bool everyWindowHasState() const override { return false; }
    QCoro::Task<QHash<int, WindowState>> capture(QString, QList<LiveWindow>) override {
        // No real time passes. The capture stays suspended here until the test advances the clock,
        // and then answers that it found no state for any window.
        co_await clock.sleep(5s);
        co_return {};
    }
    QCoro::Task<> reopen(WindowState, QString) override { co_return; }
};

// Adds helpers that open windows and sheets to the shared fixture, together with an optional
// second controller that is slow to capture.
class CaptureSheetTest : public ScreensWorld {
protected:
    // All the windows belong to one application. Each is shifted by a pixel, so no two have the
    // same frame.
    void openWindows(int count) {
        const qint32 safari = runApp(QStringLiteral("org.example.Safari"));
        for (int i = 0; i < count; ++i)
            addWindow(safari, QStringLiteral("Window %1").arg(i), QRectF(100 + i, 100, 800, 600));
    }

    // Returns the sheet before it is shown, so a test can still look at it before there is a
    // draft. Whatever the sheet saves ends up in the list of saved workspaces.
    std::unique_ptr<CaptureSheet> makeSheet(ScreenEnvironment env) {
        return std::make_unique<CaptureSheet>(env, [this](Workspace& w) { saved.append(&w); });
    }

    // After settling, the draft of an ordinary environment is complete, and tests may use the
    // controls straight away.
    std::unique_ptr<CaptureSheet> openSheet() {
        auto sheet = makeSheet(environment());
        sheet->show();
        settle();
        return sheet;
    }

    // Tests rely on the rows coming in the order of the draft's candidates, so that row 1 edits
    // candidate 1.
    QList<CandidateRow*> rows(CaptureSheet& sheet) { return sheet.findChildren<CandidateRow*>(); }

    // The screens' environment with a controller whose content provider takes 5 s, so that the
    // draft is still being built.
    ScreenEnvironment slowEnvironment() {
        AppDependencies::Services services = dependencies->services();
        services.stateProviders = {std::make_shared<SlowProvider>(clock)};
        // The controller is built on these dependencies, so they have to exist first and be
        // released last.
        slowDependencies = std::make_unique<AppDependencies>(services);
        slowController = std::make_unique<WorkspaceController>(*slowDependencies, *appState, clock);
        ScreenEnvironment env = environment();
        env.controller = slowController.get();
        return env;
    }

    // Pending work is finished while the objects it may use still exist. Then the controller goes
    // before the dependencies it was built on, and both go before the base fixture takes down the
    // rest.
    void TearDown() override {
        settle();
        slowController.reset();
        slowDependencies.reset();
        ScreensWorld::TearDown();
    }

    QList<Workspace*> saved;
    std::unique_ptr<AppDependencies> slowDependencies;
    std::unique_ptr<WorkspaceController> slowController;
};

TEST_F(CaptureSheetTest, OffersNothingWhileTheDraftIsBuilt) {
    openWindows(1);
    auto sheet = makeSheet(slowEnvironment());
    sheet->show();
    settle();
    // Settling isn't enough here: the capture waits on the manual clock, so the sheet stays in its
    // progress state for as long as the test needs.
    EXPECT_FALSE(sheet->draft().has_value());
    EXPECT_EQ(child(sheet.get(), "captureSaveButton"), nullptr);
    EXPECT_EQ(child(sheet.get(), "captureCancelButton"), nullptr);
    EXPECT_NE(child(sheet.get(), "captureProgress"), nullptr);
    // Escape would close an ordinary dialog. While the draft is being built, neither key may close
    // the sheet or save.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());

    clock.advance(5s);
    settle();
    ASSERT_TRUE(sheet->draft().has_value());
    EXPECT_EQ(sheet->draft()->candidates.size(), 1);
    EXPECT_NE(child(sheet.get(), "captureSaveButton"), nullptr);
}

TEST_F(CaptureSheetTest, ASheetClosedWhileTheDraftIsBuiltIsLeftAlone) {
    openWindows(1);
    auto sheet = makeSheet(slowEnvironment());
    sheet->show();
    settle();
    // One sleeper shows that the capture has really reached the provider. Without it the sheet
    // might be destroyed before there was anything to interrupt.
    ASSERT_EQ(clock.sleeperCount(), 1);
    sheet.reset();  // closed and gone while the windows are read
    // Wakes the capture after its sheet is gone. What follows the wait must not touch the sheet or
    // call its callback.
    clock.advance(5s);
    settle();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(CaptureSheetTest, ShowsTheDraftAndSavesTheIncludedWindows) {
    openWindows(2);
    Workspace* existing = addWorkspace(QStringLiteral("Home"), 0);
    auto sheet = openSheet();
    ASSERT_TRUE(sheet->draft().has_value());
    EXPECT_EQ(child<QLineEdit>(sheet.get(), "captureNameField")->text(), QStringLiteral("Workspace 2"));
    EXPECT_EQ(text(sheet.get(), "captureCountLine"), QStringLiteral("2 windows found on 1 display"));
    EXPECT_EQ(text(sheet.get(), "captureHotkeyLine"), QStringLiteral("Hotkey Ctrl+Alt+1 will be assigned"));
    // The palette proposes the first colour no workspace uses.
    EXPECT_EQ(child<ColorPalette>(sheet.get(), "colorPalette")->selection(), WorkspaceColor::graphite);
    ASSERT_EQ(rows(*sheet).size(), 2);
    // Two rows have one divider, so it stands between neighbours.
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("candidateDivider")).size(), 1);

    // Unticking the second window greys it and says so.
    CandidateRow* left = rows(*sheet)[1];
    left->checkBox()->click();
    EXPECT_FALSE(sheet->draft()->candidates[1].isIncluded);
    EXPECT_EQ(text(left, "candidateDetails"), QStringLiteral("LEFT · not included"));
    // The title label carries its state in a dynamic property, which is where the test reads it.
    EXPECT_FALSE(child(left, "candidateTitle")->property("included").toBool());

    // Edits reach the draft.
    auto* name = child<QLineEdit>(sheet.get(), "captureNameField");
    // Selects the proposed name, so that typing replaces it instead of adding to it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Writing"));
    child<ColorPalette>(sheet.get(), "colorPalette")->swatches()[3]->click();
    EXPECT_EQ(sheet->draft()->name, QStringLiteral("Writing"));
    EXPECT_EQ(sheet->draft()->color, WorkspaceColor::purple);

    // Copied before saving, to be looked for afterwards among the windows the controller keeps
    // outside the new workspace.
    const std::optional<WindowIdentity> leftOut = sheet->draft()->candidates[1].windowIdentity;
    ASSERT_TRUE(leftOut.has_value());
    child<QPushButton>(sheet.get(), "captureSaveButton")->click();
    ASSERT_EQ(saved.size(), 1);
    Workspace* created = saved.first();
    EXPECT_EQ(created->name(), QStringLiteral("Writing"));
    EXPECT_EQ(created->colorRaw(), QStringLiteral("purple"));
    // Two windows were found and one was unticked, so one is stored.
    EXPECT_EQ(created->windows().size(), 1);
    EXPECT_GT(created->sortIndex(), existing->sortIndex());
    EXPECT_FALSE(context().hasChanges());
    // The unticked window isn't just dropped: the controller records it as outside this workspace,
    // under the new workspace's id.
    EXPECT_TRUE(controller->outsideWindows().value(created->id()).contains(*leftOut));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CaptureSheetTest, TheNameFieldHasTheFocusSoTypingThenReturnSavesUnderThatName) {
    openWindows(1);
    auto sheet = openSheet();
    sheet->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto* name = child<QLineEdit>(sheet.get(), "captureNameField");
    ASSERT_EQ(QApplication::focusWidget(), name);
    // The proposed name is selected: typing replaces it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Notes"));
    // Return goes to the field that has the focus and not to the sheet, as it would for someone
    // typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first()->name(), QStringLiteral("Notes"));
}

TEST_F(CaptureSheetTest, AClickOnARowsTextTogglesIt) {
    openWindows(1);
    auto sheet = openSheet();
    ASSERT_EQ(rows(*sheet).size(), 1);
    CandidateRow* row = rows(*sheet).first();
    // The title, the details and the row's own margin: each is the check box's label.
    for (const char* part : {"candidateTitle", "candidateDetails"}) {
        QWidget* text = child(row, part);
        ASSERT_NE(text, nullptr);
        // A point 4 pixels from the left edge stays on the text even when it is short. Each part
        // is clicked twice, so the next one starts from a ticked row again.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
        EXPECT_FALSE(sheet->draft()->candidates[0].isIncluded) << part;
        EXPECT_FALSE(row->checkBox()->isChecked()) << part;
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
        EXPECT_TRUE(sheet->draft()->candidates[0].isIncluded) << part;
    }
    // Three pixels from the right edge lies beyond both labels, on the row itself.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() / 2));
    EXPECT_FALSE(sheet->draft()->candidates[0].isIncluded);
    // Another button does nothing.
    QTest::mouseClick(child(row, "candidateTitle"), Qt::RightButton);
    // The row was left unticked by the click before, so a right click that toggled it would show
    // up as included here.
    EXPECT_FALSE(sheet->draft()->candidates[0].isIncluded);
}

TEST_F(CaptureSheetTest, AnInvalidDraftCannotBeSaved) {
    openWindows(2);
    auto sheet = openSheet();
    auto* save = child<QPushButton>(sheet.get(), "captureSaveButton");
    ASSERT_TRUE(save->isEnabled());

    auto* name = child<QLineEdit>(sheet.get(), "captureNameField");
    name->clear();
    // A name made of nothing but blanks counts as empty, although the field holds text.
    QTest::keyClicks(name, QStringLiteral("  \t "));
    EXPECT_FALSE(save->isEnabled());
    // Return must not get round the disabled button.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    // The name is typed after the blanks that are still in the field, so blanks before it don't
    // make the draft invalid.
    QTest::keyClicks(name, QStringLiteral("Work"));
    EXPECT_TRUE(save->isEnabled());
    for (CandidateRow* row : rows(*sheet))
        row->checkBox()->click();
    // The name is valid now, so having no included window is enough to disable saving.
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(CaptureSheetTest, WithoutWindowsTheListSaysSoAndNothingCanBeSaved) {
    auto sheet = openSheet();
    // A draft exists here but has no candidates. That is a different state from the sheet still
    // waiting for its draft, and it gets its own text.
    ASSERT_TRUE(sheet->draft().has_value());
    EXPECT_EQ(text(sheet.get(), "candidateListEmpty"),
              QStringLiteral("No windows found. Open the apps you want in this workspace and try again."));
    EXPECT_FALSE(child<QPushButton>(sheet.get(), "captureSaveButton")->isEnabled());
}

TEST_F(CaptureSheetTest, LimitedModeListsRunningApps) {
    // Has to be set before the sheet opens, as the capture runs when it is shown. The applications
    // get no windows: in this mode the rows stand for running applications.
    ax.setTrusted(false);
    runApp(QStringLiteral("org.example.Safari"));
    runApp(QStringLiteral("org.example.Mail"));
    runApp(QStringLiteral("org.example.Notes"));
    auto sheet = openSheet();
    ASSERT_TRUE(sheet->draft().has_value());
    EXPECT_EQ(text(sheet.get(), "captureCountLine"),
              QStringLiteral("3 apps running · Limited mode, window layout can't be saved"));
    EXPECT_EQ(text(sheet.get(), "candidateListTitle"), QStringLiteral("Apps to include"));
    ASSERT_EQ(rows(*sheet).size(), 3);
    for (CandidateRow* row : rows(*sheet))
        EXPECT_EQ(text(row, "candidateDetails"), QStringLiteral("window layout unavailable"));
}

TEST_F(CaptureSheetTest, TheListGrowsWithItsRowsUpToItsLimit) {
    openWindows(2);
    auto few = openSheet();
    auto* scroll = child<QScrollArea>(few.get(), "candidateScroll");
    EXPECT_LT(scroll->height(), CandidateList::maximumListHeight);
    // With few rows the list is as high as its content asks for, so there is nothing to scroll.
    EXPECT_EQ(scroll->height(), scroll->widget()->sizeHint().height());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // Closes the first sheet before more windows are opened, so the second one starts a capture of
    // its own.
    few.reset();

    const qint32 more = runApp(QStringLiteral("org.example.Notes"));
    // Ten more windows join the two already open, and the twelve rows are higher than the limit
    // allows.
    for (int i = 0; i < 10; ++i)
        addWindow(more, QStringLiteral("Note %1").arg(i), QRectF(300, 100 + i, 600, 600));
    auto many = openSheet();
    auto* scrolling = child<QScrollArea>(many.get(), "candidateScroll");
    EXPECT_EQ(scrolling->height(), CandidateList::maximumListHeight);
    EXPECT_TRUE(scrolling->verticalScrollBar()->isVisible());
}

TEST_F(CaptureSheetTest, AFailedSaveKeepsTheSheetAndItsEdits) {
    openWindows(1);
    auto sheet = openSheet();
    CaptureDraft draft = *sheet->draft();
    draft.name = QStringLiteral("Kept");
    draft.candidates[0].isIncluded = false;  // invalid: nothing included
    sheet->setDraft(draft);
    // Called directly, because the button is disabled for a draft with nothing included. This way
    // the controller's own refusal is what gets tested.
    sheet->save();
    EXPECT_EQ(sheet->errorMessage(), CaptureError::invalidDraft().localizedDescription());
    auto* alert = topLevel<QMessageBox>(QStringLiteral("captureErrorAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't save the workspace"));
    EXPECT_EQ(alert->informativeText(), CaptureError::invalidDraft().localizedDescription());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    // The sheet still holds the draft as it was edited, so a failed save costs the user nothing.
    EXPECT_EQ(sheet->draft()->name, QStringLiteral("Kept"));

    child<QPushButton>(alert, "captureErrorAlertOKButton")->click();
    settle();
    // Closing the alert clears the error but not the sheet, which stays open with its draft for
    // another attempt.
    EXPECT_FALSE(sheet->errorMessage().has_value());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->draft()->name, QStringLiteral("Kept"));
}

} // namespace
} // namespace zenspan::screenstest
