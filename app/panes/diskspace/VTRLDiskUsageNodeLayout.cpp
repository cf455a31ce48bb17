#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPainterPath>
#include <QPen>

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
        r.setX(origin);
        r.setWidth(extent);
    } else {
        r.setY(origin);
        r.setHeight(extent);
    }
}

void setAcross(QRectF& r, qint32 axis, qreal origin, qreal extent)
{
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
    diskUsageNodeLayout(root, 0, QRectF(QPointF(0, 0), root->options->baseSize));
}

void diskUsageNodeLayout(VTRLDiskUsageNode* node, qint32 axis, const QRectF& rect)
{
    node->layoutRect = rect;
    node->drawRect = rect;
    node->layoutAxis = axis;
    const double scale =
        node->childrenSegmentTotal > 0 ? alongExtent(rect, axis) / node->childrenSegmentTotal : 0;
    QRectF cursor = rect;
    for (const auto& child : node->children) {
        const double extent = (child->childrenSegmentTotal + child->segmentValue) * scale;
        if (axis == 0) {
            cursor.setWidth(extent);
            diskUsageNodeLayout(child.get(), 1, cursor);
            cursor.moveLeft(cursor.x() + extent);
        } else {
            cursor.setHeight(extent);
            diskUsageNodeLayout(child.get(), 0, cursor);
            cursor.moveTop(cursor.y() + extent);
        }
    }
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    if (!node->children.empty() && options && (options->lengthScale < 1 || options->widthScale < 1))
        diskUsageNodeFitChildren(node, axis);
}

void diskUsageNodeFitChildren(VTRLDiskUsageNode* node, qint32 axis)
{
    if (!node->options)
        return;
    const VTRLDiskUsageNodeDrawingOptions& options = *node->options;
    const QRectF& L = node->layoutRect;
    QRectF D = node->drawRect;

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
            const QRectF u = diskUsageNodeUnionRect(inner.front());
            const double ratio = node->leafSegmentTotal / node->childrenSegmentTotal;
            const QRectF& lastInner = inner.back()->drawRect;
            const float end = std::fmax(float(origin + extent),
                                        float(alongOrigin(lastInner, axis) + alongExtent(lastInner, axis)));
            const double start = end - (end - alongOrigin(u, axis)) / (1 - ratio);
            origin = qreal(std::fmin(float(origin), float(start)));
            extent = end - origin;
        }
    }
    setAlong(D, axis, origin, extent);

    const qreal across = length * (qreal(options.widthScale) * acrossExtent(L, axis)) / extent;
    setAcross(D, axis, acrossOrigin(D, axis) + (acrossExtent(D, axis) - across) / 2, across);
    node->drawRect = D;
}

QRectF diskUsageNodeUnionRect(const VTRLDiskUsageNode* node)
{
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
    const QSizeF base = node->options ? node->options->baseSize : QSizeF(1, 1);
    return QTransform::fromScale(width / node->drawRect.width() / base.width(),
                                 height / node->drawRect.height() / base.height());
}

void drawDiskUsageNodeTree(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                           qreal height)
{
    if (!node)
        return;
    painter.save();
    // The layout's y grows upward: flip once, so the cell arithmetic below runs in its units.
    painter.translate(0, height);
    painter.scale(1, -1);
    const QTransform t = diskUsageNodeScaleTransform(node, width, height);
    painter.translate(-t.map(node->drawRect.topLeft()));
    for (const auto& child : node->children)
        drawDiskUsageNode(child.get(), painter, levels - 1, width, height, t);
    painter.restore();
}

void drawDiskUsageNode(const VTRLDiskUsageNode* node, QPainter& painter, quint64 levels, qreal width,
                       qreal height, const QTransform& t)
{
    if (levels != 1 && !node->children.empty()) {
        for (const auto& child : node->children)
            drawDiskUsageNode(child.get(), painter, levels - 1, width, height, t);
        return;
    }
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    if (!options)
        return;
    QRectF r = t.mapRect(node->drawRect);
    if (options->drawBorder) {
        const qreal grow = (qreal(options->borderWidth) - 1) / 2;
        r.adjust(grow, grow, -grow, -grow);
    }
    if (options->colorizationMode != DiskUsageColorization::None)
        fillDiskUsageNodePath(node, painter, r);
    if (options->drawBorder)
        strokeDiskUsageNodePath(node, painter, r);
    drawDiskUsageNodeLabel(node, painter, r);
    if (node->highlighted)
        highlightDiskUsageNodePath(node, painter, r);
}

void fillDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    if (!node->color)
        return;
    painter.save();
    painter.fillRect(r, qColor(*node->color));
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

void drawDiskUsageNodeLabel(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    const VTRLDiskUsageNodeDrawingOptions* options = node->options;
    if (!options || !options->drawTitle)
        return;
    const std::optional<QString> title = diskUsageNodeTitle(node);
    if (!title || title->isEmpty())
        return;
    const QRectF i = r.adjusted(kLabelInset, kLabelInset, -kLabelInset, -kLabelInset);
    const QPointF c = i.center();
    const qreal tw = node->titleSize.width();
    const qreal th = node->titleSize.height();

    qreal w = 0;
    bool rotated = false;
    if (i.width() > i.height() || !(tw > i.width())) {
        if (!(i.height() > th))
            return;
        w = std::min(i.width(), tw);
    } else {
        if (!(i.width() > th))
            return;
        w = std::min(i.height(), tw);
        rotated = true;
    }
    painter.save();
    // Undo the flip about the centre so the text stands upright; along a tall cell turn a
    // quarter counter-clockwise, so it reads from bottom to top.
    painter.translate(c);
    painter.scale(1, -1);
    if (rotated)
        painter.rotate(-90);
    const VTRLDiskUsageTitleAttributes& attributes = options->titleTextAttributes;
    KitStyle::drawString(painter, *title, QRectF(-w / 2, -th / 2, w, th), attributes.font,
                         attributes.foregroundColor, attributes.lineBreakMode);
    painter.restore();
}

void highlightDiskUsageNodePath(const VTRLDiskUsageNode* node, QPainter& painter, const QRectF& r)
{
    painter.save();
    painter.fillRect(r, qColor(node->options->highlightBlendColor));
    painter.setPen(QPen(qColor(node->options->highlightBorderColor), kHighlightLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.restore();
}
