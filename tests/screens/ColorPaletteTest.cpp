/*
 * Checks the colour palette from the outside: how swatch indexes map to rows for a given column
 * count, and how a click moves the selection and is reported. The first test works on cell() and
 * the swatch order; the second clicks swatches and collects what colorChosen sends. The second
 * relies on the order the first proves.
 */
#include "ScreensWorld.h"

#include "screens/ColorPalette.h"
#include "screens/ColorSwatch.h"


namespace zenspan::screenstest {
namespace {

TEST(ColorPaletteTest, ColumnsDecideTheRows) {
    ColorPalette six(WorkspaceColor::blue, 6);
    ColorPalette eleven(WorkspaceColor::blue, 11);
    ASSERT_EQ(six.swatches().size(), 11);
    int rowsOfSix = 0;
    // Two counters are enough: eleven swatches in six columns fill row 0 with six and leave five
    // for row 1.
    QList<int> perRow(2, 0);
    for (int i = 0; i < 11; ++i) {
        const auto [row, column] = ColorPalette::cell(i, 6);
        rowsOfSix = qMax(rowsOfSix, row + 1);
        perRow[row] += 1;
        EXPECT_EQ(ColorPalette::cell(i, 11).first, 0);
    }
    EXPECT_EQ(rowsOfSix, 2);
    EXPECT_EQ(perRow, (QList<int>{6, 5}));
    // Swatches in the colours' order.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(eleven.swatches()[i]->option(), WorkspaceColor::allCases()[i]);
}

TEST(ColorPaletteTest, ChoosingASwatchSelectsItAndReportsEveryChoice) {
    ColorPalette palette(WorkspaceColor::orange, 11);
    QList<WorkspaceColor> chosen;
    QObject::connect(&palette, &ColorPalette::colorChosen, [&](WorkspaceColor c) { chosen.append(c); });
    // Finds a swatch by its colour's position in allCases(), which works only while swatches()
    // keeps that same order.
    auto swatch = [&](WorkspaceColor c) { return palette.swatches()[WorkspaceColor::allCases().indexOf(c)]; };
    EXPECT_TRUE(swatch(WorkspaceColor::orange)->isSelected());
    EXPECT_EQ(swatch(WorkspaceColor::teal)->accessibleName(), QStringLiteral("Teal"));

    swatch(WorkspaceColor::teal)->click();
    EXPECT_EQ(palette.selection(), WorkspaceColor::teal);
    EXPECT_TRUE(swatch(WorkspaceColor::teal)->isSelected());
    EXPECT_FALSE(swatch(WorkspaceColor::orange)->isSelected());
    // The selected colour chosen again still sets the selection (to the same value).
    swatch(WorkspaceColor::teal)->click();
    EXPECT_TRUE(swatch(WorkspaceColor::teal)->isSelected());
    EXPECT_EQ(chosen, (QList<WorkspaceColor>{WorkspaceColor::teal, WorkspaceColor::teal}));
    EXPECT_EQ(palette.accessibleName(), QStringLiteral("Color"));
}

} // namespace
} // namespace zenspan::screenstest
