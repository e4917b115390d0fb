#pragma once

#include <QPushButton>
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

// A push button with HoverButtonStyle already applied.
class HoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoverButton(const QString& text,
                         HoverButtonStyle::Look look = HoverButtonStyle::Look::automatic,
                         QWidget* parent = nullptr);
};

} // namespace zenspan
