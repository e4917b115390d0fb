/*
 * Builds a grid of swatches whose clicks come back through a callback to choose(), which has
 * setSelection() move the mark and the Tab stop together, then signals the owner.
 */
#include "screens/ColorPalette.h"

#include "screens/ColorSwatch.h"
#include "support/Localization.h"
#include "widgets/FocusGroup.h"

#include <QGridLayout>

namespace zenspan {

// At least one column, since cell() divides by the count.
ColorPalette::ColorPalette(WorkspaceColor selection, int columns, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_columns(qMax(1, columns)) {
    setObjectName(QStringLiteral("colorPalette"));
    setAccessibleName(localized("Color"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(spacing);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QList<WorkspaceColor>& all = WorkspaceColor::allCases();
    for (int i = 0; i < all.size(); ++i) {
        const WorkspaceColor color = all[i];
        auto* swatch = new ColorSwatch(color, color == selection, [this, color] { choose(color); }, this);
        // With 11 columns, index 12 lands in row 1, column 1.
        const auto [row, column] = cell(i, m_columns);
        grid->addWidget(swatch, row, column);
        m_swatches.append(swatch);
    }
    // Keeps columns without a swatch at full cell width.
    for (int c = 0; c < m_columns; ++c)
        grid->setColumnMinimumWidth(c, ColorSwatch::cellSize);
    m_focus = new FocusGroup(QList<QAbstractButton*>(m_swatches.cbegin(), m_swatches.cend()), m_columns, this);
    // The swatches are already marked; this call sets the Tab stop, so m_focus must exist by now.
    setSelection(selection);
}

void ColorPalette::setSelection(WorkspaceColor color) {
    m_selection = color;
    for (ColorSwatch* swatch : m_swatches) {
        swatch->setSelected(swatch->option() == color);
        // Tab comes to the chosen colour.
        if (swatch->option() == color)
            m_focus->setCurrent(swatch);
    }
}

// Selects first, so slots connected directly already read the new colour from selection().
void ColorPalette::choose(WorkspaceColor color) {
    setSelection(color);
    emit colorChosen(color);
}

} // namespace zenspan
