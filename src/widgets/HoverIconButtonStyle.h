#pragma once

#include <QToolButton>

namespace zenspan {

// The style of small icon-only buttons (gear, trash, chevrons, plus and minus): the label at
// 0.75 opacity, 1.0 under the pointer, 0.35 while disabled; scaled by 1.15 under the pointer
// (enabled only) and by 0.92 while pressed (pressed wins); a ring around it while it has the
// keyboard focus. The whole rectangle takes clicks.
class HoverIconButtonStyle {
public:
    HoverIconButtonStyle() = delete;

    static qreal opacity(bool enabled, bool hovered) {
        return !enabled ? 0.35 : (hovered ? 1.0 : 0.75);
    }
    static qreal scale(bool enabled, bool hovered, bool pressed) {
        return pressed ? 0.92 : (hovered && enabled ? 1.15 : 1.0);
    }

    // Gives `button` the style: it paints its icon (or text) itself, without a frame.
    static void apply(QAbstractButton* button);
    static bool isStyled(const QAbstractButton* button);
    static bool isHovered(const QAbstractButton* button);
};

// A flat tool button showing a system symbol (SymbolIcons) in the secondary colour, in
// HoverIconButtonStyle. `pointSize` is the symbol's size; the button leaves room for the
// 1.15 growth. The tooltip and accessible name are the caller's.
class HoverIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit HoverIconButton(const QString& symbolName, int pointSize = 14,
                             QWidget* parent = nullptr);
    // Replaces the symbol (and its colour; invalid = the palette's secondary text colour).
    void setSymbol(const QString& symbolName, const QColor& color = QColor());
    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
    int m_pointSize;
};

} // namespace zenspan
