#pragma once

#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"
#include "app/panes/diskspace/VTRLDiskUsagePathViewDelegate.h"

#include <QImage>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VTRLDiskUsagePathView;
class VTRLDiskUsageToolTipWindow;
struct VTRLDiskUsageNode;
struct VTRLDiskUsageNodeDrawingOptions;

// The disk-usage map: the cells two levels below the node shown, drawn from the tree's
// layout (diskUsageNodeCells: slices too narrow for their border gathered into shaded
// remainders, the folders looked at named over their children); while no tree is set, the
// running scan's progress texts. The cell under the pointer is highlighted and gets a
// tooltip window after a delay (a remainder as a whole, its tooltip summing its slices); a
// click on a folder zooms into it with an animation, a double click and the context menu go
// to the controller, and the path bar follows the node shown (the view is its delegate).
//
// What is drawn is cached in an image at the widget's pixel ratio and redrawn only for a
// new node, a change of highlight, new progress values or a new size; a zoom draws the next
// node's image once and animates how it is shown over the current one.
//
// The view keeps plain pointers into the controller's tree: the controller sets a new root
// (or none) before the tree is freed. Main thread only.
class VTRLDiskUsageView : public QWidget, public VTRLDiskUsagePathViewDelegate
{
    Q_OBJECT

public:
    // How long the pointer rests on a cell before its tooltip shows, and how long a zoom
    // takes.
    static constexpr std::chrono::milliseconds kToolTipDelay{500};
    static constexpr std::chrono::milliseconds kZoomDuration{500};
    // The tooltip window's content size when made.
    static constexpr QSizeF kToolTipContentSize{164, 164};

    // Sent to the target (while it exists) with the node under a double click.
    using DoubleAction = std::function<void(VTRLDiskUsageNode* node)>;

    // The rows of the progress texts, top to bottom: the folder and the file being read
    // (only when both are known), the counts of files and folders, and their sum.
    enum ProgressRow
    {
        DirectoryRow,
        FileRow,
        FileCountRow,
        DirectoryCountRow,
        CountRow,
    };
    struct ProgressRect
    {
        ProgressRow row;
        QRectF labelRect;
        QRectF valueRect;
    };
    // Where the progress rows go in a view of the size, y growing upward, from the sizes of
    // each row's label and value: labels end 4 left of the centre line and values start 4
    // right of it; the count rows hang from the top, the name rows stand on the bottom.
    static std::vector<ProgressRect> progressRects(const QSizeF& viewSize,
                                                   const std::array<QSizeF, 5>& labelSizes,
                                                   const std::array<QSizeF, 5>& valueSizes, bool showsNames);

    explicit VTRLDiskUsageView(VTRLDiskUsageNodeDrawingOptions* options = nullptr, QWidget* parent = nullptr);
    ~VTRLDiskUsageView() override;

    // Shows the tree of the node from its top, and gives the path bar the node; none shows
    // the progress texts. Ends a zoom and forgets the highlight.
    void setRootNode(VTRLDiskUsageNode* node);
    VTRLDiskUsageNode* rootNode() const { return m_rootNode; }
    VTRLDiskUsageNode* currentNode() const { return m_currentNode; }
    // The zoom's target while a zoom runs.
    VTRLDiskUsageNode* nextNode() const { return m_nextNode; }
    // The node of the highlighted cell (or of a remainder of one slice); none while a remainder
    // of several (or nothing) is highlighted.
    VTRLDiskUsageNode* highlightedNode() const
    {
        return m_highlightedNodes.size() == 1 ? m_highlightedNodes.front() : nullptr;
    }
    // The nodes of the highlighted cell: its node, or every slice of a remainder.
    const std::vector<VTRLDiskUsageNode*>& highlightedNodes() const { return m_highlightedNodes; }

    // Not owned; the nodes draw by their own record, the view only asks that there is one.
    VTRLDiskUsageNodeDrawingOptions* diskUsageOptions() const { return m_options; }
    void setDiskUsageOptions(VTRLDiskUsageNodeDrawingOptions* options);

    // Shows another node of the tree: at once while nothing is shown, else by a zoom. A
    // zoom that is still running ends at once first.
    void displayNode(VTRLDiskUsageNode* node);

    // The drawn cell (a node two levels below the one shown, or a leaf above that) under
    // the point in widget coordinates; none elsewhere, and none on a remainder.
    VTRLDiskUsageNode* nodeAtLocation(const QPointF& point) const;
    // The cell (a node's or a remainder's) under the point in widget coordinates; none
    // elsewhere. Valid until the node shown or the size changes.
    const VTRLDiskUsageCell* cellAtLocation(const QPointF& point) const;
    // The cells of the node shown at the view's size (diskUsageNodeCells), rectangles in the
    // layout's units (y up).
    const std::vector<VTRLDiskUsageCell>& cells() const;

    // Shown by the context menu; not owned.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    void setDoubleAction(DoubleAction action) { m_doubleAction = std::move(action); }

    // A QObject deriving from VTRLDiskUsageViewDelegate; held weakly.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // The bar that follows the node shown; the old one loses its delegate, the view
    // becomes the new one's. Not owned.
    VTRLDiskUsagePathView* pathView() const { return m_pathView; }
    void setPathView(VTRLDiskUsagePathView* pathView);

    // The scan's progress; each redraws the texts. A null string is "not known yet".
    quint64 fileCount() const { return m_fileCount; }
    void setFileCount(quint64 count);
    quint64 directoryCount() const { return m_directoryCount; }
    void setDirectoryCount(quint64 count);
    QString fileString() const { return m_fileString; }
    void setFileString(const QString& text);
    QString directoryString() const { return m_directoryString; }
    void setDirectoryString(const QString& text);
    // The progress rows as the current texts place them, y growing upward.
    std::vector<ProgressRect> progressRects() const;

    // Stops the tooltip timer and closes the tooltip window.
    void clean();
    // Draws the content again before the next paint (the tree's values, order or layout
    // changed).
    void redisplay()
    {
        m_cellsNode = nullptr;
        redrawContent();
    }

    VTRLDiskUsageToolTipWindow* toolTipWindow() const { return m_toolTipWindow; }
    QTimer* toolTipTimer() { return &m_toolTipTimer; }

    // The delays; tests shorten them (zero or less restores the default).
    void setToolTipDelay(std::chrono::milliseconds delay);
    void setZoomDuration(std::chrono::milliseconds duration);

    // The cached image of the node shown (drawn now when it is due), the next node's
    // while a zoom runs (null otherwise), where the zoom shows it now in widget coordinates
    // and how opaque, and the zoom's animation (null when none runs).
    QImage contentImage();
    QImage nextContentImage() const { return m_nextContentImage; }
    QRectF nextContentFrame() const { return m_nextContentFrame; }
    qreal nextContentOpacity() const { return m_nextContentOpacity; }
    QVariantAnimation* zoomAnimation() const { return m_zoomAnimation; }
    // How often the content image was drawn.
    int contentDrawCount() const { return m_contentDrawCount; }

    // The path bar's delegate.
    void diskUsagePathViewDidSelectNode(VTRLDiskUsagePathView* view, VTRLDiskUsageNode* node) override;
    void diskUsagePathViewSelectDirectories(VTRLDiskUsagePathView* view) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The tooltip window's pointer events, where the window system gives it the pointer.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The content image is drawn again before the next paint.
    void redrawContent();
    QImage drawnImage(const VTRLDiskUsageNode* node);
    void drawProgressTexts(QPainter& painter) const;
    std::array<QString, 5> progressLabels() const;
    std::array<QString, 5> progressValues() const;
    // The pointer at the point (widget coordinates) and the global point: the highlight and
    // the tooltip timer follow it.
    void pointerMoved(const QPointF& point, const QPointF& globalPoint);
    void forgetHighlight();
    void highlight(const VTRLDiskUsageCell& cell);
    void stopToolTipTimer();
    void closeToolTipWindow();
    void showToolTip();
    void setZoomProgress(qreal progress);
    void finishZoom();

    VTRLDiskUsageNode* m_currentNode = nullptr;
    VTRLDiskUsageNode* m_nextNode = nullptr;
    std::vector<VTRLDiskUsageNode*> m_highlightedNodes;
    VTRLDiskUsageNode* m_rootNode = nullptr;
    // The cells of m_cellsNode at m_cellsSize, made when asked for.
    mutable std::vector<VTRLDiskUsageCell> m_cells;
    mutable const VTRLDiskUsageNode* m_cellsNode = nullptr;
    mutable QSizeF m_cellsSize;
    VTRLDiskUsageNodeDrawingOptions* m_options = nullptr;

    VTRLDiskUsageToolTipWindow* m_toolTipWindow = nullptr;
    QTimer m_toolTipTimer;
    // What the pending timer shows: the pointer's global position and the nodes (one, or a
    // remainder's).
    QPointF m_toolTipLocation;
    std::vector<VTRLDiskUsageNode*> m_toolTipNodes;

    QString m_directoryString;
    QString m_fileString;
    quint64 m_fileCount = 0;
    quint64 m_directoryCount = 0;

    QPointer<QMenu> m_menu;
    QPointer<QObject> m_target;
    DoubleAction m_doubleAction;
    QPointer<VTRLDiskUsagePathView> m_pathView;
    QPointer<QObject> m_delegate;

    QImage m_contentImage;
    bool m_contentDue = true;
    int m_contentDrawCount = 0;
    QImage m_nextContentImage;
    QRectF m_nextContentFrame;
    qreal m_nextContentOpacity = 1;
    QPointer<QVariantAnimation> m_zoomAnimation;
    // Where the zoom starts: the next image's size, and its centre when that moves.
    QSizeF m_zoomStartSize;
    std::optional<QPointF> m_zoomStartCentre;
    std::chrono::milliseconds m_zoomDuration = kZoomDuration;
    // The release that follows a double click ends a click count of 2.
    bool m_releaseEndsDoubleClick = false;
};
