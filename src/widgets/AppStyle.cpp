#include "widgets/AppStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <functional>
#include <mutex>
#include <optional>

namespace zenspan {

namespace {

// Text is measured with a little to spare, so that drawing in whole colour steps and smoothed
// glyph edges keep it above the minimum.
constexpr double contrastMargin = 0.3;
constexpr qreal secondaryOpacity = 0.6;

// The weight to ask for to get text drawn at `weight` in `family`. Where the family has no face
// of that weight and one weight of its upright faces is nearest to it (as the font matching
// measures it, in whole tens), the face of that weight draws either; asked for at its own
// weight, the texts of both share one font (and its glyphs) instead of each making its own.
// Only below bold: no face is emboldened either way.
int drawnWeight(const QString& family, int weight) {
    if (weight >= QFont::Bold || family.isEmpty())
        return weight;
    static std::mutex mutex;
    static QHash<QString, QList<int>> uprightWeights;
    QList<int> weights;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = uprightWeights.constFind(family);
        if (it == uprightWeights.constEnd()) {
            QList<int> found;
            for (const QString& style : QFontDatabase::styles(family)) {
                if (!QFontDatabase::italic(family, style))
                    found.append(QFontDatabase::weight(family, style));
            }
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            it = uprightWeights.insert(family, found);
        }
        weights = *it;
    }
    if (weights.isEmpty() || weights.contains(weight))
        return weight;
    int nearest = -1;
    int nearestDistance = std::numeric_limits<int>::max();
    bool tied = false;
    for (const int w : std::as_const(weights)) {
        const int distance = std::abs((weight - w) / 10);
        if (distance < nearestDistance) {
            nearest = w;
            nearestDistance = distance;
            tied = false;
        } else if (distance == nearestDistance) {
            tied = true;
        }
    }
    return tied || nearest >= QFont::Bold || nearest <= 0 ? weight : nearest;
}

bool reads(const QColor& text, const QColor& background, double minimum = AppStyle::minimumContrast) {
    return AppStyle::contrastRatio(text, background) >= minimum + contrastMargin;
}

// `color` made darker (or lighter) in steps of 1 % lightness until `readable` accepts it.
std::optional<QColor> shadeUntil(QColor color, bool darken, const std::function<bool(const QColor&)>& readable) {
    for (int step = 0; step <= 100; ++step) {
        if (readable(color))
            return color;
        float h, s, l, a;
        color.getHslF(&h, &s, &l, &a);
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        color = QColor::fromHslF(h, s, l);
    }
    return std::nullopt;
}

// The least fading of `text` (from `opacity` up to opaque) over `background` that reads.
qreal readableOpacity(const QColor& text, const QColor& background, qreal opacity,
                      double minimum = AppStyle::minimumContrast) {
    while (opacity < 1.0 && !reads(AppStyle::blend(text, background, opacity), background, minimum))
        opacity = std::min(1.0, opacity + 0.05);
    return opacity;
}

// A text in `color` that reads on each of `backgrounds`.
QColor readableText(const QColor& color, const QList<QColor>& backgrounds,
                    double minimum = AppStyle::minimumContrast) {
    QList<QColor> opaque;
    double luminance = 0;
    for (const QColor& background : backgrounds) {
        opaque.append(AppStyle::blend(background, Qt::black, 1.0));
        luminance += AppStyle::relativeLuminance(opaque.last()) / double(backgrounds.size());
    }
    auto readable = [&](const QColor& c) {
        return std::all_of(opaque.cbegin(), opaque.cend(), [&](const QColor& b) { return reads(c, b, minimum); });
    };
    const QColor start = AppStyle::blend(color, Qt::black, 1.0);
    // Away from the backgrounds first: darker on light ones, lighter on dark ones.
    const bool darken = luminance > AppStyle::relativeLuminance(start);
    if (auto shade = shadeUntil(start, darken, readable))
        return *shade;
    if (auto shade = shadeUntil(start, !darken, readable))
        return *shade;
    return luminance > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

QColor AppStyle::hue(Status status) {
    switch (status) {
    case Status::positive:
        return green();
    case Status::caution:
        return orange();
    case Status::negative:
        return red();
    }
    return orange();
}

QColor AppStyle::secondary(const QWidget* widget) {
    const QPalette& palette = widget ? widget->palette() : QApplication::palette();
    QColor color = palette.color(QPalette::WindowText);
    const QColor window = blend(palette.color(QPalette::Window), Qt::black, 1.0);
    color.setAlphaF(float(readableOpacity(color, window, secondaryOpacity)));
    return color;
}

QColor AppStyle::secondaryOn(const QColor& text, const QColor& background) {
    const QColor opaque = blend(background, Qt::black, 1.0);
    return blend(text, opaque, readableOpacity(text, opaque, secondaryOpacity));
}

QColor AppStyle::boundary(const QColor& color, const QColor& background) {
    return readableText(color, {background}, minimumBoundaryContrast);
}

QColor AppStyle::outline(const QWidget* widget) {
    const QPalette& palette = widget ? widget->palette() : QApplication::palette();
    const QColor window = blend(palette.color(QPalette::Window), Qt::black, 1.0);
    const QColor text = palette.color(QPalette::WindowText);
    return blend(text, window, readableOpacity(text, window, 0.15, minimumBoundaryContrast));
}

QColor AppStyle::statusText(Status status, const QWidget* widget) {
    const QPalette& palette = widget ? widget->palette() : QApplication::palette();
    return readableText(hue(status), {palette.color(QPalette::Window), palette.color(QPalette::Base)});
}

void AppStyle::makePlaceholdersReadable() {
    QPalette palette = QApplication::palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor placeholder =
            secondaryOn(palette.color(group, QPalette::Text), palette.color(group, QPalette::Base));
        if (palette.color(group, QPalette::PlaceholderText) != placeholder) {
            palette.setColor(group, QPalette::PlaceholderText, placeholder);
            changed = true;
        }
    }
    if (changed)
        QApplication::setPalette(palette);
}

QColor AppStyle::separator(const QWidget* widget) {
    QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    color.setAlphaF(0.15);
    return color;
}

QFrame* AppStyle::makeDivider(QWidget* parent) {
    // Filled by hand: a plain frame line is drawn in the full text colour.
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, separator(parent));
    divider->setPalette(palette);
    return divider;
}

QColor AppStyle::accent(const QWidget* widget) {
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight);
}

QColor AppStyle::blend(const QColor& top, const QColor& bottom, qreal opacity) {
    const qreal a = std::clamp(opacity * top.alphaF(), 0.0, 1.0);
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

double AppStyle::relativeLuminance(const QColor& color) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double AppStyle::contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

AppStyle::Filled AppStyle::prominent(const QPalette& palette, qreal opacity) {
    const QColor window = blend(palette.color(QPalette::Window), Qt::black, 1.0);
    QColor fill = blend(palette.color(QPalette::Highlight), window, 1.0);
    QColor text = blend(palette.color(QPalette::HighlightedText), fill, 1.0);
    // What the eye sees: the fill faded over the window, the text faded over that.
    auto readable = [&](const QColor& f, const QColor& t) {
        const QColor shownFill = blend(f, window, opacity);
        return reads(blend(t, shownFill, opacity), shownFill);
    };
    auto adjust = [&](const QColor& f, const QColor& t) {
        const bool darken = relativeLuminance(t) > relativeLuminance(f);
        return shadeUntil(f, darken, [&](const QColor& c) { return readable(c, t); });
    };
    if (auto adjusted = adjust(fill, text))
        return {*adjusted, text};
    // A text colour that no shade of the fill makes readable (a mid grey): white or black, the
    // one farther from the fill first.
    QColor first(Qt::white), second(Qt::black);
    if (contrastRatio(second, fill) > contrastRatio(first, fill))
        std::swap(first, second);
    for (const QColor& candidate : {first, second}) {
        if (auto adjusted = adjust(fill, candidate))
            return {*adjusted, candidate};
    }
    return {QColor(Qt::black), QColor(Qt::white)};
}

void AppStyle::paintFocusRing(QPainter& painter, const QRectF& line, const QPalette& palette, qreal radius,
                              qreal width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(prominent(palette).fill, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, radius, radius);
    painter.restore();
}

QFont AppStyle::font(TextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
    // The family the application font is drawn in (its sizes and weights all are).
    const QString family = QFontInfo(font).family();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::largeTitle:
        font.setPointSizeF(base * 2.1);
        break;
    case TextStyle::title2:
        font.setPointSizeF(base * 1.6);
        break;
    case TextStyle::headline:
        font.setPointSizeF(base);
        if (weight == QFont::Normal)
            weight = QFont::DemiBold;
        break;
    case TextStyle::body:
        break;
    case TextStyle::callout:
        font.setPointSizeF(base * 0.95);
        break;
    case TextStyle::caption:
        font.setPointSizeF(base * 0.85);
        break;
    }
    font.setWeight(QFont::Weight(drawnWeight(family, weight)));
    return font;
}

void AppStyle::makeCaption(QLabel* label) {
    label->setFont(font(TextStyle::caption));
    label->setWordWrap(true);
    setTextColor(label, secondary(label));
}

void AppStyle::setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace zenspan
