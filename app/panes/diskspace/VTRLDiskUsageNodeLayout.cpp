/*
 * Turns a tree of disk-usage nodes into nested rectangles and paints them. Layout comes first:
 * diskUsageNodeLayoutRoot divides the base rectangle recursively, switching axis at each level,
 * and stores layoutRect and drawRect in the nodes. diskUsageNodeCells then reads the drawRects,
 * scales them to the view and returns a flat list of node, folder and remainder cells.
 * drawDiskUsageNodeTree paints that list in passes, taking label positions from
 * diskUsageCellLabels. Cells and labels refer to the tree by plain pointers, so the tree must
 * outlive them, and a new layout makes existing cell rectangles stale.
 */
#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"

#include "app/kit/drawing/KitStyle.h"

#include <QBrush>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The label's distance from the cell's edges.
constexpr qreal kLabelInset = 2;
// The line width of the highlight's outline (the context's default).
constexpr qreal kHighlightLineWidth = 1;

// Along: x and width on axis 0, y and height on axis 1; across: the other pair.
qreal alongOrigin(const QRectF& r, qint32 axis)
{
    return axis == 0 ? r.x() : r.y();
}
qreal alongExtent(const QRectF& r, qint32 axis)
{
    return axis == 0 ? r.width() : r.height();
}
qreal acrossOrigin(const QRectF& r, qint32 axis)
{
    return axis == 0 ? r.y() : r.x();
}
qreal acrossExtent(const QRectF& r, qint32 axis)
{
    return axis == 0 ? r.height() : r.width();
}

void setAlong(QRectF& r, qint32 axis, qreal origin, qreal extent)
{
    if (axis == 0) {
        // setX moves the left edge and leaves the right one in place, which alters the width. The
        // extent therefore has to be set after the origin, and the same holds for y and height.
        r.setX(origin);
        r.setWidth(extent);
    } else {
        r.setY(origin);
        r.setHeight(extent);
    }
}

void setAcross(QRectF& r, qint32 axis, qreal origin, qreal extent)
{
    // The axes are 0 and 1, so 1 - axis is the other one.
    setAlong(r, 1 - axis, origin, extent);
}

QColor qColor(const VTRLDeviceColor& color)
{
    return color.toQColor();
}

} // namespace

void diskUsageNodeLayoutRoot(VTRLDiskUsageNode* root)
{
    if (!root || !root->options)
        return;
    // The root divides its width among its children, they divide their heights, and so on down.
    // Without options there is no base size, and the nodes keep the rectangles they had.
    diskUsageNodeLayout(root, 0, QRectF(QPointF(0, 0), root->options->baseSize));
}

void diskUsageNodeLayout(VTRLDiskUsageNode* node, qint32 axis, const QRectF& rect)
{
    node->layoutRect = rect;
    // drawRect starts out equal to layoutRect. It differs afterwards only where
    // diskUsageNodeFitChildren shrinks or stretches a node that has children; leaves keep their
    // full slice in this pass.
    node->drawRect = rect;
    node->layoutAxis = axis;
    // Layout units per unit of segment value. A rectangle 1 wide with a total of 10 gives 0.1, so
    // a child worth 4 becomes 0.4 wide. A total of zero gives a scale of zero, and the children
    // collapse to empty slices instead of dividing by zero.
    const double scale =
        node->childrenSegmentTotal > 0 ? alongExtent(rect, axis) / node->childrenSegmentTotal : 0;
    QRectF cursor = rect;
    for (const auto& child : node->children) {
        // A child's share is its own value plus the total of its children.
        const double extent = (child->childrenSegmentTotal + child->segmentValue) * scale;
        if (axis == 0) {
            cursor.setWidth(extent);
            diskUsageNodeLayout(child.get(), 1, cursor);
            // moveLeft shifts the whole slice and keeps its size, so the next child starts where
            // this one ended. The extent across the axis stays that of the parent.
            cursor.moveLeft(cursor.x() + extent);
        } else {
            cursor.setHeight(extent);
            diskUsageNodeLayout(child.get(), 0, cursor);
            cursor.moveTop(cursor.y() + extent);
        }
    }
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    // Runs after the loop because the fit reads the children's drawRects, which are final only
    // once their own layout has returned. At full scale in both directions there is nothing to
    // fit.
    if (!node->children.empty() && options && (options->lengthScale < 1 || options->widthScale < 1))
        diskUsageNodeFitChildren(node, axis);
}

// Recomputes only this node's drawRect; the children are read and not moved. The cell is first
// scaled about its centre along the axis, then stretched where the cells of its children reach
// further, and finally narrowed across to make up for the stretch.
void diskUsageNodeFitChildren(VTRLDiskUsageNode* node, qint32 axis)
{
    if (!node->options)
        return;
    const VTRLDiskUsageNodeDrawingOptions& options = *node->options;
    const QRectF& L = node->layoutRect;
    QRectF D = node->drawRect;

    // With a lengthScale of 0.8 and an extent of 1, the length is 0.8 and the origin moves in by
    // 0.1, which centres the cell.
    const qreal length = qreal(options.lengthScale) * alongExtent(L, axis);
    qreal origin = alongOrigin(D, axis) + (alongExtent(D, axis) - length) / 2;
    qreal extent = length;

    if (!node->children.empty()) {
        const std::size_t leaves = std::size_t(node->leafChildCount);
        if (leaves == 0) {
            // Every child has children: keep the children's drawn cells inside.
            const QRectF& first = node->children.front()->drawRect;
            const QRectF& last = node->children.back()->drawRect;
            origin = qreal(std::fmin(float(origin), float(alongOrigin(first, axis))));
            extent = qreal(std::fmax(float(extent), float(alongExtent(last, axis))));
        } else if (const std::vector<VTRLDiskUsageNode*> inner = diskUsageNodeCopyInnerChildren(node);
                   leaves < node->children.size() && !inner.empty()) {
            // With both leaves and inner children, the inner ones are taken to fill the far end of
            // the axis. The union covers the whole subtree of the first inner child, so deeper
            // cells that stick out count as well.
            const QRectF u = diskUsageNodeUnionRect(inner.front());
            // The leaves' share of the total. The inner children hold the remaining 1 - ratio.
            const double ratio = diskUsageNodeLeafSegmentTotal(node) / node->childrenSegmentTotal;
            const QRectF& lastInner = inner.back()->drawRect;
            const float end = std::fmax(float(origin + extent),
                                        float(alongOrigin(lastInner, axis) + alongExtent(lastInner, axis)));
            // Extends the inner children's span backwards to make room for the leaves in
            // proportion. With an end of 1, a union starting at 0.4 and a ratio of 0.25, the span
            // of 0.6 is three quarters of the whole, so the full length is 0.8 and the start is
            // 0.2.
            const double start = end - (end - alongOrigin(u, axis)) / (1 - ratio);
            origin = qreal(std::fmin(float(origin), float(start)));
            extent = end - origin;
        }
    }
    setAlong(D, axis, origin, extent);

    // Keeps the area that the two scales ask for. If the length of 0.8 was stretched to an extent
    // of 1 and the scaled width is 0.5, the cell becomes 0.4 across, and both products are 0.4.
    const qreal across = length * (qreal(options.widthScale) * acrossExtent(L, axis)) / extent;
    setAcross(D, axis, acrossOrigin(D, axis) + (acrossExtent(D, axis) - across) / 2, across);
    node->drawRect = D;
}

QRectF diskUsageNodeUnionRect(const VTRLDiskUsageNode* node)
{
    // Starts from the node's own cell and takes in every descendant, not just the direct children,
    // because a fitted cell can differ from the slice it was given.
    QRectF united = node->drawRect;
    for (const auto& child : node->children) {
        const QRectF below = diskUsageNodeUnionRect(child.get());
        // Qt's union drops empty rectangles; the map's keeps every corner.
        const qreal left = std::min(united.left(), below.left());
        const qreal top = std::min(united.top(), below.top());
        const qreal right = std::max(united.right(), below.right());
        const qreal bottom = std::max(united.bottom(), below.bottom());
        united = QRectF(left, top, right - left, bottom - top);
    }
    return united;
}

QTransform diskUsageNodeScaleTransform(const VTRLDiskUsageNode* node, qreal width, qreal height)
{
    // The factors make the node's own drawRect fill the view, so any node can serve as the map's
    // top. With a base of 1 × 1 and a drawRect 0.25 wide, a view 400 wide gives a factor of 1600.
    const QSizeF base = node->options ? node->options->baseSize : QSizeF(1, 1);
    return QTransform::fromScale(width / node->drawRect.width() / base.width(),
                                 height / node->drawRect.height() / base.height());
}

namespace {

struct CellGeometry
{
    QTransform t;
    QPointF origin;
    const VTRLDiskUsageNodeDrawingOptions* options;

    QRectF rectOf(const VTRLDiskUsageNode* node) const
    {
        // Subtracting the origin puts the corner of the top node's drawRect at 0, 0, wherever that
        // node lies in the whole layout.
        return t.mapRect(node->drawRect).translated(-origin);
    }
};

void collectCells(VTRLDiskUsageNode* parent, quint64 levels, const CellGeometry& g,
                  std::vector<VTRLDiskUsageCell>& out);

// A child's own cell, or its name and the cells below it.
void placeCell(VTRLDiskUsageNode* node, quint64 levels, const CellGeometry& g,
               std::vector<VTRLDiskUsageCell>& out)
{
    // The count includes the node's own level, so 1 means it is drawn as a single cell even if it
    // has children. A node without children is one cell at whatever level it is reached.
    if (levels != 1 && !node->children.empty()) {
        // The folder entry goes in ahead of the cells below it and covers the same area as they
        // do. It carries a name but is not filled.
        out.push_back({VTRLDiskUsageCell::Kind::Folder, g.rectOf(node), {node}});
        collectCells(node, levels - 1, g, out);
        return;
    }
    out.push_back({VTRLDiskUsageCell::Kind::Node, g.rectOf(node), {node}});
}

// The cells of the parent's children drawn with `levels`.
void collectCells(VTRLDiskUsageNode* parent, quint64 levels, const CellGeometry& g,
                  std::vector<VTRLDiskUsageCell>& out)
{
    // Neighbouring children that are too narrow, gathered until a wide enough one or the end of
    // the list closes the run. With a border of 0.5, widths of 10, 1, 1 and 8 give a cell, a
    // remainder of two nodes and another cell.
    std::vector<VTRLDiskUsageNode*> run;
    QRectF runRect;
    const auto flush = [&] {
        if (!run.empty())
            out.push_back({VTRLDiskUsageCell::Kind::Remainder, runRect, std::move(run)});
        // A moved-from vector has no specified content, so it is emptied explicitly before the
        // next run uses it.
        run.clear();
    };
    for (const auto& owned : parent->children) {
        VTRLDiskUsageNode* child = owned.get();
        const QRectF r = g.rectOf(child);
        // The test comes before placeCell, so a folder that is too narrow joins the remainder
        // whole and its children get no cells.
        if (!diskUsageRectFitsBorder(r, *g.options)) {
            // The slices of a run lie side by side: their union is the remainder's cell.
            runRect = run.empty() ? r : runRect.united(r);
            run.push_back(child);
            continue;
        }
        // Closing the run first keeps the cells in the order of the children.
        flush();
        placeCell(child, levels, g, out);
    }
    // A run that reaches the last child has no wider sibling to close it.
    flush();
}

// The cell as drawn: grown by (border - 1) / 2 on each side while there is a border.
QRectF drawnRect(QRectF r, const VTRLDiskUsageNodeDrawingOptions& options)
{
    if (options.drawBorder) {
        // At a border of 0.5 this is -0.25, and adjust then moves each edge outwards by 0.25. A
        // border of 1 leaves the rectangle as it is, and a thicker one moves the edges inwards.
        const qreal grow = (qreal(options.borderWidth) - 1) / 2;
        r.adjust(grow, grow, -grow, -grow);
    }
    return r;
}

// The room around a folder's name on its plate, and its corners.
constexpr qreal kPlateMargin = 3;
constexpr qreal kPlateRadius = 3;

} // namespace

std::vector<VTRLDiskUsageCell> diskUsageNodeCells(const VTRLDiskUsageNode* node, quint64 levels, qreal width,
                                                  qreal height)
{
    std::vector<VTRLDiskUsageCell> cells;
    // An empty list stands for nothing to draw. A node without children also gives one, since the
    // top node gets no cell of its own.
    if (!node || !node->options || levels == 0)
        return cells;
    CellGeometry g;
    g.t = diskUsageNodeScaleTransform(node, width, height);
    // Needs the finished transform: the origin is the node's corner in view units, not in layout
    // units.
    g.origin = g.t.map(node->drawRect.topLeft());
    // Must be set before collectCells, which dereferences it for the border test.
    g.options = node->options;
    // The cells hold the tree's nodes for the view to mark; drawing them changes nothing.
    collectCells(const_cast<VTRLDiskUsageNode*>(node), levels - 1, g, cells);
    return cells;
}

// Chooses which cells get a label, largest area first, and drops a label that would overlap one
// already placed. The results point into the given vector, so it must stay alive and unchanged
// while they are in use.
std::vector<VTRLDiskUsageCellLabel> diskUsageCellLabels(const std::vector<VTRLDiskUsageCell>& cells)
{
    std::vector<VTRLDiskUsageCellLabel> labels;
    std::vector<const VTRLDiskUsageCell*> labelled;
    for (const VTRLDiskUsageCell& cell : cells)
        if (cell.kind != VTRLDiskUsageCell::Kind::Remainder)
            labelled.push_back(&cell);
    const auto area = [](const VTRLDiskUsageCell* cell) { return cell->rect.width() * cell->rect.height(); };
    // The stable sort keeps list order among equal areas. A folder with a single child of the same
    // size therefore comes before that child and takes the place first.
    std::stable_sort(
        labelled.begin(), labelled.end(),
        [&](const VTRLDiskUsageCell* a, const VTRLDiskUsageCell* b) { return area(a) > area(b); });
    for (const VTRLDiskUsageCell* cell : labelled) {
        const VTRLDiskUsageNode* node = cell->nodes.front();
        if (!node->options)
            continue;
        const std::optional<VTRLDiskUsageLabelPlace> place = diskUsageNodeLabelPlace(
            node, drawnRect(cell->rect, *node->options), cell->kind == VTRLDiskUsageCell::Kind::Folder);
        // Compares the areas the labels occupy, plates included, not the cells. A folder and a
        // cell inside it can both be named if their texts stay apart.
        if (!place || std::any_of(labels.begin(), labels.end(), [&](const VTRLDiskUsageCellLabel& taken) {
                return taken.place.area.intersects(place->area);
            }))
            continue;
        labels.push_back({cell, *place});
    }
    return labels;
}

void drawDiskUsageNodeTree(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                           qreal height)
{
    if (!node)
        return;
    drawDiskUsageNodeTree(diskUsageNodeCells(node, levels, width, height), painter, height);
}

void drawDiskUsageNodeTree(const std::vector<VTRLDiskUsageCell>& cells, QPainter& painter, qreal height)
{
    if (cells.empty())
        return;
    // The options of the first node serve for the whole list, so all cells must come from one map,
    // and each must hold at least one node.
    const VTRLDiskUsageNodeDrawingOptions& options = *cells.front().nodes.front()->options;
    painter.save();
    // The layout's y grows upward: flip once, so the cell arithmetic below runs in its units.
    painter.translate(0, height);
    // After both steps y = 0 is the bottom of the view: at a height of 300, a cell corner at y =
    // 10 lands 290 below the top. The order matters, because the shift has to happen before the
    // axis is turned over.
    painter.scale(1, -1);

    using Kind = VTRLDiskUsageCell::Kind;
    // Fills and borders of all cells come before any label. A folder's name lies across its
    // children, and cells painted later would cover it.
    for (const VTRLDiskUsageCell& cell : cells) {
        const QRectF r = drawnRect(cell.rect, options);
        if (cell.kind == Kind::Node) {
            if (options.colorizationMode != DiskUsageColorization::None)
                fillDiskUsageNodePath(cell.nodes.front(), painter, r);
        } else if (cell.kind == Kind::Remainder) {
            fillDiskUsageRemainderPath(options, painter, r);
        } else {
            // A folder is shown by the cells of its children, so filling or outlining it here
            // would paint over them or double their borders.
            continue;
        }
        if (options.drawBorder)
            strokeDiskUsageNodePath(cell.nodes.front(), painter, r);
    }

    if (options.drawTitle) {
        for (const VTRLDiskUsageCellLabel& label : diskUsageCellLabels(cells)) {
            const bool folder = label.cell->kind == Kind::Folder;
            if (folder) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(qColor(options.folderTitlePlateColor));
                painter.drawRoundedRect(label.place.area, kPlateRadius, kPlateRadius);
                painter.restore();
            }
            // The rectangle must be the one the place was computed from, since the label's centre
            // is derived from it again.
            drawDiskUsageNodeLabel(label.cell->nodes.front(), painter, drawnRect(label.cell->rect, options),
                                   label.place, folder);
        }
    }

    // Highlights come last so that their translucent fill and outline also lie over the labels.
    for (const VTRLDiskUsageCell& cell : cells) {
        if (cell.kind == Kind::Folder)
            continue;
        // A remainder lights up as a whole when any node in it is highlighted, because its nodes
        // have no cells of their own.
        if (std::any_of(cell.nodes.begin(), cell.nodes.end(),
                        [](const VTRLDiskUsageNode* n) { return n->highlighted; }))
            highlightDiskUsageNodePath(cell.nodes.front(), painter, drawnRect(cell.rect, options));
    }
    painter.restore();
}

void fillDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    // A node without a colour stays unfilled, and the background shows through.
    const std::optional<VTRLDeviceColor> color = diskUsageNodeColor(node);
    if (!color)
        return;
    painter.save();
    painter.fillRect(r, qColor(*color));
    painter.restore();
}

void strokeDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    painter.save();
    painter.setPen(QPen(qColor(node->options->borderColor), qreal(node->options->borderWidth)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.restore();
}

std::optional<VTRLDiskUsageLabelPlace> diskUsageNodeLabelPlace(const VTRLDiskUsageNode* node, const QRectF& r,
                                                               bool plate)
{
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    if (!options)
        return std::nullopt;
    const std::optional<QString> title = diskUsageNodeTitle(node);
    if (!title || title->isEmpty())
        return std::nullopt;
    const qreal margin = plate ? kPlateMargin : 0;
    // The plate's margin is taken off in addition to the inset, so the plate, which grows back by
    // that margin, still keeps the inset from the cell's edge. In tiny cells the result can have a
    // negative size, which the height and width tests below reject.
    const QRectF i =
        r.adjusted(kLabelInset + margin, kLabelInset + margin, -kLabelInset - margin, -kLabelInset - margin);
    const QPointF c = i.center();
    // A folder's name is set in its own face, measured here: only a few are drawn.
    const QSizeF titleSize =
        plate ? KitStyle::boundingSize(*title, options->folderTitleTextAttributes.font, QSizeF(1e6, 1e6),
                                       options->folderTitleTextAttributes.lineBreakMode)
              : node->titleSize;
    const qreal tw = titleSize.width();
    const qreal th = titleSize.height();

    VTRLDiskUsageLabelPlace place;
    // Text runs horizontally in a wide cell, or in any cell whose width holds the whole title;
    // otherwise it is turned. An inner area of 40 × 100 with a title of 60 × 14 is turned and
    // takes up 14 × 60.
    if (i.width() > i.height() || !(tw > i.width())) {
        if (!(i.height() > th))
            return std::nullopt;
        // A longer title is limited to the room there is, and the line break mode shortens it when
        // it is drawn. Its height is not reduced, so a cell that is too low gets no label.
        place.width = std::min(i.width(), tw);
        place.area = QRectF(c.x() - place.width / 2, c.y() - th / 2, place.width, th);
    } else {
        if (!(i.width() > th))
            return std::nullopt;
        place.width = std::min(i.height(), tw);
        place.rotated = true;
        place.area = QRectF(c.x() - th / 2, c.y() - place.width / 2, th, place.width);
    }
    // Only a folder's area grows here. width stays that of the text alone.
    place.area.adjust(-margin, -margin, margin, margin);
    return place;
}

QColor diskUsageLabelColorOnFill(const QColor& labelColor, const std::optional<QColor>& fill)
{
    if (!fill)
        return labelColor;
    // Relative luminance (sRGB weights on the stored components): below the middle a dark
    // label would vanish into the cell.
    const qreal luminance = 0.2126 * fill->redF() + 0.7152 * fill->greenF() + 0.0722 * fill->blueF();
    return luminance < 0.45 ? QColor(Qt::white) : labelColor;
}

void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    if (!options || !options->drawTitle)
        return;
    // Places a single cell's label by itself, without a plate and without checking it against
    // other labels.
    if (const std::optional<VTRLDiskUsageLabelPlace> place = diskUsageNodeLabelPlace(node, r))
        drawDiskUsageNodeLabel(node, painter, r, *place, false);
}

void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r,
                            const VTRLDiskUsageLabelPlace& place, bool folder)
{
    const std::optional<QString> title = diskUsageNodeTitle(node);
    if (!title)
        return;
    const VTRLDiskUsageTitleAttributes& attributes =
        folder ? node->options->folderTitleTextAttributes : node->options->titleTextAttributes;
    const qreal margin = folder ? kPlateMargin : 0;
    const QPointF c =
        r.adjusted(kLabelInset + margin, kLabelInset + margin, -kLabelInset - margin, -kLabelInset - margin)
            .center();
    // Takes the plate's margin off again to get the text height: a folder area 20 high holds text
    // 14 high. In a turned label the height lies along x.
    const qreal th = place.rotated ? place.area.width() - 2 * margin : place.area.height() - 2 * margin;
    const qreal w = place.width;
    painter.save();
    // Undo the flip about the centre so the text stands upright; along a tall cell turn a
    // quarter counter-clockwise, so it reads from bottom to top.
    painter.translate(c);
    painter.scale(1, -1);
    if (place.rotated)
        painter.rotate(-90);
    // A folder's name stands on its own plate; a file's on the cell's fill.
    const std::optional<VTRLDeviceColor> fill = folder ? std::nullopt : diskUsageNodeColor(node);
    const QColor color =
        folder ? attributes.foregroundColor
               : diskUsageLabelColorOnFill(attributes.foregroundColor,
                                           fill ? std::optional<QColor>(qColor(*fill)) : std::nullopt);
    // The origin is now the centre of the cell, so a rectangle from -w / 2 and -th / 2 centres the
    // text in either direction.
    KitStyle::drawString(painter, *title, QRectF(-w / 2, -th / 2, w, th), attributes.font, color,
                         attributes.lineBreakMode);
    painter.restore();
}

void fillDiskUsageRemainderPath(const VTRLDiskUsageNodeDrawingOptions& options, QPainter& painter,
                                const QRectF& r)
{
    painter.save();
    painter.fillRect(r, qColor(options.remainderFillColor));
    // The pattern paints only its diagonal lines, so the plain fill has to come first and stays
    // visible between them.
    painter.fillRect(r, QBrush(qColor(options.remainderShadeColor), Qt::BDiagPattern));
    painter.restore();
}

void highlightDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    painter.save();
    // The blend goes over what is already there, and the outline follows so that it is not tinted.
    // Its width is fixed and does not depend on borderWidth or drawBorder.
    painter.fillRect(r, qColor(node->options->highlightBlendColor));
    painter.setPen(QPen(qColor(node->options->highlightBorderColor), kHighlightLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.restore();
}
