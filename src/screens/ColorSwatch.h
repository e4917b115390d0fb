#pragma once

#include "model/WorkspaceColor.h"

#include <QAbstractButton>
#include <functional>

namespace zenspan {

// One colour of the palette: a 22-point circle of the colour (its light or dark shade, as the
// palette in use stands for) in a 26-point cell; when selected, a 2-point ring in the window
// background colour inside the circle's edge and a 2-point ring of the colour inside the
// cell's edge; a rounded square around the cell while it has the keyboard focus. Clicking
// (or Space) calls `select`. Its accessible name is the colour's localized name, and
// it reports itself checked while selected.
// Object name: "colorSwatch" (property "colorRaw").
class ColorSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int circleSize = 22;
    static constexpr int cellSize = 26;

    ColorSwatch(WorkspaceColor option, bool isSelected, std::function<void()> select,
                QWidget* parent = nullptr);

    WorkspaceColor option() const { return m_option; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override { return QSize(cellSize, cellSize); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Selection follows the owner's choice, never a click by itself.
    void nextCheckState() override {}

private:
    WorkspaceColor m_option;
    std::function<void()> m_select;
};

} // namespace zenspan
