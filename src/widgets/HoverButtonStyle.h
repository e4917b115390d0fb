#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>
#include <optional>

namespace zenspan {

// The style of the application's ordinary text buttons: the platform's bordered button (the
// bordered-prominent one, filled with the accent colour, for the `prominent` look), drawn at
// 0.85 opacity until the pointer is over it, then at full opacity and 4 % larger; a disabled
// button keeps the platform's disabled look at full opacity and does not grow. Hover changes
// ease out over 0.12 s.
//
// Any QAbstractButton can take the style (apply); windows whose buttons should take it unless
// they have their own (the main, statistics and settings windows) call installAsDefault on
// their top widget, which styles every push button placed inside them, now or later.
class HoverButtonStyle {
public:
    enum class Look { automatic, bordered, prominent };

    HoverButtonStyle() = delete;

    // What a button of this style shows in each state.
    static qreal opacity(bool enabled, bool hovered) { return enabled && !hovered ? 0.85 : 1.0; }
    static qreal scale(bool enabled, bool hovered) { return enabled && hovered ? 1.04 : 1.0; }

    // Gives `button` the style with `look` (replacing a look given before).
    static void apply(QAbstractButton* button, Look look = Look::automatic);
    // The look `button` carries, or none when it does not have this style.
    static std::optional<Look> lookOf(const QAbstractButton* button);
    // Whether the pointer is over the styled button (false for unstyled ones).
    static bool isHovered(const QAbstractButton* button);

    // Every QPushButton inside `window` that has no look of its own gets `look` when it is
    // first shown (a window's default button style).
    static void installAsDefault(QWidget* window, Look look = Look::automatic);
};

// A push button with HoverButtonStyle already applied, and room beside its label: at least
// `horizontalPadding` between the label and each side of the button (the platform's own push
// buttons leave a few pixels, and a long label then touches the border).
class HoverButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 14;

    explicit HoverButton(const QString& text,
                         HoverButtonStyle::Look look = HoverButtonStyle::Look::automatic,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The width of the label: icon, the space after it, and text.
    int labelWidth() const;

private:
    QSize padded(QSize size) const;

    // The text's advance in the button's font, measured once for each text and font: the
    // layouts ask for both hints several times over, and each asks for the width.
    struct TextWidth {
        QString text;
        QFont font;
        int width = 0;
    };
    mutable std::optional<TextWidth> m_textWidth;
};

} // namespace zenspan
