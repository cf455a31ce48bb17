#pragma once

#include "app/kit/views/VTRLView.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>

#include <QAbstractButton>
class VTRLDirectoryView;

// The default tab's grid of folder tiles (top-down). Its infos, one per folder, are
// dictionaries {"url", "icon", "filename", "selected"} sorted by "filename" as people read
// names; the tiles follow them. The Start button (not owned) is enabled while at least one
// tile is selected. Sets of folders are sorted lists without repeats.
class VTRLDirectoriesView : public VTRLView
{
    Q_OBJECT

public:
    // The grid for tiles of these required sizes in the bounds: every tile gets the
    // largest width and height S; k = min(floor(bounds width / S.width), n) per row, at
    // least 1; the rows fill from the top, left to right, from x0 = ceil(B.x + B.width / 2
    // − k × S.width / 2), so a short last row starts at the grid's left edge.
    struct Grid
    {
        QSizeF tileSize;
        int viewsPerRow = 0;
        int numberOfRows = 0;
        QList<QRectF> frames; // in the order of the sizes
    };
    static Grid calculateGrid(const QList<QSizeF>& requiredSizes, const QRectF& bounds);

    explicit VTRLDirectoriesView(QWidget* parent = nullptr);
    ~VTRLDirectoriesView() override;

    QList<QUrl> directories() const { return m_directories; }
    // Keeps the folders and rebuilds the infos and the tiles; no tile is selected
    // afterwards.
    void setDirectories(const QList<QUrl>& directories);

    QList<QVariantMap> directoryInfos() const { return m_directoryInfos; }
    // The tiles in the order of the infos.
    QList<VTRLDirectoryView*> tiles() const { return m_tiles; }

    // The "url" of every selected tile.
    QList<QUrl> selectedDirectories() const;
    // Marks the infos whose "url" is among the folders as selected, the others not, and
    // rebuilds the tiles. Folders that are not among the infos are ignored.
    void setSelectedDirectories(const QList<QUrl>& directories);

    QAbstractButton* startButton() const { return m_startButton; }
    void setStartButton(QAbstractButton* button);

    // 0 without tiles, else the rows × the tile height.
    qreal requiredHeight() const;

    void layoutSubviews() override;

signals:
    // A tile was ticked or cleared by the user or by the selection.
    void selectionChanged();

private:
    void updateDirectoryInfos();
    void removeAllSubviews();
    void updateSubviews();
    void updateStartButton();

    QList<QUrl> m_directories;
    QList<QVariantMap> m_directoryInfos;
    QList<VTRLDirectoryView*> m_tiles;
    QPointer<QAbstractButton> m_startButton;
};
