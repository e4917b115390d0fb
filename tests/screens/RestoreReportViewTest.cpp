/*
 * Checks a restore report at two levels: the static functions of RestoreReportContent, which turn
 * a plain report into a symbol, a tint and row texts, and the widget that shows them as a sheet.
 * The content tests compare values only and need no window. The view tests take translations and
 * settle() from ScreensWorld and find widgets by object name. Where wrapped text is measured, the
 * view is shown and settled first, because label sizes are final only after the layout has run.
 */
#include "ScreensWorld.h"

#include "screens/RestoreReportView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>

namespace zenspan::screenstest {
namespace {

using Outcome = WindowRestoreOutcome;
using Reason = WindowRestoreReason;

RestoreReport::WindowResult window(QString app, QString title, Outcome outcome, bool reopened = false) {
    return {std::move(app), std::move(title), std::move(outcome), reopened};
}

// The order of the checks follows the data: one report without problems gives green, then three
// variants of it must each give orange. A failed window is red in its own row, yet the sheet's
// status stays orange.
TEST(RestoreReportContentTest, StatusTurnsOrangeWithAnyProblem) {
    RestoreReport clean;
    clean.windows = {window("Safari", "Docs", Outcome::placed("LEFT", false))};
    clean.apps = {{"org.example.Safari", "Safari", AppLaunchOutcome::launched}};
    EXPECT_EQ(RestoreReportContent::statusIcon(clean), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(RestoreReportContent::statusTint(clean), ReportTint::green);

    // Each copy adds a single problem to the clean report, so each cause is shown to be enough by
    // itself, even beside a window that was placed and an app that was launched.
    RestoreReport skipped = clean;
    skipped.windows.append(window("Mail", "", Outcome::skipped(Reason::windowNotFound)));
    RestoreReport failed = clean;
    failed.windows.append(window("Mail", "", Outcome::failed(Reason::moveRefused)));
    RestoreReport missingApp = clean;
    missingApp.apps.append({"org.example.Gone", "Gone", AppLaunchOutcome::notInstalled});
    for (const RestoreReport& r : {skipped, failed, missingApp}) {
        EXPECT_EQ(RestoreReportContent::statusIcon(r), QStringLiteral("exclamationmark.triangle.fill"));
        EXPECT_EQ(RestoreReportContent::statusTint(r), ReportTint::orange);
    }
}

TEST(RestoreReportContentTest, RowsSayWhatBecameOfEachWindowAndApp) {
    // The texts below are compared word for word, and a plain TEST has no SetUp that would install
    // the translations.
    installTranslations();
    RestoreReport report;
    // Seven apps, one for each way a launch is reported here, with launchFailed twice: once bare
    // and once with a reason in the optional fourth field.
    report.apps = {{"a", "Running", AppLaunchOutcome::alreadyRunning},
                   {"b", "Launched", AppLaunchOutcome::launched},
                   {"c", "Missing", AppLaunchOutcome::notInstalled},
                   {"d", "Broken", AppLaunchOutcome::launchFailed},
                   {"e", "Unparsable", AppLaunchOutcome::launchFailed, "The Exec line of e has an unclosed quote."},
                   {"f", "Exits", AppLaunchOutcome::couldNotStart},
                   {"g", "Windowless", AppLaunchOutcome::showedNoWindow}};
    report.windows = {window("Safari", "Docs", Outcome::placed("LEFT", false)),
                      window("Code", "", Outcome::placed("RIGHT", true), true),
                      window("Mail", "Inbox", Outcome::skipped(Reason::fullScreen)),
                      window("Notes", "", Outcome::failed(Reason::moveRefused))};

    // Apps that were running or launched normally give no row. Of the seven, "Running" and
    // "Launched" drop out, so index 0 is "Missing" and index 4 is "Windowless", still in report
    // order.
    const QList<ReportRowContent> apps = RestoreReportContent::appRows(report);
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps[0], (ReportRowContent{"xmark.octagon.fill", ReportTint::red, "Missing", "", "not installed"}));
    EXPECT_EQ(apps[1].detail, QStringLiteral("couldn't be launched"));
    // A reason is appended after a colon; without one, as in the row before, the text ends at
    // "launched".
    EXPECT_EQ(apps[2].detail, QStringLiteral("couldn't be launched: The Exec line of e has an unclosed quote."));
    // Launched, but it ended without a window.
    EXPECT_EQ(apps[3].detail, QStringLiteral("couldn't start"));
    // Launched and still running, but no window of it appeared: a warning, not a failure.
    EXPECT_EQ(apps[4], (ReportRowContent{"exclamationmark.triangle.fill", ReportTint::orange, "Windowless", "",
                                         "launched, but showed no window"}));

    // Unlike apps, windows that went well are listed too: four windows give four rows.
    const QList<ReportRowContent> windows = RestoreReportContent::windowRows(report);
    ASSERT_EQ(windows.size(), 4);
    EXPECT_EQ(windows[0], (ReportRowContent{"checkmark.circle.fill", ReportTint::green, "Safari", " — Docs", "on LEFT"}));
    // Reopened onto a stand-in display; an empty title shows the application alone.
    EXPECT_EQ(windows[1].titleSuffix, QString());
    // Two separate flags build this text: the last argument of window() gives "reopened ·", and
    // the true passed to placed() gives the bracket about the display.
    EXPECT_EQ(windows[1].detail, QStringLiteral("reopened · on RIGHT (saved display not connected)"));
    EXPECT_EQ(windows[2], (ReportRowContent{"minus.circle.fill", ReportTint::orange, "Mail", " — Inbox",
                                            "in full screen — left as is"}));
    // Skipped and failed windows differ in symbol and tint: orange with a minus when the window
    // was left alone, red with a cross when moving it was tried and refused.
    EXPECT_EQ(windows[3].icon, QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(windows[3].tint, ReportTint::red);
    EXPECT_EQ(windows[3].detail, QStringLiteral("the app didn't allow moving this window"));
}

// Nothing walks the enum itself, so a new reason is covered only once it is added to this table.
TEST(RestoreReportContentTest, EveryReasonHasItsText) {
    const QList<std::pair<Reason, QString>> cases{
        {Reason::accessibilityOff, "Limited mode — no EWMH window manager"},
        {Reason::appNotRunning, "app isn't running"},
        {Reason::windowNotFound, "window not found"},
        {Reason::fullScreen, "in full screen — left as is"},
        {Reason::noDisplays, "no display available"},
        {Reason::moveRefused, "the app didn't allow moving this window"},
        {Reason::frameUnusable, "its saved position is damaged — left as is"},
        {Reason::documentMissing, "file not found"},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(RestoreReportContent::reasonText(reason), text);
}

class RestoreReportViewTest : public ScreensWorld {};

TEST_F(RestoreReportViewTest, ShowsOnlyTheSectionsThatHaveRows) {
    RestoreReport report;
    // A launched app makes no row, so this report counts as empty for the list although its apps
    // are not empty.
    report.apps = {{"a", "Safari", AppLaunchOutcome::launched}};
    RestoreReportView empty(QStringLiteral("Work"), report);
    EXPECT_EQ(text(&empty, "reportTitle"), QStringLiteral("Switched to “Work”"));
    EXPECT_EQ(text(&empty, "reportSummary"), report.summary());
    EXPECT_EQ(child(&empty, "reportAppsSection"), nullptr);
    EXPECT_EQ(child(&empty, "reportWindowsSection"), nullptr);
    EXPECT_EQ(child(&empty, "reportStatusIcon")->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    // An empty list keeps its minimum height.
    EXPECT_EQ(child(&empty, "reportList")->height(), RestoreReportView::minimumListHeight);

    // Safari still gives no row, so the second view holds exactly two: "Gone" from the apps
    // section, then "Mail" from the windows section. The indices below rely on apps coming first.
    report.apps.append({"b", "Gone", AppLaunchOutcome::notInstalled});
    report.windows = {window("Mail", "", Outcome::skipped(Reason::appNotRunning))};
    RestoreReportView full(QStringLiteral("Work"), report);
    EXPECT_NE(child(&full, "reportAppsSection"), nullptr);
    EXPECT_NE(child(&full, "reportWindowsSection"), nullptr);
    const QList<ReportRow*> rows = full.findChildren<ReportRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->content().title, QStringLiteral("Gone"));
    EXPECT_EQ(rows[1]->content().detail, QStringLiteral("app isn't running"));
    EXPECT_EQ(child(&full, "reportStatusIcon")->property("symbol").toString(),
              QStringLiteral("exclamationmark.triangle.fill"));
}

TEST_F(RestoreReportViewTest, ALongListScrollsInsideItsMaximumHeight) {
    RestoreReport report;
    // Forty rows are far more than the list may show at once, so its height must stop at the
    // maximum instead of growing with the content.
    for (int i = 0; i < 40; ++i)
        report.windows.append(window("App", QStringLiteral("Window %1").arg(i), Outcome::placed("LEFT", false)));
    RestoreReportView view(QStringLiteral("Work"), report);
    // The view is never shown in this test, so both sizes must already hold once it is
    // constructed.
    EXPECT_EQ(child(&view, "reportList")->height(), RestoreReportView::maximumListHeight);
    EXPECT_EQ(view.width(), RestoreReportView::sheetWidth);
}

TEST_F(RestoreReportViewTest, ALongNameIsShownWholeAndALongReasonWraps) {
    const QString app = QStringLiteral("Totally Unreasonably Long Application Name Of The Example Organisation Inc.");
    // The path is one long run without spaces, which word wrapping alone could not break.
    const QString reason = QStringLiteral("Failed to execute child process “/opt/example-organisation/totally-long-"
                                          "application/bin/launcher.sh” (No such file or directory)");
    RestoreReport report;
    report.apps = {{"org.example.Long", app, AppLaunchOutcome::launchFailed, reason}};
    report.windows = {window(app, "Untitled", Outcome::skipped(Reason::appNotRunning))};
    RestoreReportView view(QStringLiteral("Work"), report);
    // Geometry is read below, so the layout has to run at the real width first.
    view.show();
    settle();

    const auto* list = child<QScrollArea>(&view, "reportList");
    const QWidget* viewport = list->viewport();
    // Two rows, however tall they wrap, fit without scrolling.
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    const QList<ReportRow*> rows = view.findChildren<ReportRow*>();
    ASSERT_EQ(rows.size(), 2);
    for (ReportRow* row : rows) {
        auto* title = row->findChild<QLabel*>(QStringLiteral("reportRowTitle"));
        auto* detail = row->findChild<QLabel*>(QStringLiteral("reportRowDetail"));
        // The title label holds markup, so it is turned into plain text before comparing.
        // Zero-width spaces (U+200B) are invisible break points in long words and are removed as
        // well. The window's row continues with its title after the app name, hence startsWith and
        // not equality.
        const QString shownTitle =
            QTextDocumentFragment::fromHtml(title->text()).toPlainText().remove(QChar(0x200B));
        EXPECT_TRUE(shownTitle.startsWith(app)) << shownTitle.toStdString();
        // Every label ends inside the list and is tall enough for all of its lines.
        for (QLabel* label : {title, detail}) {
            // The label's right edge is mapped into viewport coordinates, since its own x counts
            // from its parent.
            EXPECT_LE(label->mapTo(viewport, QPoint(label->width(), 0)).x(), viewport->width());
            // heightForWidth is the height the wrapped text needs at the current width; a smaller
            // label would cut off lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
    }
    auto* reasonLabel = rows[0]->findChild<QLabel*>(QStringLiteral("reportRowDetail"));
    EXPECT_EQ(reasonLabel->text().remove(QChar(0x200B)), QStringLiteral("couldn't be launched: ") + reason);
    // One and a half line spacings separate one line from two: with a spacing of 20 the limit is
    // 30, which one line stays under and two lines, about 40, exceed.
    EXPECT_GT(reasonLabel->height(), reasonLabel->fontMetrics().lineSpacing() * 3 / 2);
}

// Workspace, app, window and display names come from outside and may contain tags; these must
// appear as typed and never be rendered.
TEST_F(RestoreReportViewTest, DataIsShownAsPlainText) {
    RestoreReport report;
    report.windows = {window("<b>App</b>", "<i>t</i>", Outcome::placed("<u>D</u>", false))};
    RestoreReportView view(QStringLiteral("<b>W</b>"), report);
    view.show();
    settle();
    EXPECT_EQ(text(&view, "reportTitle"), QStringLiteral("Switched to “<b>W</b>”"));
    // A QLabel left on its default format guesses from the content and would render these tags, so
    // comparing text() alone would not prove how they are shown.
    EXPECT_EQ(child<QLabel>(&view, "reportTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(&view, "reportRowDetail")->textFormat(), Qt::PlainText);
    // The title line escapes the names it styles.
    EXPECT_TRUE(text(&view, "reportRowTitle").remove(QChar(0x200B)).contains(QStringLiteral("&lt;b&gt;App&lt;/b&gt;")));
}

} // namespace
} // namespace zenspan::screenstest
