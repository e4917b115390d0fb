#pragma once

#include "restore/RestoreReport.h"
#include "screens/RestoreReportContent.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace zenspan {

// One entry of the report list: the symbol, then the title over the detail in the caption style.
// The application's name is always shown whole and the detail (a reason can be a long system
// message) wraps; both wrap inside the row rather than run past it. Only a long window title
// after the name is cut, in the middle, to about two lines.
// Object names: "reportRow", "reportRowIcon" (property "symbol"), "reportRowTitle",
// "reportRowDetail".
class ReportRow final : public QWidget {
    Q_OBJECT
public:
    explicit ReportRow(const ReportRowContent& content, QWidget* parent = nullptr);
    const ReportRowContent& content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTitle();

    ReportRowContent m_content;
    QLabel* m_title = nullptr;
};

// The restore report sheet: "Switched to “name”" with the report's summary and a status
// symbol, the applications that could not be launched ("Apps") and every saved window with what
// became of it ("Windows"), and "Done". It only reads the report. 520 wide; the list is 160 to
// 320 high and scrolls beyond that.
//
// Object names: "restoreReportView", "reportStatusIcon" (property "symbol"), "reportTitle",
// "reportSummary", "reportList", "reportAppsSection", "reportWindowsSection" (section
// headings, present only with rows), rows as ReportRow, "reportDoneButton".
class RestoreReportView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int minimumListHeight = 160;
    static constexpr int maximumListHeight = 320;

    RestoreReportView(const QString& workspaceName, const RestoreReport& report, QWidget* parent = nullptr);

    const QString& workspaceName() const { return m_workspaceName; }
    const RestoreReport& report() const { return m_report; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list as tall as its rows are at `width`, between its least and greatest height.
    void fitList(int width);

    QString m_workspaceName;
    RestoreReport m_report;
    QScrollArea* m_list = nullptr;
};

} // namespace zenspan
