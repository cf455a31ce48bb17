#pragma once

#include <QRectF>
#include <QWidget>

class VTRLRelicColumnHeaderView;
class VTRLRelicEntryView;

// One column of a relic's block: its header at the top, the entry list under it.
class VTRLRelicColumnView : public QWidget
{
    Q_OBJECT

public:
    // The header's and the entry list's frames in a column of that size.
    struct Layout
    {
        QRectF header;
        QRectF entries;
    };
    static Layout layout(const QSizeF& bounds, qreal headerViewHeight);

    explicit VTRLRelicColumnView(QWidget* parent = nullptr);

    VTRLRelicColumnHeaderView* headerView() const { return m_headerView; }
    VTRLRelicEntryView* entryView() const { return m_entryView; }

    // Shared by every column of the container; takes effect at the next layout.
    qreal headerViewHeight() const { return m_headerViewHeight; }
    void setHeaderViewHeight(qreal height) { m_headerViewHeight = height; }

    // The header's height and the entry list's.
    qreal requiredHeight() const;

    // Sets the frame and lays the two parts out (also when the frame does not change).
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }
    void layoutContentViews();

private:
    VTRLRelicColumnHeaderView* m_headerView; // children
    VTRLRelicEntryView* m_entryView;
    qreal m_headerViewHeight = 0;
    QRectF m_frame;
};
