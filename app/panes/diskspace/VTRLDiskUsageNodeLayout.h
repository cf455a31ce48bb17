#pragma once

#include "app/panes/diskspace/VTRLDiskUsageNode.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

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

// Draws the cells levels - 1 steps below the node into a painter of the size, the node's
// own rectangle filling it (a leaf met above that level drawn in its place): fill, border,
// label and highlight of each. The map draws with levels 3. Makes the titles it draws
// (main thread). The painter's state is left as it was.
void drawDiskUsageNodeTree(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                           qreal height);
// One node's cell, or the cells below it while levels is not 1. The painter is flipped
// (y up) and translated as drawDiskUsageNodeTree sets it; t is the tree's scale.
void drawDiskUsageNode(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                       qreal height, const QTransform& t);

// The four steps of a cell, each leaving the painter's state as it was.
void fillDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
void strokeDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
// The title centred in the cell inset by 2, upright; along a tall cell it is cut in, it
// turns to read from bottom to top; none in a cell too small for one line.
void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
void highlightDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r);
