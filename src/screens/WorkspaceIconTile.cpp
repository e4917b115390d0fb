/*
 * Paints a workspace's icon tile straight from the live model object. Nothing is cached: a change
 * of icon, colour or palette only requests a repaint, and paintEvent() reads the current values
 * again.
 */
#include "screens/WorkspaceIconTile.h"

#include "widgets/SymbolIcons.h"
#include "model/Workspace.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace zenspan {

WorkspaceIconTile::WorkspaceIconTile(Workspace* workspace, int size, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_size(size) {
    setObjectName(QStringLiteral("workspaceIconTile"));
    setFixedSize(size, size);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    if (workspace) {
        // The signal names the property that changed, so edits to others, such as the name, cost
        // no repaint.
        connect(workspace, &PersistentModel::changed, this, [this](const char* property) {
            const QByteArray name(property);
            if (name == "icon" || name == "colorRaw")
                update();
        });
    }
}

Workspace* WorkspaceIconTile::workspace() const { return m_workspace.data(); }

QColor WorkspaceIconTile::fillColor(const Workspace& workspace, const QPalette& palette) {
    return workspace.color().color(palette);
}

bool WorkspaceIconTile::drawsSymbol(const QString& icon) { return SymbolIcons::contains(icon); }

void WorkspaceIconTile::paintEvent(QPaintEvent*) {
    // The QPointer turns null when the workspace is deleted; the tile then stays blank.
    if (!m_workspace)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_size, m_size);
    QPainterPath path;
    path.addRoundedRect(square, cornerRadius(m_size), cornerRadius(m_size));
    painter.fillPath(path, fillColor(*m_workspace, palette()));
    const QString icon = m_workspace->icon();
    if (!drawsSymbol(icon))
        return;
    const double side = symbolSize(m_size);
    // Centres the symbol: a 40-point tile has a 20-point symbol, so it starts at 10, 10.
    const QRectF symbolRect((m_size - side) / 2, (m_size - side) / 2, side, side);
    SymbolIcons::paint(painter, symbolRect, icon, Qt::white);
}

void WorkspaceIconTile::changeEvent(QEvent* event) {
    // A switch between light and dark comes as a new palette: draw the other shade.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The base class still needs the event for its own handling, whatever its type.
    QWidget::changeEvent(event);
}

} // namespace zenspan
