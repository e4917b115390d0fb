#include "widgets/AppStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zenspan {

QColor AppStyle::secondary(const QWidget* widget) {
    QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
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
    // What the eye sees: the fill faded over the window, the text faded over that; with a little
    // to spare, so that drawing in whole colour steps and smoothed glyph edges keep it above.
    auto readable = [&](const QColor& f, const QColor& t) {
        const QColor shownFill = blend(f, window, opacity);
        return contrastRatio(blend(t, shownFill, opacity), shownFill) >= minimumContrast + 0.3;
    };
    auto adjust = [&](QColor f, const QColor& t) -> std::optional<QColor> {
        const bool darken = relativeLuminance(t) > relativeLuminance(f);
        for (int step = 0; step <= 100; ++step) {
            if (readable(f, t))
                return f;
            float h, s, l, a;
            f.getHslF(&h, &s, &l, &a);
            l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
            f = QColor::fromHslF(h, s, l);
        }
        return std::nullopt;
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

QFont AppStyle::font(TextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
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
    font.setWeight(weight);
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
