#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QRectF>

// The row of a group in the related-files outline: an opaque white band with a
// three-state check box bound to the group's state and the group's title after it. A
// click on the box hands the group the box's next state (mixed → on). The same view
// serves the groups of container files, under its own identifier.
class VTRLRelatedFilesGroupTableCellView : public VTRLTableCellView
{
public:
    // The box at x 4, 18 × 18, centred vertically; the title, one line of titleHeight
    // centred vertically, from 4 after the box to the right edge.
    struct Layout
    {
        QRectF checkBox;
        QRectF title;
    };
    static Layout layoutForBounds(const QRectF& bounds, qreal titleHeight);

    VTRLRelatedFilesGroupTableCellView();

    VTRLCellViewElement* checkBox() const { return m_checkBox; }
    VTRLCellViewElement* titleField() const { return m_title; }

    void layoutElements(const QRectF& bounds) override;
    // Fills the row white, then draws the box and the title.
    void paint(QPainter& painter, const VTRLCellContext& context) override;

private:
    VTRLCellViewElement* m_checkBox = nullptr;
    VTRLCellViewElement* m_title = nullptr;
};
