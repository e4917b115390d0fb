#pragma once

#include "restore/RestoreReport.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zenspan {

// The colours of the report sheet's symbols.
enum class ReportTint { green, orange, red };

// One line of the report list: a symbol in its colour, what the line is about (a name, and
// " — title" in the secondary style when there is a title) and what happened to it.
struct ReportRowContent {
    QString icon;
    ReportTint tint = ReportTint::green;
    QString title;
    // Shown after the title in the secondary style; empty when there is none.
    QString titleSuffix;
    QString detail;

    friend bool operator==(const ReportRowContent&, const ReportRowContent&) = default;
};

// What the restore report sheet shows for a report. Pure.
namespace RestoreReportContent {

// Something went wrong: a skipped or failed window, or an application with a problem.
bool hasProblems(const RestoreReport& report);
// "exclamationmark.triangle.fill" (orange) with problems, else "checkmark.circle.fill" (green).
QString statusIcon(const RestoreReport& report);
ReportTint statusTint(const RestoreReport& report);
// "Switched to “name”".
QString title(const QString& workspaceName);

// The "Apps" section: the applications not installed or that failed to launch, in report
// order. Empty means no section.
QList<ReportRowContent> appRows(const RestoreReport& report);
// The "Windows" section: one row per window result, in report order. Empty means no section.
QList<ReportRowContent> windowRows(const RestoreReport& report);
// The text of a reason a window was skipped or failed.
QString reasonText(WindowRestoreReason reason);
// The detail of a placed window: "on <display>" or the fallback form, with "reopened · "
// before it when the window was reopened.
QString placedText(const WindowRestoreOutcome& outcome, bool reopened);

QColor color(ReportTint tint);

} // namespace RestoreReportContent

} // namespace zenspan
