/*
 * Shows folders as a centred grid of selectable tiles and keeps a start button enabled while a
 * tile is selected. setDirectories turns the URLs into sorted info maps, updateSubviews replaces
 * the tiles with one per map, and layoutSubviews places them through calculateGrid. The current
 * selection is read from the tiles; setSelectedDirectories writes it into the maps and rebuilds
 * the tiles from them.
 */
#include "app/shell/directories/VTRLDirectoriesView.h"

#include "app/shell/directories/DirectoryRows.h"
#include "app/shell/directories/VTRLDirectoryView.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

// Gives all tiles one common size and centres the columns in the bounds. Five tiles of 100 x 80 in
// a width of 350 give 3 per row, (5 + 3 - 1) / 3 = 2 rows and a left edge of 175 - 150 = 25, so
// index 4 lands in row 1, column 1, at (125, 80).
VTRLDirectoriesView::Grid VTRLDirectoriesView::calculateGrid(const QList<QSizeF>& requiredSizes,
                                                             const QRectF& bounds)
{
    Grid grid;
    const int count = int(requiredSizes.size());
    if (count == 0)
        return grid;
    // Width and height grow separately, so sizes of 100 x 50 and 80 x 70 make a tile of 100 x 70.
    for (const QSizeF& size : requiredSizes)
        grid.tileSize = grid.tileSize.expandedTo(size);
    const qreal tileWidth = grid.tileSize.width();
    int perRow = tileWidth > 0 ? int(std::floor(bounds.width() / tileWidth)) : count;
    // The cap at count centres a short single row as a group. The lower limit of 1 covers bounds
    // narrower than a tile and keeps the divisions below from dividing by zero.
    grid.viewsPerRow = std::max(1, std::min(perRow, count));
    grid.numberOfRows = std::max(1, (count + grid.viewsPerRow - 1) / grid.viewsPerRow);
    const qreal x0 = std::ceil(bounds.x() + bounds.width() / 2 - grid.viewsPerRow * tileWidth / 2);
    for (int index = 0; index < count; ++index) {
        const int row = index / grid.viewsPerRow;
        const int column = index % grid.viewsPerRow;
        grid.frames.append(
            QRectF(x0 + column * tileWidth, row * grid.tileSize.height(), tileWidth, grid.tileSize.height()));
    }
    return grid;
}

VTRLDirectoriesView::VTRLDirectoriesView(QWidget* parent) : VTRLView(parent) {}

VTRLDirectoriesView::~VTRLDirectoriesView() = default;

void VTRLDirectoriesView::setDirectories(const QList<QUrl>& directories)
{
    m_directories = directories;
    updateDirectoryInfos();
    updateSubviews();
}

void VTRLDirectoriesView::updateDirectoryInfos()
{
    // The new maps have no "selected" entry, which reads as false, so setDirectories leaves all
    // tiles unselected.
    m_directoryInfos.clear();
    for (const QUrl& url : std::as_const(m_directories))
        m_directoryInfos.append(DirectoryRows::rowForURL(url));
    DirectoryRows::sortByFilename(m_directoryInfos);
}

void VTRLDirectoriesView::removeAllSubviews()
{
    for (VTRLDirectoryView* tile : std::as_const(m_tiles)) {
        // deleteLater keeps the tile alive until control returns to the event loop. Until then it
        // must neither report changes nor stay visible over its replacement.
        tile->disconnect(this);
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
}

void VTRLDirectoriesView::updateSubviews()
{
    removeAllSubviews();
    for (const QVariantMap& info : std::as_const(m_directoryInfos)) {
        auto* tile = new VTRLDirectoryView(this);
        tile->setDirectoryInfo(info);
        // Set before the connection is made, so that building the tiles does not emit
        // selectionChanged.
        tile->setSelected(info.value(QStringLiteral("selected")).toBool());
        connect(tile, &VTRLDirectoryView::selectedChanged, this, [this] {
            updateStartButton();
            emit selectionChanged();
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles.append(tile);
    }
    // Needs the complete list, because the largest tile decides the size of all.
    layoutSubviews();
    updateStartButton();
}

QList<QUrl> VTRLDirectoriesView::selectedDirectories() const
{
    QList<QUrl> selected;
    for (const VTRLDirectoryView* tile : m_tiles)
        if (tile->selected())
            selected.append(tile->directoryInfo().value(QStringLiteral("url")).toUrl());
    // The result is in URL order, not in the order of the tiles.
    return DirectoryRows::sortedSet(selected);
}

void VTRLDirectoriesView::setSelectedDirectories(const QList<QUrl>& directories)
{
    // Folders missing from the argument are deselected, and URLs that match no row have no effect.
    for (QVariantMap& info : m_directoryInfos)
        info.insert(QStringLiteral("selected"),
                    directories.contains(info.value(QStringLiteral("url")).toUrl()));
    updateSubviews();
    emit selectionChanged();
}

void VTRLDirectoriesView::setStartButton(QAbstractButton* button)
{
    m_startButton = button;
    updateStartButton();
}

void VTRLDirectoriesView::updateStartButton()
{
    if (!m_startButton)
        return;
    // False for an empty list, so the button is disabled when there are no tiles.
    const bool any = std::any_of(m_tiles.cbegin(), m_tiles.cend(),
                                 [](const VTRLDirectoryView* tile) { return tile->selected(); });
    m_startButton->setEnabled(any);
}

qreal VTRLDirectoriesView::requiredHeight() const
{
    if (m_tiles.isEmpty())
        return 0;
    QList<QSizeF> sizes;
    for (const VTRLDirectoryView* tile : m_tiles)
        sizes.append(tile->requiredSize());
    // The number of rows follows from the current width, so the height has to be asked for again
    // after a change of width.
    const Grid grid = calculateGrid(sizes, QRectF(rect()));
    return grid.numberOfRows * grid.tileSize.height();
}

void VTRLDirectoriesView::layoutSubviews()
{
    QList<QSizeF> sizes;
    for (const VTRLDirectoryView* tile : std::as_const(m_tiles))
        sizes.append(tile->requiredSize());
    const Grid grid = calculateGrid(sizes, QRectF(rect()));
    // calculateGrid returns one frame per size, in the same order, so the index fits both lists.
    for (int index = 0; index < m_tiles.size(); ++index)
        m_tiles.at(index)->setFrame(grid.frames.at(index).toRect());
}
