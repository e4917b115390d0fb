#include "widgets/AppStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace zenspan {

QColor AppStyle::secondary(const QWidget* widget) {
    QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

QColor AppStyle::accent(const QWidget* widget) {
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight);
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
