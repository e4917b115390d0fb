#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;
class QRectF;

class QFrame;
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
    // What a status text says; each keeps its hue (green(), orange(), red()) on any background.
    enum class Status { positive, caution, negative };
    static QColor hue(Status status);

    // The palette's text colour at reduced strength (secondary text): faded to 60 %, or less
    // where that would not read on the window colour.
    static QColor secondary(const QWidget* widget);
    // `text` faded over `background` as a secondary text is (opaque), but no further than
    // minimumContrast allows.
    static QColor secondaryOn(const QColor& text, const QColor& background);
    // A status text on the widget's palette: its hue where that reaches minimumContrast on the
    // window and base colours, otherwise the nearest darker (or lighter) shade of it that does,
    // so that the colour still says what it means.
    static QColor statusText(Status status, const QWidget* widget);
    // The least contrast between a control's boundary and what lies around it (WCAG AA).
    static constexpr double minimumBoundaryContrast = 3.0;
    // The edge of a control in `color` on `background`: that colour where it reaches
    // minimumBoundaryContrast, otherwise the nearest darker (or lighter) shade of it that does.
    static QColor boundary(const QColor& color, const QColor& background);
    // The outline of a picture or a control on the window colour: the text colour faded no
    // further than minimumBoundaryContrast allows (opaque).
    static QColor outline(const QWidget* widget);
    // The faint colour of separators and outlines: the text colour at 15 %.
    static QColor separator(const QWidget* widget);
    // A one-pixel horizontal rule between rows, in the separator colour.
    static QFrame* makeDivider(QWidget* parent);
    // The accent (selection) colour of the palette.
    static QColor accent(const QWidget* widget);

    // A filled control's background and the text on it (a prominent button, the chosen tab).
    struct Filled {
        QColor fill;
        QColor text;
    };
    // The least contrast between text and its background that stays readable (WCAG AA).
    static constexpr double minimumContrast = 4.5;
    // The palette's highlight with its highlighted text when the two, painted at `opacity` over
    // the window colour, reach minimumContrast; otherwise the highlight darkened (light text) or
    // lightened (dark text) step by step until they do.
    static Filled prominent(const QPalette& palette, qreal opacity = 1.0);
    // The keyboard focus ring of every control drawn here: a rounded outline in the prominent
    // colour along `line` (the pen's centre line), `width` thick; the painter's own pen, brush
    // and hints are kept.
    static void paintFocusRing(QPainter& painter, const QRectF& line, const QPalette& palette, qreal radius,
                               qreal width = 1.5);
    // `top` painted at `opacity` over the opaque `bottom`.
    static QColor blend(const QColor& top, const QColor& bottom, qreal opacity);
    // The relative luminance of a colour (0 black … 1 white) and the contrast ratio of two
    // colours (1 … 21), as WCAG defines them; alpha is ignored.
    static double relativeLuminance(const QColor& color);
    static double contrastRatio(const QColor& a, const QColor& b);

    // The application palette with placeholder texts (empty fields' hints) that read on the
    // field colour.
    static void makePlaceholdersReadable();

    // The application font in the given text style.
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

    // Makes `label` a caption: caption font, secondary colour, wrapping.
    static void makeCaption(QLabel* label);
    // Sets a label's text colour.
    static void setTextColor(QWidget* widget, const QColor& color);
};

} // namespace zenspan
