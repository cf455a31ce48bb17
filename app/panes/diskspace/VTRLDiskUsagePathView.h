#pragma once

#include "app/panes/diskspace/VTRLDiskUsagePathViewItem.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAction;
class QMenu;
class SVGData;
struct VTRLDiskUsageNode;

// The breadcrumb bar above the disk-usage map: a select button that asks for other
// folders, then the names from the root of the tree to the node shown, separated by the
// localized separator. Names that do not fit hide, nearest the root first, behind a left
// arrow whose menu lists them; a right arrow after the last name offers the shown node's
// sub-folders, and the last name its sibling folders. A choice tells the delegate. After
// them the space the node shown takes, so the map's total is always in sight; the names
// leave it its room.
//
// The items hold plain pointers into the tree: the owner gives the bar a new node (or
// none) before the tree is freed. Main thread only.
class VTRLDiskUsagePathView : public QWidget
{
    Q_OBJECT

public:
    // What a press or release met: the left arrow, the select button, the right arrow, or
    // a visible name.
    static constexpr int kLeftArrow = -1;
    static constexpr int kSelectButton = 0;
    static constexpr int kRightArrow = 1;
    using Element = std::variant<int, const VTRLDiskUsagePathViewItem*>;

    explicit VTRLDiskUsagePathView(QWidget* parent = nullptr);
    ~VTRLDiskUsagePathView() override;

    // Stores the node, rebuilds and lays out the items and repaints; none empties the bar.
    void setNode(VTRLDiskUsageNode* node);
    VTRLDiskUsageNode* node() const { return m_node; }

    // A QObject deriving from VTRLDiskUsagePathViewDelegate; held weakly.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // The items from the root (first) to the node shown (last).
    const std::vector<std::unique_ptr<VTRLDiskUsagePathViewItem>>& items() const { return m_items; }
    std::vector<const VTRLDiskUsagePathViewItem*> visibleItems() const;
    std::vector<const VTRLDiskUsagePathViewItem*> hiddenItems() const;

    // Some names are hidden. / The node shown has a sub-folder with children and a size.
    bool shoulDrawLeftArrow() const;
    bool shoulDrawRightArrow() const;

    // (4, centred, 16, 16); the arrows' 8 × 8 squares after the button and after the last
    // name, empty without items.
    QRectF selectButtonRect() const;
    QRectF leftArrowRect() const;
    QRectF rightArrowRect() const;
    // The total of the node shown (its size as text, empty without a node) and where it is
    // drawn: after the last name and the right arrow's room (kept without an arrow too), by
    // the separator's gap.
    QString totalString() const;
    QRectF totalRect() const;

    // The left arrow, the right arrow, the select button, then the visible names, tested
    // in that order; none elsewhere.
    std::optional<Element> itemAtLocation(const QPointF& point) const;

    // What a press met, kept until the release.
    std::optional<Element> highlightedItem() const { return m_highlightedItem; }

    // The labels' face and colour, and the separator between names.
    static QFont labelFont();
    static QColor labelColor();
    // The total's colour.
    static QColor totalColor();
    static QString separator();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Rebuilds the items from the node and lays them out.
    void updateItems();
    void layoutItems();
    void drawArrowInRect(QPainter& painter, const QRectF& rect, int direction) const;
    // A menu of the folders below the node that have children and a size, sorted by name
    // as people read them; null when there are none.
    QMenu* subfolderMenu(const VTRLDiskUsageNode* node);
    QMenu* newMenu();
    void addEntry(QMenu* menu, const QString& title, VTRLDiskUsageNode* node);
    void popUp(QMenu* menu, const QPointF& globalPosition);
    // A menu entry was chosen: the delegate shows its node.
    void open(QAction* entry);
    void selectNode(VTRLDiskUsageNode* node);

    VTRLDiskUsageNode* m_node = nullptr;
    std::vector<std::unique_ptr<VTRLDiskUsagePathViewItem>> m_items;
    std::optional<Element> m_highlightedItem;
    QPointer<QObject> m_delegate;
    std::shared_ptr<SVGData> m_selectButton;
};
