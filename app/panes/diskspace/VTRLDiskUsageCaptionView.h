#pragma once

#include "app/panes/diskspace/VTRLDiskUsageColorCaption.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

struct VTRLDiskUsageNode;
struct VTRLDiskUsageNodeDrawingOptions;

// The colour legend beside the disk-usage map, one entry per colour the map uses: per node
// type in type mode; with shaded gradients, per shade in the depth, size and date modes
// (titled with the depth, the size or the day the shade stands for). Entries are drawn one
// under the other at x 8 from y 8, 16 apart.
//
// The legend keeps plain pointers to the controller's options and tree; the controller sets
// a new tree (or none) before the tree is freed. Main thread only.
class VTRLDiskUsageCaptionView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMargin = 8;
    static constexpr double kSpacing = 16;

    explicit VTRLDiskUsageCaptionView(const VTRLDiskUsageNodeDrawingOptions* options = nullptr,
                                      QWidget* parent = nullptr);
    ~VTRLDiskUsageCaptionView() override;

    const VTRLDiskUsageNodeDrawingOptions* diskUsageOptions() const { return m_options; }
    // Each stores the value and rebuilds the entries.
    void setRootNode(VTRLDiskUsageNode* node);
    VTRLDiskUsageNode* rootNode() const { return m_rootNode; }
    void setNodeTypes(qint32 types);
    qint32 nodeTypes() const { return m_nodeTypes; }
    // The title of each type flag.
    const std::map<qint32, QString>& nodeTypesTitleMap() const { return m_nodeTypesTitleMap; }

    // Rebuilds the entries from the tree, the types and the options, and redraws (named so
    // as not to hide QWidget::update()).
    void updateCaptions();
    const std::vector<VTRLDiskUsageColorCaption>& captions() const { return m_captions; }

    // The room the entries need: none without entries; else the widest + 16 by the heights'
    // sum + 16 between each two + 16.
    QSizeF requiredSize() const;
    static QSizeF requiredSize(const std::vector<QSizeF>& entrySizes);
    // Where each entry is drawn: x 8, the first at y 8, each 16 below the one before.
    std::vector<QPointF> captionOrigins() const;

    // The distinct days (local calendar) of the nodes' colour values, in the order met, and
    // whether a node has no date (a negative value); the tree from the node down.
    static void getDates(QList<QDateTime>& dates, const VTRLDiskUsageNode* node, bool& datelessNodeExists);
    static bool datesContainDate(const QList<QDateTime>& dates, const QDateTime& date);
    // The distinct sizes of the tree's leaves, ascending.
    static void getFileSizes(std::vector<quint64>& sizes, const VTRLDiskUsageNode* node);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addShadeCaptions();

    const VTRLDiskUsageNodeDrawingOptions* m_options = nullptr;
    VTRLDiskUsageNode* m_rootNode = nullptr;
    qint32 m_nodeTypes = 0;
    std::map<qint32, QString> m_nodeTypesTitleMap;
    std::vector<VTRLDiskUsageColorCaption> m_captions;
};
