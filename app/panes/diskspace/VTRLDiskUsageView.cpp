/*
 * Draws a disk-usage tree as a map of cells the user can move through, or the progress of a scan
 * while there is no tree to show. The picture is kept in m_contentImage; whatever changes it calls
 * redrawContent, and the next paint draws it anew. displayNode moves to another node by drawing
 * that node's picture and zooming it over the old one, and finishZoom then makes it current.
 * Pointer motion looks up a cell in the cached layout, marks its nodes and starts the tooltip's
 * delay. The tooltip is a window of its own, whose mouse events come back through eventFilter.
 * Nodes are held as plain pointers and are not deleted here.
 */
#include "app/panes/diskspace/VTRLDiskUsageView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "app/panes/diskspace/VTRLDiskUsageViewDelegate.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEasingCurve>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The drawn cells: two levels below the node shown.
constexpr quint64 kLevels = 3;
// The progress texts' margin to the view's edges, their gap to the centre line, the
// narrowest a name's value leaves at the right, and the gap above the sum.
constexpr qreal kProgressMargin = 16;
constexpr qreal kProgressGap = 4;
constexpr qreal kProgressValueMargin = 20;
constexpr qreal kProgressSumGap = 8;
const QSizeF kMeasuringBox(10000, 10000);

QFont progressFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), 16);
}

QSizeF progressTextSize(const QString& text)
{
    return KitStyle::boundingSize(text, progressFont(), kMeasuringBox,
                                  KitStyle::LineBreakMode::TruncateMiddle);
}

// The ease-in timing: a cubic Bézier through (0.42, 0) and (1, 1).
QEasingCurve easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// Works with y growing upward: the names sit at the bottom, the counts at the top, labels ending 4
// left of the centre line and values starting 4 right of it. With a height of 400 and rows of 20,
// the directory name is at y 16, the file name at 36, the sum at 316, the directory count at 344
// and the file count at 364.
std::vector<VTRLDiskUsageView::ProgressRect>
VTRLDiskUsageView::progressRects(const QSizeF& viewSize, const std::array<QSizeF, 5>& labelSizes,
                                 const std::array<QSizeF, 5>& valueSizes, bool showsNames)
{
    const qreal w = viewSize.width();
    const qreal h = viewSize.height();
    const qreal valueX = w / 2 + kProgressGap;
    auto labelRect = [&](ProgressRow row, qreal y) {
        const QSizeF size = labelSizes[row];
        const qreal x = w / 2 - size.width() - kProgressGap;
        // A label too wide for its half is pinned to the left margin instead of running off the
        // view.
        if (x < kProgressMargin)
            return QRectF(kProgressMargin, y, w - kProgressValueMargin, size.height());
        return QRectF(x, y, size.width(), size.height());
    };
    auto valueRect = [&](ProgressRow row, const QRectF& label, qreal width) {
        // Centred on the label's height, so the two stay level when their heights differ.
        const QSizeF size = valueSizes[row];
        return QRectF(valueX, label.y() + label.height() / 2 - size.height() / 2, width, size.height());
    };

    std::vector<ProgressRect> rects;
    if (showsNames) {
        const QRectF directory = labelRect(DirectoryRow, kProgressMargin);
        const QRectF file = labelRect(FileRow, kProgressMargin + labelSizes[DirectoryRow].height());
        // A value starts at w/2 + 4, so this limit ends it at w - 16, the same margin as at the
        // left. In a width of 600 a name runs from 304 to at most 584.
        const qreal nameWidth = w / 2 - kProgressValueMargin;
        rects.push_back(
            {DirectoryRow, directory,
             valueRect(DirectoryRow, directory, std::min(valueSizes[DirectoryRow].width(), nameWidth))});
        rects.push_back(
            {FileRow, file, valueRect(FileRow, file, std::min(valueSizes[FileRow].width(), nameWidth))});
    }
    const QRectF files = labelRect(FileCountRow, h - kProgressMargin - labelSizes[FileCountRow].height());
    const QRectF directories = labelRect(DirectoryCountRow, files.y() - labelSizes[FileCountRow].height());
    const QRectF sum =
        labelRect(CountRow, directories.y() - labelSizes[DirectoryCountRow].height() - kProgressSumGap);
    // Each entry carries its row, because without the names an entry's position in the list no
    // longer matches its row.
    rects.push_back({FileCountRow, files, valueRect(FileCountRow, files, valueSizes[FileCountRow].width())});
    rects.push_back({DirectoryCountRow, directories,
                     valueRect(DirectoryCountRow, directories, valueSizes[DirectoryCountRow].width())});
    rects.push_back({CountRow, sum, valueRect(CountRow, sum, valueSizes[CountRow].width())});
    return rects;
}

VTRLDiskUsageView::VTRLDiskUsageView(VTRLDiskUsageNodeDrawingOptions* options, QWidget* parent)
    : QWidget(parent), m_options(options)
{
    // Marking cells needs motion events with no button pressed, which Qt sends only with tracking
    // on.
    setMouseTracking(true);
    m_toolTipWindow = new VTRLDiskUsageToolTipWindow(kToolTipContentSize, this);
    // Lets eventFilter treat motion over the tooltip as motion over the map.
    m_toolTipWindow->installEventFilter(this);
    // One showing for each rest of the pointer; pointerMoved starts the timer again.
    m_toolTipTimer.setSingleShot(true);
    m_toolTipTimer.setInterval(kToolTipDelay);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &VTRLDiskUsageView::showToolTip);
}

VTRLDiskUsageView::~VTRLDiskUsageView()
{
    // Before the members its signals reach.
    delete m_zoomAnimation;
}

void VTRLDiskUsageView::setDiskUsageOptions(VTRLDiskUsageNodeDrawingOptions* options)
{
    m_options = options;
    // Other options colour the cells anew.
    update();
}

void VTRLDiskUsageView::setToolTipDelay(std::chrono::milliseconds delay)
{
    // Zero or a negative delay restores the default.
    m_toolTipTimer.setInterval(delay.count() > 0 ? delay : kToolTipDelay);
}

void VTRLDiskUsageView::setZoomDuration(std::chrono::milliseconds duration)
{
    // Read when a zoom starts, so one already running keeps its duration. Zero or less restores
    // the default.
    m_zoomDuration = duration.count() > 0 ? duration : kZoomDuration;
}

// ---- Tree and nodes -----------------------------------------------------------------------

void VTRLDiskUsageView::setRootNode(VTRLDiskUsageNode* node)
{
    // Comes first, so a tooltip still waiting cannot show nodes of the tree being replaced.
    clean();
    // Dropped without finishZoom, which would make the zoom's target, a node of the previous tree,
    // the current one.
    delete m_zoomAnimation;
    m_nextNode = nullptr;
    m_nextContentImage = QImage();
    // The same root again keeps its tree; the flag of another tree is not ours to touch.
    if (node && node == m_rootNode)
        for (VTRLDiskUsageNode* highlighted : m_highlightedNodes)
            diskUsageNodeSetHighlighted(highlighted, false);
    m_highlightedNodes.clear();
    // cells() compares only the node's address and the view's size. Without this reset, a new tree
    // at the same address, or the same root laid out anew, would keep the old cells.
    m_cellsNode = nullptr;
    m_cells.clear();
    m_rootNode = node;
    m_currentNode = node;
    if (m_pathView)
        m_pathView->setNode(node);
    redrawContent();
}

void VTRLDiskUsageView::displayNode(VTRLDiskUsageNode* node)
{
    // With nothing to zoom from or to, the change takes effect at once.
    if (!m_currentNode || !node) {
        m_currentNode = node;
        if (m_pathView)
            m_pathView->setNode(node);
        redrawContent();
        return;
    }
    if (m_zoomAnimation) {
        // Stopping an animation before its end does not emit finished, so finishZoom is called by
        // hand. The running zoom thus jumps to its target, and the new one starts from there.
        m_zoomAnimation->stop();
        finishZoom();
    }
    m_nextNode = node;
    if (m_pathView)
        m_pathView->setNode(node);
    // m_currentNode stays the old node until finishZoom, so until then the content and the
    // pointer's cells remain those of the old node.
    m_nextContentImage = drawnImage(node);

    const qreal w = width();
    const qreal h = height();
    // The next node's cell as the current tree draws it.
    const QTransform t = diskUsageNodeScaleTransform(m_currentNode, w, h);
    // Taking away the current node's own corner puts the cell into the view's coordinates, still
    // with y growing upward.
    const QPointF origin = t.map(m_currentNode->drawRect.topLeft());
    const QRectF cell = t.mapRect(node->drawRect).translated(-origin);
    // A deeper node grows out of the centre of its cell. Any other, such as a parent picked in the
    // path view, starts at twice the view's size and shrinks into place around the view's centre.
    if (node->depth > m_currentNode->depth) {
        m_zoomStartSize = QSizeF(0, 0);
        m_zoomStartCentre = KitGeometry::flipPoint(cell.center(), h);
    } else {
        m_zoomStartSize = QSizeF(2 * w, 2 * h);
        m_zoomStartCentre.reset();
    }

    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(m_zoomDuration.count()));
    animation->setEasingCurve(easeIn());
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setZoomProgress(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, &VTRLDiskUsageView::finishZoom);
    m_zoomAnimation = animation;
    // The next image is already set and would be painted by any repaint, so its frame and opacity
    // must belong to this zoom from the start.
    setZoomProgress(0);
    animation->start();
}

void VTRLDiskUsageView::setZoomProgress(qreal progress)
{
    const QSizeF full = size();
    // QRect's own centre is in whole pixels, (399, 299) for a view of 800 × 600; QRectF gives the
    // true (400, 300).
    const QPointF centre = QRectF(rect()).center();
    // Size and centre move in a straight line from their start to the full view. Zooming out in a
    // view of 800 × 600 starts at 1600 × 1200; at 0.5 it is 1200 × 900 at (-200, -150), half
    // opaque.
    const QSizeF now = m_zoomStartSize + (full - m_zoomStartSize) * progress;
    const QPointF at =
        m_zoomStartCentre ? *m_zoomStartCentre + (centre - *m_zoomStartCentre) * progress : centre;
    m_nextContentFrame =
        QRectF(at.x() - now.width() / 2, at.y() - now.height() / 2, now.width(), now.height());
    m_nextContentOpacity = progress;
    update();
}

// Runs either from the animation's finished signal or directly from displayNode, when a new zoom
// cuts this one short.
void VTRLDiskUsageView::finishZoom()
{
    if (m_zoomAnimation) {
        // No later signal of the old animation may reach the view, where it would move or end the
        // next zoom.
        m_zoomAnimation->disconnect(this);
        // Possibly inside its own signal.
        m_zoomAnimation->deleteLater();
        m_zoomAnimation = nullptr;
    }
    m_currentNode = m_nextNode;
    m_nextNode = nullptr;
    // Moving the image out also ends the overlay, as paintEvent draws it while it is not null. The
    // image shows the node as it was when the zoom began, so a fresh drawing is asked for next.
    m_contentImage = std::exchange(m_nextContentImage, QImage());
    redrawContent();
}

const std::vector<VTRLDiskUsageCell>& VTRLDiskUsageView::cells() const
{
    // The layout is kept until the node or the view's size changes. A rebuild replaces the
    // vector's contents, so pointers to cells taken earlier must not be used after it.
    if (m_cellsNode != m_currentNode || m_cellsSize != QSizeF(size())) {
        m_cells = m_currentNode ? diskUsageNodeCells(m_currentNode, kLevels, width(), height())
                                : std::vector<VTRLDiskUsageCell>();
        m_cellsNode = m_currentNode;
        m_cellsSize = size();
    }
    return m_cells;
}

const VTRLDiskUsageCell* VTRLDiskUsageView::cellAtLocation(const QPointF& point) const
{
    if (!m_currentNode)
        return nullptr;
    // The layout's y grows upward.
    const QPointF p = KitGeometry::flipPoint(point, height());
    // Folder cells are passed over, so a point on one finds another cell there or nothing. The
    // result points into the cached cells.
    for (const VTRLDiskUsageCell& cell : cells())
        if (cell.kind != VTRLDiskUsageCell::Kind::Folder && cell.rect.contains(p))
            return &cell;
    return nullptr;
}

VTRLDiskUsageNode* VTRLDiskUsageView::nodeAtLocation(const QPointF& point) const
{
    const VTRLDiskUsageCell* cell = cellAtLocation(point);
    // Cells of other kinds give none, even though they can be marked and get a tooltip.
    return cell && cell->kind == VTRLDiskUsageCell::Kind::Node ? cell->nodes.front() : nullptr;
}

void VTRLDiskUsageView::setPathView(VTRLDiskUsagePathView* pathView)
{
    // The former path view must stop reporting here before the new one takes over. Passing the
    // same one again works too, as it is set once more below.
    if (m_pathView)
        m_pathView->setDelegate(nullptr);
    m_pathView = pathView;
    if (m_pathView)
        m_pathView->setDelegate(this);
}

void VTRLDiskUsageView::diskUsagePathViewDidSelectNode(VTRLDiskUsagePathView*, VTRLDiskUsageNode* node)
{
    displayNode(node);
}

void VTRLDiskUsageView::diskUsagePathViewSelectDirectories(VTRLDiskUsagePathView*)
{
    if (auto* delegate = dynamic_cast<VTRLDiskUsageViewDelegate*>(m_delegate.data()))
        delegate->diskUsageViewSelectDirectories(this);
}

// ---- Progress -------------------------------------------------------------------------------

void VTRLDiskUsageView::setFileCount(quint64 count)
{
    m_fileCount = count;
    // Only marks the picture as due, so several progress values set between two paints cost one
    // drawing.
    redrawContent();
}

void VTRLDiskUsageView::setDirectoryCount(quint64 count)
{
    m_directoryCount = count;
    redrawContent();
}

void VTRLDiskUsageView::setFileString(const QString& text)
{
    m_fileString = text;
    redrawContent();
}

void VTRLDiskUsageView::setDirectoryString(const QString& text)
{
    m_directoryString = text;
    redrawContent();
}

std::array<QString, 5> VTRLDiskUsageView::progressLabels() const
{
    // The order must be that of ProgressRow, which indexes these labels, the values and their
    // sizes alike.
    return {KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_SCAN_DIRECTORY_LABEL_")),
            KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_SCAN_FILE_LABEL_")),
            KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_SCAN_FILE_COUNT_LABEL_")),
            KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_SCAN_DIRECTORY_COUNT_LABEL_")),
            KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_SCAN_COUNT_LABEL_"))};
}

std::array<QString, 5> VTRLDiskUsageView::progressValues() const
{
    // Counts as plain digits, without grouping.
    return {m_directoryString, m_fileString, QString::number(m_fileCount), QString::number(m_directoryCount),
            QString::number(m_fileCount + m_directoryCount)};
}

std::vector<VTRLDiskUsageView::ProgressRect> VTRLDiskUsageView::progressRects() const
{
    const std::array<QString, 5> labels = progressLabels();
    const std::array<QString, 5> values = progressValues();
    std::array<QSizeF, 5> labelSizes;
    std::array<QSizeF, 5> valueSizes;
    for (size_t i = 0; i < labels.size(); ++i) {
        labelSizes[i] = progressTextSize(labels[i]);
        valueSizes[i] = progressTextSize(values[i]);
    }
    // The name rows appear once both names have been set; a null string means not set.
    return progressRects(size(), labelSizes, valueSizes,
                         !m_directoryString.isNull() && !m_fileString.isNull());
}

void VTRLDiskUsageView::drawProgressTexts(QPainter& painter) const
{
    const std::array<QString, 5> labels = progressLabels();
    const std::array<QString, 5> values = progressValues();
    const QFont font = progressFont();
    const qreal h = height();
    for (const ProgressRect& row : progressRects()) {
        // Indexed by the entry's row, not by its position in the list, which is shorter when the
        // names are left out.
        KitStyle::drawString(painter, labels[row.row], KitGeometry::flipRect(row.labelRect, h), font,
                             QColor::fromRgbF(0.25f, 0.25f, 0.25f), KitStyle::LineBreakMode::TruncateMiddle);
        KitStyle::drawString(painter, values[row.row], KitGeometry::flipRect(row.valueRect, h), font,
                             QColor::fromRgbF(0.5f, 0.5f, 0.5f), KitStyle::LineBreakMode::TruncateMiddle);
    }
}

// ---- Drawing --------------------------------------------------------------------------------

void VTRLDiskUsageView::redrawContent()
{
    m_contentDue = true;
    update();
}

QImage VTRLDiskUsageView::drawnImage(const VTRLDiskUsageNode* node)
{
    const qreal ratio = devicePixelRatioF();
    // Rounded up, so that a fractional ratio leaves no edge uncovered: a width of 333 at 1.5 is
    // 499.5 and takes 500 pixels.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // A view without area has no image; callers test for null before they paint with it.
    if (pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that all drawing is in the view's units rather than in
    // pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (node && m_options) {
        // The current node is drawn from the same cached cells that the pointer is tested against.
        // Another node, as at the start of a zoom, gets a layout of its own and leaves the cache
        // alone.
        if (node == m_currentNode)
            drawDiskUsageNodeTree(cells(), painter, height());
        else
            drawDiskUsageNodeTree(node, painter, kLevels, width(), height());
    }
    return image;
}

QImage VTRLDiskUsageView::contentImage()
{
    const qreal ratio = devicePixelRatioF();
    if (m_contentDue || m_contentImage.devicePixelRatio() != ratio ||
        m_contentImage.deviceIndependentSize() != QSizeF(size())) {
        // Either one missing means progress texts on white instead of a map, so displayNode with
        // no node shows them even while a root is set.
        const bool showsTree = m_rootNode && m_currentNode;
        m_contentImage = drawnImage(showsTree ? m_currentNode : nullptr);
        if (!showsTree && !m_contentImage.isNull()) {
            QPainter painter(&m_contentImage);
            drawProgressTexts(painter);
        }
        m_contentDue = false;
        ++m_contentDrawCount;
    }
    return m_contentImage;
}

void VTRLDiskUsageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage content = contentImage();
    if (!content.isNull())
        painter.drawImage(QPointF(0, 0), content);
    // Set only during a zoom; the next node's picture is scaled into its frame and fades in over
    // the old content.
    if (!m_nextContentImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_nextContentOpacity);
        painter.drawImage(m_nextContentFrame, m_nextContentImage);
    }
}

void VTRLDiskUsageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    redrawContent();
}

// ---- Pointer --------------------------------------------------------------------------------

void VTRLDiskUsageView::forgetHighlight()
{
    if (m_highlightedNodes.empty())
        return;
    // The mark is a flag in the node itself, so the nodes must still exist when this runs.
    for (VTRLDiskUsageNode* node : m_highlightedNodes)
        diskUsageNodeSetHighlighted(node, false);
    m_highlightedNodes.clear();
    redrawContent();
}

void VTRLDiskUsageView::highlight(const VTRLDiskUsageCell& cell)
{
    // Replaces the list without unmarking what was in it, so forgetHighlight has to come first, as
    // in pointerMoved.
    m_highlightedNodes = cell.nodes;
    for (VTRLDiskUsageNode* node : m_highlightedNodes)
        diskUsageNodeSetHighlighted(node, true);
    redrawContent();
}

void VTRLDiskUsageView::mouseMoveEvent(QMouseEvent* event)
{
    pointerMoved(event->position(), event->globalPosition());
}

void VTRLDiskUsageView::pointerMoved(const QPointF& point, const QPointF& globalPoint)
{
    // Each motion cancels the waiting tooltip and hides the shown one, so it appears only after
    // the pointer has rested for the whole delay. This also empties m_toolTipNodes, so it must
    // come before they are filled below.
    stopToolTipTimer();
    closeToolTipWindow();
    // The cells stay as they are while the highlight moves: only the image is drawn again.
    const VTRLDiskUsageCell* cell = cellAtLocation(point);
    // Motion within the same cell keeps the mark and saves a redraw; only the tooltip's delay
    // starts again.
    const bool same = cell && cell->nodes == m_highlightedNodes;
    if (!same)
        forgetHighlight();
    // Motion passed on from the tooltip, or sent while a button is held, can lie outside the view.
    if (cell && QRectF(rect()).contains(point)) {
        m_toolTipLocation = globalPoint;
        m_toolTipNodes = cell->nodes;
        m_toolTipTimer.start();
        if (!same)
            highlight(*cell);
    }
}

void VTRLDiskUsageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The tooltip window, shown under the pointer, may take the pointer from the map (an X
    // server gives it the pointer whatever input it lets through): the pointer is still over
    // the map, and the tooltip stays; what it does there the tooltip passes on.
    const QPoint pointer = QCursor::pos();
    if (m_toolTipWindow->isVisible() && m_toolTipWindow->geometry().contains(pointer) &&
        rect().contains(mapFromGlobal(pointer)))
        return;
    // With the tooltip shown the pointer may have gone onto it: the cell stays marked.
    if (!m_toolTipWindow->isVisible())
        forgetHighlight();
    // Only after the test above, which needs to know whether the tooltip was still showing.
    stopToolTipTimer();
    closeToolTipWindow();
}

bool VTRLDiskUsageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_toolTipWindow)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        // A motion over the tooltip is a motion over the map: the tooltip goes, the pointer
        // comes back to the map.
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        pointerMoved(mapFromGlobal(global), global);
        // Already handled as the map's own motion, so the tooltip window does not get it.
        return true;
    }
    if (event->type() == QEvent::Leave && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        // The pointer left the map from its tooltip.
        forgetHighlight();
        stopToolTipTimer();
        closeToolTipWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void VTRLDiskUsageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release. The flag tells the second release what it
    // ends; the first has by then been handled as a single click.
    if (event->button() == Qt::LeftButton)
        m_releaseEndsDoubleClick = true;
}

void VTRLDiskUsageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Reading the flag also clears it, so the next click counts as a single one again.
    const int clickCount = std::exchange(m_releaseEndsDoubleClick, false) ? 2 : 1;
    if (clickCount == 2) {
        if (highlightedNode() && m_target && m_doubleAction) {
            stopToolTipTimer();
            closeToolTipWindow();
            m_doubleAction(highlightedNode());
        }
        return;
    }
    if (highlightedNode() && highlightedNode()->type == DiskUsageType::Directory) {
        // Kept aside because forgetHighlight empties the list that highlightedNode reads.
        VTRLDiskUsageNode* folder = highlightedNode();
        forgetHighlight();
        // The button must come up over the marked folder; letting go elsewhere opens nothing.
        if (nodeAtLocation(event->position()) == folder)
            displayNode(folder);
    }
}

void VTRLDiskUsageView::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even without a menu, so the event does not go on to the parent widget.
    event->accept();
    closeToolTipWindow();
    stopToolTipTimer();
    if (m_menu)
        m_menu->popup(event->globalPos());
}

// ---- Tooltip --------------------------------------------------------------------------------

void VTRLDiskUsageView::clean()
{
    stopToolTipTimer();
    closeToolTipWindow();
}

void VTRLDiskUsageView::stopToolTipTimer()
{
    m_toolTipTimer.stop();
    // A timeout already on its way then finds no nodes and shows nothing.
    m_toolTipNodes.clear();
}

void VTRLDiskUsageView::closeToolTipWindow()
{
    // Hidden, not deleted: the same window serves the next tooltip.
    m_toolTipWindow->hide();
}

void VTRLDiskUsageView::showToolTip()
{
    // A timer stopped after it fired names nothing.
    const std::vector<VTRLDiskUsageNode*> nodes = std::exchange(m_toolTipNodes, {});
    if (nodes.empty())
        return;
    m_toolTipWindow->showForDiskUsageNodes(nodes, m_toolTipLocation);
}
