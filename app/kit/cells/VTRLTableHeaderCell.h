#pragma once

#include "app/kit/cells/VTRLTextCell.h"

// The title of a column in the kit's light style: a white strip with a faint line along
// its top and bottom edges and the title in "Helvetica Light" 12, grey 0.25. It never
// draws the style's bezel.
class VTRLTableHeaderCell : public VTRLTextCell
{
public:
    // How far the title starts from the section's left edge.
    static constexpr qreal kTitleInset = 4.0;

    // A cell with the title, its font and its colour set.
    explicit VTRLTableHeaderCell(const QString& title = QString());

    // The title's rectangle in a frame: the frame's x and width (less the inset), as high
    // as the title and centred vertically.
    QRectF titleRectForBounds(const QRectF& frame) const override;

    // Fills the frame white, strokes the two lines (white 0.75, 1 pixel, at the top + 0.5
    // and the bottom − 0.5) and draws the title, left-aligned.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context = {}) override;
    // The background alone, for the strip right of the last column.
    static void drawBackground(QPainter& painter, const QRectF& frame);
};
