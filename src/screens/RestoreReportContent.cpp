/*
 * Turns a restore report into texts, symbol names and tints, without creating widgets or keeping
 * state. The header's icon and tint both follow from hasProblems(), while appRows() and
 * windowRows() walk the report's lists in order and make one row for each entry worth showing.
 * Window rows take their detail from placedText() or reasonText(), depending on the outcome. Tints
 * stay symbolic in the rows and become real colours only in color().
 */
#include "screens/RestoreReportContent.h"

#include "widgets/AppStyle.h"
#include "support/Localization.h"

namespace zenspan::RestoreReportContent {

// One skipped or failed window, or one problem application, is enough. The icon and the tint both
// ask this function, so they can't disagree.
bool hasProblems(const RestoreReport& report) {
    return report.skippedWindowCount() > 0 || report.failedWindowCount() > 0 || report.problemAppCount() > 0;
}

QString statusIcon(const RestoreReport& report) {
    return hasProblems(report) ? QStringLiteral("exclamationmark.triangle.fill")
                               : QStringLiteral("checkmark.circle.fill");
}

ReportTint statusTint(const RestoreReport& report) {
    return hasProblems(report) ? ReportTint::orange : ReportTint::green;
}

// The name goes in through a single arg() call, so a name that itself contains "%1" is shown as
// typed.
QString title(const QString& workspaceName) {
    //: Restore report title; %1 is the workspace's name
    return localized("Switched to “%1”").arg(workspaceName);
}

// Only outcomes with a text below get a row; any other outcome is passed over, so a report in
// which no application had trouble gives an empty list.
QList<ReportRowContent> appRows(const RestoreReport& report) {
    QList<ReportRowContent> rows;
    for (const RestoreReport::AppResult& app : report.apps) {
        QString detail;
        // The order matters for launchFailed: the branch that needs a failure reason comes first,
        // and the plain one catches an empty reason, which would otherwise leave a dangling colon.
        if (app.outcome == AppLaunchOutcome::notInstalled)
            detail = localized("not installed");
        else if (app.outcome == AppLaunchOutcome::launchFailed && !app.failureReason.isEmpty())
            detail = localized("couldn't be launched: %1").arg(app.failureReason);
        else if (app.outcome == AppLaunchOutcome::launchFailed)
            detail = localized("couldn't be launched");
        else if (app.outcome == AppLaunchOutcome::couldNotStart)
            //: Restore report: the application was launched, but it ended without showing a window
            detail = localized("couldn't start");
        else if (app.outcome == AppLaunchOutcome::showedNoWindow)
            //: Restore report: the application was launched and still runs, but no window of it appeared
            detail = localized("launched, but showed no window");
        else if (app.outcome == AppLaunchOutcome::notHidden)
            //: Restore report: an application outside the workspace that the window manager did not hide
            detail = localized("couldn't be hidden — still in view");
        else if (app.outcome == AppLaunchOutcome::notMinimized)
            //: Restore report: the window manager did not minimize the application's other windows
            detail = localized("other windows couldn't be minimized — still in view");
        else
            continue;
        // Orange marks applications whose problem is a missing window or windows still in view;
        // the outcomes left over, not installed, failed to launch or couldn't start, are red. A
        // new outcome given a text above turns red unless it is added here too.
        if (app.outcome == AppLaunchOutcome::showedNoWindow || app.outcome == AppLaunchOutcome::notHidden
            || app.outcome == AppLaunchOutcome::notMinimized)
            rows.append({QStringLiteral("exclamationmark.triangle.fill"), ReportTint::orange, app.name, QString(), detail});
        else
            rows.append({QStringLiteral("xmark.octagon.fill"), ReportTint::red, app.name, QString(), detail});
    }
    return rows;
}

// Serves skipped and failed windows alike: the text depends on the reason alone, and the caller
// picks the symbol and tint. There is no default case, so compilers that check switches over enums
// can point out a reason without a text.
QString reasonText(WindowRestoreReason reason) {
    switch (reason) {
    case WindowRestoreReason::accessibilityOff:
        return localized("Limited mode — no EWMH window manager");
    case WindowRestoreReason::appNotRunning:
        return localized("app isn't running");
    case WindowRestoreReason::windowNotFound:
        return localized("window not found");
    case WindowRestoreReason::fullScreen:
        return localized("in full screen — left as is");
    case WindowRestoreReason::noDisplays:
        return localized("no display available");
    case WindowRestoreReason::moveRefused:
        return localized("the app didn't allow moving this window");
    case WindowRestoreReason::frameUnusable:
        return localized("its saved position is damaged — left as is");
    case WindowRestoreReason::documentMissing:
        return localized("file not found");
    }
    // Reached only by a value outside the named reasons; the row then has an empty detail.
    return QString();
}

QString placedText(const WindowRestoreOutcome& outcome, bool reopened) {
    const QString where = outcome.isFallbackDisplay()
                              ? localized("on %1 (saved display not connected)").arg(outcome.displayName())
                              : localized("on %1").arg(outcome.displayName());
    return reopened ? localized("reopened · ") + where : where;
}

// Unlike appRows(), this keeps successes too, so the number of rows equals the number of window
// results.
QList<ReportRowContent> windowRows(const RestoreReport& report) {
    QList<ReportRowContent> rows;
    for (const RestoreReport::WindowResult& window : report.windows) {
        ReportRowContent row;
        row.title = window.appName;
        // Without a window title the suffix stays empty, so no dash trails after the application's
        // name.
        if (!window.title.isEmpty())
            //: Restore report: after the application's name, the window's title
            row.titleSuffix = localized(" — %1").arg(window.title);
        // The kind decides which part of the outcome is read: the display for a placed window, the
        // reason for a skipped or failed one.
        switch (window.outcome.kind()) {
        case WindowRestoreOutcome::Kind::placed:
            row.icon = QStringLiteral("checkmark.circle.fill");
            row.tint = ReportTint::green;
            row.detail = placedText(window.outcome, window.reopened);
            break;
        case WindowRestoreOutcome::Kind::skipped:
            row.icon = QStringLiteral("minus.circle.fill");
            row.tint = ReportTint::orange;
            row.detail = reasonText(window.outcome.reason());
            break;
        case WindowRestoreOutcome::Kind::failed:
            row.icon = QStringLiteral("xmark.circle.fill");
            row.tint = ReportTint::red;
            row.detail = reasonText(window.outcome.reason());
            break;
        }
        rows.append(row);
    }
    return rows;
}

QColor color(ReportTint tint) {
    switch (tint) {
    case ReportTint::green:
        return AppStyle::green();
    case ReportTint::orange:
        return AppStyle::orange();
    case ReportTint::red:
        return AppStyle::red();
    }
    // Needed because an enum can hold a value outside its names; the three tints all return above.
    return AppStyle::green();
}

} // namespace zenspan::RestoreReportContent
