#pragma once

#include "app/kit/cells/VTRLTextCell.h"

#include <QImage>

// A file's icon with a soft shadow under it and its name beside it. The object value is a
// path (its icon and display name, else its name) or a map with "localizedFilename" and
// "icon"; anything else draws nothing. A cut name never offers an expansion tool tip.
class VTRLFilenameTextFieldCell : public VTRLTextCell
{
public:
    VTRLFilenameTextFieldCell();

    // The name's face, its colour (white when highlighted or in a selected row, else
    // black) and the cell's line-break mode, left-aligned.
    VTRLAttributedTitle textAttributes(const VTRLCellContext& context = {}) const;
    // The name and the icon of the object value (empty and null for other values).
    QString displayedText() const;
    QImage displayedIcon() const;

    // The square at the frame's left as high as the frame, and the name 2 right of it,
    // centred vertically at its own height.
    static QRectF iconRectForFrame(const QRectF& frame);
    QRectF textRectForFrame(const QRectF& frame) const;

    QRectF expansionFrameWithFrame(const QRectF& frame) const override;
    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;
};
