#pragma once

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace zenspan {

class Workspace;

// The small coloured square that stands for a workspace: its icon symbol in white, half the
// tile's size, on a rounded square of the workspace's colour (corner radius a quarter of the
// size). Follows the workspace's icon and colour, and the light or dark palette, as they
// change. Hidden from accessibility: the row that shows it carries the name.
// Object name: "workspaceIconTile".
class WorkspaceIconTile final : public QWidget {
    Q_OBJECT
public:
    WorkspaceIconTile(Workspace* workspace, int size, QWidget* parent = nullptr);

    int tileSize() const { return m_size; }
    Workspace* workspace() const;

    // The point size of the symbol and the corner radius for a tile of `size`.
    static double symbolSize(int size) { return 0.5 * size; }
    static double cornerRadius(int size) { return 0.25 * size; }
    // The fill: the workspace's colour (blue for an unknown stored colour) in the light or
    // dark shade that `palette` stands for.
    static QColor fillColor(const Workspace& workspace, const QPalette& palette);
    // Whether the tile draws a symbol for `icon` (a name the symbol table does not know draws
    // the coloured square alone).
    static bool drawsSymbol(const QString& icon);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<Workspace> m_workspace;
    int m_size;
};

} // namespace zenspan
