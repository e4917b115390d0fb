/*
 * Shows a captured set of windows as numbered rows with icon, application name, title and, where
 * it helps, the display. Everything is built once in the constructor from the given layouts, so
 * showing other windows takes a new widget. The number of distinct displays is worked out first,
 * because it decides for the whole list whether rows name their display.
 */
#include "screens/SnapshotWindowList.h"

#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace zenspan {

// Windows without a display identifier count together as one more display. Identifiers A, A, B and
// two windows without one give 3; an empty list gives 0.
int SnapshotWindowList::displayCount(const QList<WindowLayout>& windows) {
    QSet<QString> uuids;
    bool absent = false;
    for (const WindowLayout& w : windows) {
        if (w.display.uuid)
            uuids.insert(*w.display.uuid);
        else
            absent = true;
    }
    return int(uuids.size()) + (absent ? 1 : 0);
}

SnapshotWindowList::SnapshotWindowList(const QList<WindowLayout>& windows, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snapshotWindowList"));
    auto* list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    // With a single display its name would be the same on each row, so it is left out.
    const bool namesDisplays = displayCount(windows) >= 2;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowLayout& w = windows[i];
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("snapshotWindowRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* number = new QLabel(QString::number(i + 1), row);
        number->setFixedWidth(16);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setFont(AppStyle::font(AppStyle::TextStyle::caption));
        AppStyle::setTextColor(number, AppStyle::secondary(this));
        line->addWidget(number);
        line->addWidget(new AppIconView(w.bundleID, 16, row));
        auto* app = new QLabel(w.appName, row);
        // Plain text keeps Qt from guessing at markup, so a name or title containing tags appears
        // literally.
        app->setTextFormat(Qt::PlainText);
        app->setFont(AppStyle::font(AppStyle::TextStyle::callout, QFont::Medium));
        line->addWidget(app);
        if (!w.title.isEmpty()) {
            auto* title = new QLabel(w.title, row);
            title->setObjectName(QStringLiteral("snapshotWindowTitle"));
            title->setTextFormat(Qt::PlainText);
            title->setFont(AppStyle::font(AppStyle::TextStyle::callout));
            // Ignoring the size hint lets a long title be cut off instead of forcing the row, and
            // with it the whole list, to grow wider.
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            AppStyle::setTextColor(title, AppStyle::secondary(this));
            line->addWidget(title, 1);
        } else {
            // Takes up the free space a title would have filled, so the display name stays at the
            // right edge.
            line->addStretch(1);
        }
        if (namesDisplays) {
            auto* display = new QLabel(w.display.name, row);
            display->setObjectName(QStringLiteral("snapshotWindowDisplay"));
            display->setTextFormat(Qt::PlainText);
            display->setFont(AppStyle::font(AppStyle::TextStyle::caption));
            AppStyle::setTextColor(display, AppStyle::secondary(this));
            line->addSpacing(8);
            line->addWidget(display);
        }
        list->addWidget(row);
    }
}

} // namespace zenspan
