/*
 * Checks the workspace icon tile by its size rules and by painting it into an image and reading
 * pixels. The static helpers give symbol size, corner radius and fill colour without a widget, and
 * the image tests then show that painting agrees with them. Pixel positions below belong to a tile
 * of 40, whose symbol square runs from 10 to 30.
 */
#include "ScreensWorld.h"

#include "screens/WorkspaceIconTile.h"

#include <QImage>
#include <QPalette>

namespace zenspan::screenstest {
namespace {

class WorkspaceIconTileTest : public ScreensWorld {
protected:
    // The image starts transparent and DrawChildren leaves out the window background, so a pixel
    // the tile does not paint keeps alpha 0. The corner check needs this.
    QImage render(WorkspaceIconTile& tile) {
        QImage image(tile.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(WorkspaceIconTileTest, GeometryFollowsTheSize) {
    // The symbol is half the tile and the corner radius a quarter: 40 gives 20 and 10, and 28
    // gives a symbol of 14.
    EXPECT_DOUBLE_EQ(WorkspaceIconTile::symbolSize(40), 20);
    EXPECT_DOUBLE_EQ(WorkspaceIconTile::cornerRadius(40), 10);
    EXPECT_DOUBLE_EQ(WorkspaceIconTile::symbolSize(28), 14);
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    WorkspaceIconTile tile(w, 40);
    EXPECT_EQ(tile.size(), QSize(40, 40));
}

TEST_F(WorkspaceIconTileTest, DrawsTheWorkspaceColourWithAWhiteSymbol) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    w->setColorRaw(QStringLiteral("teal"));
    WorkspaceIconTile tile(w, 40);
    const QImage image = render(tile);
    // Rounded corners stay clear; the edge midpoint carries the colour; the symbol is white.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(image.pixel(20, 1)).rgb(), WorkspaceColor(WorkspaceColor::teal).nsColor(std::nullopt).rgb());
    // One nearly white pixel in the symbol's square is enough; its shape is not checked.
    bool hasWhite = false;
    for (int y = 10; y < 30 && !hasWhite; ++y)
        for (int x = 10; x < 30 && !hasWhite; ++x)
            hasWhite = QColor(image.pixel(x, y)).lightness() > 240;
    EXPECT_TRUE(hasWhite);
}

TEST_F(WorkspaceIconTileTest, UnknownColourIsBlueAndUnknownIconDrawsNoSymbol) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    w->setColorRaw(QStringLiteral("Blue"));  // not a stored colour name
    w->setIcon(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(WorkspaceIconTile::drawsSymbol(w->icon()));
    WorkspaceIconTile tile(w, 40);
    const QImage image = render(tile);
    // The range from 8 to 31 covers the symbol's square with two pixels to spare, so any trace of
    // a symbol would fail.
    const QRgb blue = WorkspaceColor(WorkspaceColor::blue).nsColor(std::nullopt).rgb();
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x)
            ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), blue) << x << "," << y;
}

TEST_F(WorkspaceIconTileTest, GraphiteFollowsTheAppearance) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    w->setColorRaw(QStringLiteral("graphite"));
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    // The Window colour of the palette picks the shade: a light window gets the darker grey, a
    // dark window the lighter one.
    EXPECT_EQ(WorkspaceIconTile::fillColor(*w, light), QColor(0x3A, 0x3A, 0x3C));
    EXPECT_EQ(WorkspaceIconTile::fillColor(*w, dark), QColor(0x63, 0x63, 0x66));
    WorkspaceIconTile tile(w, 40);
    // Painting uses the tile's own palette, so no palette for the whole application is needed.
    tile.setPalette(dark);
    EXPECT_EQ(QColor(render(tile).pixel(20, 1)), QColor(0x63, 0x63, 0x66));
}

} // namespace
} // namespace zenspan::screenstest
