#pragma once

#include "model/WorkspaceColor.h"

#include <QList>
#include <QWidget>

class QGridLayout;

namespace zenspan {

class ColorSwatch;
class FocusGroup;

// The colour picker: one ColorSwatch per workspace colour, in the colours' order, in a grid of
// `columns` fixed 26-point columns, 6 points apart both ways, aligned to the leading edge. The
// swatch of the selected colour is marked; choosing a swatch sets the selection (again, when it
// is already selected) and emits colorChosen. One accessible group named "Color", and one stop
// of the Tab chain: Tab comes to the chosen swatch, the arrow keys go to the others, Space
// chooses.
// Object name: "colorPalette".
class ColorPalette final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;

    ColorPalette(WorkspaceColor selection, int columns, QWidget* parent = nullptr);

    WorkspaceColor selection() const { return m_selection; }
    // The owner's binding: marks `color` without emitting colorChosen.
    void setSelection(WorkspaceColor color);
    int columns() const { return m_columns; }
    const QList<ColorSwatch*>& swatches() const { return m_swatches; }

    // Row and column of the swatch at `index` in a grid of `columns`.
    static QPair<int, int> cell(int index, int columns) { return {index / columns, index % columns}; }

signals:
    void colorChosen(WorkspaceColor color);

private:
    void choose(WorkspaceColor color);

    WorkspaceColor m_selection;
    int m_columns;
    QList<ColorSwatch*> m_swatches;
    FocusGroup* m_focus = nullptr;
};

} // namespace zenspan
