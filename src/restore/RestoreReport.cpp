/*
 * Turns the per-application and per-window results of a restore into counts, a localized summary
 * line and hash values. The window and application counts are taken from the lists at every call,
 * so they follow an outcome that is changed later, while the closed and minimized totals are
 * stored numbers. Equality and hashing of a window outcome look at the payload of its kind alone,
 * which keeps equal outcomes on equal hashes.
 */
#include "restore/RestoreReport.h"

#include "support/Localization.h"

#include <QStringList>
#include <algorithm>

namespace zenspan {

bool operator==(const WindowRestoreOutcome& a, const WindowRestoreOutcome& b) {
    if (a.m_kind != b.m_kind)
        return false;
    // Fields outside the kind's payload hold filler: placed() stores accessibilityOff as its
    // reason. They are left out here so that filler can never make two outcomes differ.
    if (a.m_kind == WindowRestoreOutcome::Kind::placed)
        return a.m_displayName == b.m_displayName && a.m_isFallbackDisplay == b.m_isFallbackDisplay;
    return a.m_reason == b.m_reason;
}

// Has to hash no field that operator== ignores for the kind; otherwise equal outcomes could get
// different hashes and be missed in a QHash or QSet.
size_t qHash(const WindowRestoreOutcome& outcome, size_t seed) noexcept {
    if (outcome.kind() == WindowRestoreOutcome::Kind::placed)
        return qHashMulti(seed, int(outcome.kind()), outcome.displayName(), outcome.isFallbackDisplay());
    return qHashMulti(seed, int(outcome.kind()), int(outcome.reason()));
}

namespace {

template <typename List, typename Pred>
int countIf(const List& list, Pred pred) {
    return int(std::count_if(list.cbegin(), list.cend(), pred));
}

int countWindows(const QList<RestoreReport::WindowResult>& windows, WindowRestoreOutcome::Kind kind) {
    return countIf(windows, [kind](const RestoreReport::WindowResult& w) { return w.outcome.kind() == kind; });
}

} // namespace

int RestoreReport::placedWindowCount() const {
    return countWindows(windows, WindowRestoreOutcome::Kind::placed);
}

int RestoreReport::skippedWindowCount() const {
    return countWindows(windows, WindowRestoreOutcome::Kind::skipped);
}

int RestoreReport::failedWindowCount() const {
    return countWindows(windows, WindowRestoreOutcome::Kind::failed);
}

int RestoreReport::launchedAppCount() const {
    return countIf(apps, [](const AppResult& a) { return a.outcome == AppLaunchOutcome::launched; });
}

// Lists every outcome except alreadyRunning and launched. A new enumerator counts as a problem
// only once it is added here.
int RestoreReport::problemAppCount() const {
    return countIf(apps, [](const AppResult& a) {
        return a.outcome == AppLaunchOutcome::notInstalled || a.outcome == AppLaunchOutcome::launchFailed
               || a.outcome == AppLaunchOutcome::couldNotStart || a.outcome == AppLaunchOutcome::showedNoWindow
               || a.outcome == AppLaunchOutcome::notHidden || a.outcome == AppLaunchOutcome::notMinimized;
    });
}

// The placed part is added even at zero, so the line is never empty. With 5 placed, 1 skipped,
// none failed and 2 launched, it has three parts: placed, skipped and launched.
QString RestoreReport::summary() const {
    QStringList parts;
    //: Restore report summary: windows moved onto their displays
    parts << localized("%n window(s) placed", nullptr, placedWindowCount());
    if (const int skipped = skippedWindowCount(); skipped > 0)
        //: Restore report summary: saved windows that were not placed
        parts << localized("%1 skipped").arg(skipped);
    if (const int failed = failedWindowCount(); failed > 0)
        //: Restore report summary: saved windows whose placing failed
        parts << localized("%1 failed").arg(failed);
    if (const int launched = launchedAppCount(); launched > 0)
        //: Restore report summary: applications the restore launched
        parts << localized("%n app(s) launched", nullptr, launched);
    if (closedWindowCount > 0)
        //: Restore report summary: windows outside the workspace that were closed
        parts << localized("%n other window(s) closed", nullptr, closedWindowCount);
    if (minimizedWindowCount > 0)
        //: Restore report summary: windows outside the workspace that were minimized
        parts << localized("%n other window(s) minimized", nullptr, minimizedWindowCount);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// failureReason counts for equality but not here: results that differ only in it share a hash, and
// the comparison tells them apart.
size_t qHash(const RestoreReport::AppResult& result, size_t seed) noexcept {
    return qHashMulti(seed, result.bundleID, result.name, int(result.outcome));
}

size_t qHash(const RestoreReport::WindowResult& result, size_t seed) noexcept {
    return qHashMulti(seed, result.appName, result.title, result.outcome, result.reopened);
}

size_t qHash(const RestoreReport& report, size_t seed) noexcept {
    return qHashMulti(seed, report.apps, report.windows, report.closedWindowCount, report.profileOpenedCount,
                      report.minimizedWindowCount);
}

} // namespace zenspan
