#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace zenspan {

// The few colours and text styles every screen shares, so that "missing permission" is the same
// orange and a caption the same size everywhere.
class AppStyle {
public:
    AppStyle() = delete;

    enum class TextStyle { largeTitle, title2, headline, body, callout, caption };

    // A missing permission or a problem.
    static QColor orange() { return QColor(255, 149, 0); }
    // A granted permission, the active mark.
    static QColor green() { return QColor(52, 199, 89); }
    // An error message of the system.
    static QColor red() { return QColor(255, 59, 48); }
    // The palette's text colour at reduced strength (secondary text).
    static QColor secondary(const QWidget* widget);
    // The accent (selection) colour of the palette.
    static QColor accent(const QWidget* widget);

    // The application font in the given text style.
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

    // Makes `label` a caption: caption font, secondary colour, wrapping.
    static void makeCaption(QLabel* label);
    // Sets a label's text colour.
    static void setTextColor(QWidget* widget, const QColor& color);
};

} // namespace zenspan
