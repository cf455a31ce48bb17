#pragma once

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class QLabel;
class QWidget;

// The frames of a code-built dialog content, kept y up as its layout rules are written,
// with the springs of each subview: when the content changes size, a subview pinned to the
// top moves with the top edge, one pinned to the right with the right edge, and flexible
// ones grow with the content. apply() places the subviews in Qt's top-left coordinates.
class VTRLAutoresizingLayout
{
public:
    enum Spring
    {
        Fixed = 0,          // keeps its distance to the bottom and left edges
        PinTop = 1,         // keeps its distance to the top edge
        PinRight = 2,       // keeps its distance to the right edge
        FlexibleWidth = 4,  // keeps its distances to both side edges
        FlexibleHeight = 8, // keeps its distances to the top and bottom edges
    };

    explicit VTRLAutoresizingLayout(const QSizeF& contentSize = QSizeF());

    void add(QWidget* view, const QRectF& frame, int springs);
    QRectF frame(QWidget* view) const;
    void setFrame(QWidget* view, const QRectF& frame);

    QSizeF contentSize() const { return m_contentSize; }
    // Changes the content's size by (dw, dh), moving and growing the subviews by their springs.
    void resizeContentBy(qreal dw, qreal dh);
    // Rounds the content's size to whole points.
    void roundContentSize();

    // Makes the label's frame as tall as its text at the frame's width (measured in a box of
    // that height limit), its top edge kept, and the content taller by as much (shorter for
    // a shorter text).
    void fitLabelHeight(QLabel* label, qreal limit);

    // Sizes the content and places every subview.
    void apply(QWidget* content) const;

private:
    struct Entry
    {
        QRectF frame;
        int springs = Fixed;
    };
    QSizeF m_contentSize;
    QHash<QWidget*, Entry> m_entries;
};
