#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QPropertyAnimation;
class VTRLDiskUsageToolTipView;
struct VTRLDiskUsageNode;

// The disk-usage map's tooltip: a frameless, translucent window that never takes the
// focus or the mouse, showing one node (its name, where it lies, its icon and size) or a
// summary of several beside the pointer, faded in.
class VTRLDiskUsageToolTipWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFadeInDuration{250};

    // The window's frame for a pointer at p (global coordinates) and a window of the size,
    // on the screen of that geometry (empty for no screen): beside the pointer, moved left
    // of it and cut to the room there when it does not fit at the right, hanging below it
    // when there is room; in whole pixels.
    static QRect frameForPointer(const QPointF& p, const QSizeF& size, const QRect& screen);
    // The size line: the space used, and beside it the apparent size where its text differs
    // (a sparse file, a small one, a compressed file system).
    static QString sizeString(quint64 size, quint64 apparentSize);

    // A window of the content size; the parent owns it (it stays a window of its own).
    explicit VTRLDiskUsageToolTipWindow(const QSizeF& contentSize, QWidget* parent = nullptr);
    ~VTRLDiskUsageToolTipWindow() override;

    // Fills the content with the nodes (not owned; read now, not kept beyond the next
    // call) and places the window at the global point, fading it in.
    void showForDiskUsageNodes(const std::vector<VTRLDiskUsageNode*>& nodes, const QPointF& location);
    void setDiskUsageNodes(const std::vector<VTRLDiskUsageNode*>& nodes);
    const std::vector<VTRLDiskUsageNode*>& diskUsageNodes() const { return m_diskUsageNodes; }

    VTRLDiskUsageToolTipView* contentView() const { return m_contentView; }

    // The screen placement uses, for tests; none uses the screen that holds the pointer.
    void setScreenGeometry(const std::optional<QRect>& geometry) { m_screenGeometry = geometry; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<VTRLDiskUsageNode*> m_diskUsageNodes;
    VTRLDiskUsageToolTipView* m_contentView = nullptr;
    QPointer<QPropertyAnimation> m_fadeIn;
    std::optional<QRect> m_screenGeometry;
};
