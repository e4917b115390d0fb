// The counts and the summary line of a restore report.

#include "restore/RestoreReport.h"
#include "support/Localization.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

using Outcome = WindowRestoreOutcome;
using Reason = WindowRestoreReason;

// Fills restore reports by hand, without running a restore, and checks what they derive from their
// results: the counts, the comparison of outcomes and the summary text. The two helpers build a
// window or application result in which the outcome is the one part that varies, so a changed
// count can come from nothing else.
RestoreReport::WindowResult window(Outcome outcome) {
    return RestoreReport::WindowResult{QStringLiteral("App"), QStringLiteral("Title"), outcome, false};
}
RestoreReport::AppResult app(AppLaunchOutcome outcome) {
    return RestoreReport::AppResult{QStringLiteral("org.example.App"), QStringLiteral("App"), outcome};
}

class RestoreReportTest : public ::testing::Test {
protected:
    // The summary cases expect singular and plural forms, which need the translations loaded
    // first. If loading fails, the assertion ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(installTranslations()); }
};

TEST_F(RestoreReportTest, CountsByOutcome) {
    RestoreReport report;
    // Two placed, two skipped and one failed. The flag of a placed outcome differs between the
    // first two, yet both count as placed, and the skip reasons do not matter either.
    report.windows = {window(Outcome::placed(QStringLiteral("LEFT"), false)),
                      window(Outcome::placed(QStringLiteral("RIGHT"), true)),
                      window(Outcome::skipped(Reason::documentMissing)),
                      window(Outcome::skipped(Reason::accessibilityOff)),
                      window(Outcome::failed(Reason::moveRefused))};
    // Of these eight outcomes one is a launch and six are problems. An application that was
    // already running belongs to neither count.
    report.apps = {app(AppLaunchOutcome::alreadyRunning), app(AppLaunchOutcome::launched),
                   app(AppLaunchOutcome::notInstalled), app(AppLaunchOutcome::launchFailed),
                   app(AppLaunchOutcome::couldNotStart), app(AppLaunchOutcome::showedNoWindow),
                   app(AppLaunchOutcome::notHidden), app(AppLaunchOutcome::notMinimized)};
    EXPECT_EQ(report.placedWindowCount(), 2);
    EXPECT_EQ(report.skippedWindowCount(), 2);
    EXPECT_EQ(report.failedWindowCount(), 1);
    EXPECT_EQ(report.launchedAppCount(), 1);
    EXPECT_EQ(report.problemAppCount(), 6);
}

TEST_F(RestoreReportTest, OutcomesCompareByKindAndPayload) {
    EXPECT_EQ(Outcome::placed(QStringLiteral("A"), false), Outcome::placed(QStringLiteral("A"), false));
    EXPECT_NE(Outcome::placed(QStringLiteral("A"), false), Outcome::placed(QStringLiteral("A"), true));
    // The reason is the same on both sides, so the kind alone has to make them differ.
    EXPECT_NE(Outcome::skipped(Reason::moveRefused), Outcome::failed(Reason::moveRefused));
    EXPECT_NE(Outcome::skipped(Reason::fullScreen), Outcome::skipped(Reason::noDisplays));
    // Equal outcomes must hash equally to work as keys in a hash or set. Nothing is asked of
    // unequal ones, since collisions are allowed.
    EXPECT_EQ(qHash(Outcome::skipped(Reason::fullScreen)), qHash(Outcome::skipped(Reason::fullScreen)));
}

TEST_F(RestoreReportTest, SummaryNamesEachCountWithItsPluralForm) {
    struct Case {
        int placed, skipped, failed, launched, closed, minimized;
        const char* expected;
    };
    // Zero counts are left out, except for placed windows: all zeros still give "0 windows
    // placed". The second row shows the forms side by side, with 1 giving "window" and "app" and 3
    // giving "windows", while "skipped" and "failed" carry no noun.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, "0 windows placed"},
        {1, 2, 0, 1, 3, 0, "1 window placed · 2 skipped · 1 app launched · 3 other windows closed"},
        {5, 0, 1, 2, 1, 1, "5 windows placed · 1 failed · 2 apps launched · 1 other window closed · 1 other window minimized"},
        {2, 1, 1, 0, 0, 4, "2 windows placed · 1 skipped · 1 failed · 4 other windows minimized"},
    };
    for (const Case& c : cases) {
        RestoreReport report;
        for (int i = 0; i < c.placed; ++i)
            report.windows.append(window(Outcome::placed(QStringLiteral("LEFT"), false)));
        for (int i = 0; i < c.skipped; ++i)
            report.windows.append(window(Outcome::skipped(Reason::windowNotFound)));
        for (int i = 0; i < c.failed; ++i)
            report.windows.append(window(Outcome::failed(Reason::moveRefused)));
        for (int i = 0; i < c.launched; ++i)
            report.apps.append(app(AppLaunchOutcome::launched));
        // Neither problems nor opened profile items are part of the line.
        report.apps.append(app(AppLaunchOutcome::notInstalled));
        // The value 7 appears in none of the expected lines, so it would show up at once if it
        // leaked into the summary.
        report.profileOpenedCount = 7;
        report.closedWindowCount = c.closed;
        report.minimizedWindowCount = c.minimized;
        // The separator dot is not ASCII, so the expected text has to be decoded as UTF-8.
        EXPECT_EQ(report.summary(), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace zenspan
