#pragma once

#include "restore/RestoreReport.h"

#include <QString>
#include <QUuid>

namespace zenspan {

// A restore report the main window shows as a sheet. Every presentation has an id of its own,
// so the same report presented twice opens the sheet twice.
struct ReportPresentation {
    QUuid id;
    // The workspace's name when the report was presented.
    QString workspaceName;
    RestoreReport report;

    // A new presentation with a fresh id.
    static ReportPresentation make(QString workspaceName, RestoreReport report) {
        return ReportPresentation{QUuid::createUuid(), std::move(workspaceName), std::move(report)};
    }

    friend bool operator==(const ReportPresentation&, const ReportPresentation&) = default;
};

} // namespace zenspan
