/*
 * Lays out a restore report as a modal sheet with a header, a scrolling list and a Done button.
 * The constructor takes finished rows from RestoreReportContent and wraps each in a ReportRow, so
 * no outcome is interpreted here. Heights depend on how texts wrap at a given width, so sizes are
 * worked out more than once: each row recuts its title when resized, and the sheet fits its list
 * first from an estimated width and again when shown.
 */
#include "screens/RestoreReportView.h"

#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"
#include "support/Localization.h"
#include "widgets/PlainText.h"
#include "widgets/FocusRing.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// The pixmap is drawn for the parent's pixel ratio to stay sharp on dense screens, while the
// label's fixed size stays in logical pixels. The symbol's name is kept as a property because it
// can't be read back from a pixmap.
QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(name, size, color, parent->devicePixelRatioF()));
    label->setProperty("symbol", name);
    label->setFixedSize(size, size);
    return label;
}

QLabel* sectionHeading(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::DemiBold));
    AppStyle::setTextColor(label, AppStyle::secondary(parent));
    label->setContentsMargins(4, 8, 4, 2);
    return label;
}

} // namespace

ReportRow::ReportRow(const ReportRowContent& content, QWidget* parent) : QWidget(parent), m_content(content) {
    setObjectName(QStringLiteral("reportRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(10);
    auto* icon = symbolLabel(content.icon, 16, RestoreReportContent::color(content.tint), this);
    icon->setObjectName(QStringLiteral("reportRowIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("reportRowTitle"));
    // Rich text lets the name and the window title share one wrapping label in two styles. It also
    // means that whatever goes in must be escaped, which updateTitle() does.
    m_title->setTextFormat(Qt::RichText);
    m_title->setWordWrap(true);
    // With its own width ignored, the label takes what the row gives it and wraps, so a long name
    // can't push the list wider than the sheet.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);

    auto* detail = new QLabel(PlainText::breakable(content.detail), this);
    detail->setObjectName(QStringLiteral("reportRowDetail"));
    // The detail may carry a system message, so it is shown literally and never parsed as markup.
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(detail, AppStyle::secondary(this));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    // Built from the full content, so a screen reader gets the whole window title even when the
    // visible one is cut.
    setAccessibleName(content.title + content.titleSuffix + QStringLiteral(", ") + content.detail);
    updateTitle();
}

// The cut depends on the width, so it is worked out afresh from the stored suffix at each resize;
// a wider row brings back text that a narrower one had dropped.
void ReportRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTitle();
}

void ReportRow::updateTitle() {
    // The name in medium weight, whole; the window title after it in the secondary colour, cut
    // in the middle when it would take more than about two lines. Texts from data are escaped,
    // never read as markup.
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    // Before the first layout the width is not known yet: nothing is cut then.
    const int available = m_title->contentsRect().width();
    QString suffix = m_content.titleSuffix;
    if (!suffix.isEmpty() && available >= 40) {
        const int nameWidth = QFontMetrics(medium).horizontalAdvance(m_content.title);
        // Two lines' width less the name, but at least half a line, so that a long name still
        // leaves some title visible. With 400 available, a name of 100 leaves 700; a name of 700
        // would leave 100, so the title gets 200.
        const int room = qMax(available / 2, 2 * available - nameWidth);
        suffix = QFontMetrics(font()).elidedText(suffix, Qt::ElideMiddle, room);
    }
    const QString secondary = AppStyle::secondary(this).name(QColor::HexArgb);
    // Escaping comes after breakable(), which thus sees the real text and not entities such as
    // "&amp;". All three values go into one arg() call, so a "%2" inside a name isn't taken for a
    // placeholder.
    m_title->setText(QStringLiteral("<span style=\"font-weight:500\">%1</span><span style=\"color:%2\">%3</span>")
                         .arg(PlainText::breakable(m_content.title).toHtmlEscaped(), secondary,
                              PlainText::breakable(suffix).toHtmlEscaped()));
    // A tooltip appears only when the suffix was really cut; otherwise the label already shows
    // everything.
    m_title->setToolTip(suffix == m_content.titleSuffix ? QString()
                                                        : PlainText::toolTip(m_content.title + m_content.titleSuffix));
}

RestoreReportView::RestoreReportView(const QString& workspaceName, const RestoreReport& report, QWidget* parent)
    : QDialog(parent), m_workspaceName(workspaceName), m_report(report) {
    setObjectName(QStringLiteral("restoreReportView"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setWindowTitle(RestoreReportContent::title(workspaceName));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header: status symbol, title and summary.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* status = symbolLabel(RestoreReportContent::statusIcon(report), 28,
                               RestoreReportContent::color(RestoreReportContent::statusTint(report)), this);
    status->setObjectName(QStringLiteral("reportStatusIcon"));
    header->addWidget(status, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(RestoreReportContent::title(workspaceName), this);
    title->setObjectName(QStringLiteral("reportTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppStyle::font(AppStyle::TextStyle::headline, QFont::Bold));
    auto* summary = new QLabel(report.summary(), this);
    summary->setObjectName(QStringLiteral("reportSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    summary->setWordWrap(true);
    AppStyle::setTextColor(summary, AppStyle::secondary(this));
    texts->addWidget(title);
    texts->addWidget(summary);
    header->addLayout(texts, 1);
    column->addLayout(header);

    // The list: "Apps" and "Windows" sections, each only with rows.
    auto* scroll = new QScrollArea(this);
    showFocusRing(scroll);
    scroll->setObjectName(QStringLiteral("reportList"));
    // The list widget follows the viewport's width, which is what makes the rows wrap; with that,
    // no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 4, 8, 8);
    rows->setSpacing(0);
    const QList<ReportRowContent> apps = RestoreReportContent::appRows(report);
    if (!apps.isEmpty()) {
        rows->addWidget(sectionHeading(localized("Apps"), QStringLiteral("reportAppsSection"), list));
        for (const ReportRowContent& row : apps)
            rows->addWidget(new ReportRow(row, list));
    }
    const QList<ReportRowContent> windows = RestoreReportContent::windowRows(report);
    if (!windows.isEmpty()) {
        rows->addWidget(sectionHeading(localized("Windows"), QStringLiteral("reportWindowsSection"), list));
        for (const ReportRowContent& row : windows)
            rows->addWidget(new ReportRow(row, list));
    }
    // Takes up the spare height when the rows are shorter than the list's minimum, so they stay
    // together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    m_list = scroll;
    // Nothing is laid out yet, so the width is derived: the sheet less both 24 margins and both
    // frame edges. With a frame of 1 that is 520 - 48 - 2 = 470. It must come after m_list is set,
    // as fitList() reads it.
    fitList(sheetWidth - 2 * 24 - 2 * scroll->frameWidth());
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new HoverButton(localized("Done"), HoverButtonStyle::Look::automatic, this);
    done->setObjectName(QStringLiteral("reportDoneButton"));
    // As the default button, Done answers the Enter key.
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

void RestoreReportView::fitList(int width) {
    // Rows wrap, so their height follows the list's width.
    QWidget* rows = m_list->widget();
    const int height = rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
    // The frame is added because the fixed height covers the whole scroll area. With a frame of 1,
    // rows of 100 give 102 and are raised to 160, rows of 200 give 202, and rows of 500 are held
    // at 320 and scroll.
    m_list->setFixedHeight(qBound(minimumListHeight, height + 2 * m_list->frameWidth(), maximumListHeight));
}

void RestoreReportView::showEvent(QShowEvent* event) {
    // Measured again once laid out as shown: the rows' wrapping is only exact then.
    layout()->activate();
    const int before = m_list->height();
    const QScrollBar* bar = m_list->verticalScrollBar();
    // A visible scroll bar narrows the viewport, so its width is added back and the rows are
    // measured as if it weren't there. Otherwise a bar caused by the first estimate would affect
    // the new height.
    fitList(m_list->viewport()->width() + (bar->isVisible() ? bar->width() : 0));
    // The sheet is resized only when the list's height changed, and before the base class handles
    // the event.
    if (m_list->height() != before)
        adjustSize();
    QDialog::showEvent(event);
}

} // namespace zenspan

