#pragma once

#include "app/panes/diskspace/VTRLDiskUsageNode.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <vector>

// The slice-and-dice layout of the disk-usage map and the drawing of its cells. A node's
// rectangle is cut into strips, one per child in child order, along its axis; each child
// cuts its strip along the other axis. Rectangles are in layout units with y growing
// upward; the drawing flips them onto the painter (y' = height - y).

// Lays the root's tree out in (0, 0, the options' base size) on axis 0. After the update.
void diskUsageNodeLayoutRoot(VTRLDiskUsageNode* root);
// Lays a node and its subtree out in the rectangle: axis 0 slices along x (children left to
// right, full height), axis 1 along y (children with growing y, full width); each strip's
// extent is its share (segment value + children's total) of the node's children's total,
// none when that total is 0. Nodes with children are fitted afterwards when a scale is
// below 1.
void diskUsageNodeLayout(VTRLDiskUsageNode* node, qint32 axis, const QRectF& rect);
// Shrinks the node's drawRect by the length and width scales around its layoutRect, keeping
// its children's drawn cells inside it.
void diskUsageNodeFitChildren(VTRLDiskUsageNode* node, qint32 axis);
// The union of the drawRects of the node and all below it.
QRectF diskUsageNodeUnionRect(const VTRLDiskUsageNode* node);
// The scale that maps the node's drawRect onto a view of the size (factors width / drawRect
// width / base width and height / drawRect height / base height).
QTransform diskUsageNodeScaleTransform(const VTRLDiskUsageNode* node, qreal width, qreal height);

// One cell of the map as drawn into a view.
struct VTRLDiskUsageCell
{
    enum class Kind
    {
        // A node's own cell.
        Node,
        // A run of neighbouring slices, each too narrow for its border, drawn as one shaded
        // cell without labels.
        Remainder,
        // A folder at the level looked at, drawn as its children: only its name is drawn,
        // over them. Not hit.
        Folder,
    };
    Kind kind = Kind::Node;
    // In the view's units, y growing upward, the shown node's rectangle from (0, 0).
    QRectF rect;
    // The node; for a remainder the slices of the run, in order.
    std::vector<VTRLDiskUsageNode*> nodes;
};

// The cells levels - 1 steps below the node in a view of the size, the node's own rectangle
// filling it (a leaf met above that level stands in its place), in drawing order: each
// folder of the first level below the node comes just before its own cells. Neighbouring
// slices of one parent that do not fit their border become one remainder (a lone one too),
// which takes the place of all they hold.
std::vector<VTRLDiskUsageCell> diskUsageNodeCells(const VTRLDiskUsageNode* node, quint64 levels, qreal width,
                                                  qreal height);

// Draws the cells of diskUsageNodeCells into a painter of the size: the fill and border of
// each, then the labels, largest cell first, each only where it overlaps none drawn before
// it (a folder's name, on its plate, comes before its children's), then the highlight. The
// map draws with levels 3. Makes the titles it draws (main thread). The painter's state is
// left as it was.
void drawDiskUsageNodeTree(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                           qreal height);
void drawDiskUsageNodeTree(const std::vector<VTRLDiskUsageCell>& cells, QPainter& painter, qreal height);

// The four steps of a cell, each leaving the painter's state as it was. The painter is
// flipped (y up) as drawDiskUsageNodeTree sets it; r is the cell as drawn.
void fillDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
void strokeDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
// The title centred in the cell inset by 2, upright; along a tall cell it is cut in, it
// turns to read from bottom to top; none in a cell too small for one line.
// The colour a cell's name is drawn in on the cell's fill: the options' own colour on a light
// fill (or none), white on a dark one, chosen by the fill's luminance.
QColor diskUsageLabelColorOnFill(const QColor& labelColor, const std::optional<QColor>& fill);

void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
void highlightDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
// A remainder's fill: the remainder colour hatched in the shade colour.
void fillDiskUsageRemainderPath(const VTRLDiskUsageNodeDrawingOptions& options, QPainter& painter,
                                const QRectF& r);

// Where the title of the node goes in the cell r (as drawn): the area it covers, y up, and
// whether it turns along a tall cell; none when it has no title or the cell is too small
// for one line. With `plate`, the area grows by the plate a folder's name is drawn on.
struct VTRLDiskUsageLabelPlace
{
    QRectF area;
    qreal width = 0;
    bool rotated = false;
};
std::optional<VTRLDiskUsageLabelPlace> diskUsageNodeLabelPlace(const VTRLDiskUsageNode* node, const QRectF& r,
                                                               bool plate = false);
// The labels of the cells, in the order they are drawn: largest cell first (so a folder's
// name, on its plate, before its children's), each only where it overlaps no label before
// it; remainders have none.
struct VTRLDiskUsageCellLabel
{
    const VTRLDiskUsageCell* cell;
    VTRLDiskUsageLabelPlace place;
};
std::vector<VTRLDiskUsageCellLabel> diskUsageCellLabels(const std::vector<VTRLDiskUsageCell>& cells);

// The title at its place, in the folder's face when `folder`, the plate not included.
void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r,
                            const VTRLDiskUsageLabelPlace& place, bool folder);
