#pragma once

#include "app/kit/cells/VTRLTextCell.h"

// The kit's plain list text: dark grey (white 0.25) in "Helvetica Light", whatever face
// or colour it is given, and a one-line text centred vertically in its frame (a wrapping
// text starts at the top).
class VTRLTextFieldCell : public VTRLTextCell
{
public:
    explicit VTRLTextFieldCell(const QString& text = QString());

    // Every face becomes "Helvetica Light" at the given face's size.
    void setFont(const QFont& font) override;

    // The text in white 0.25 in every state.
    VTRLAttributedTitle attributedStringValue(const VTRLCellContext& context = {}) const override;

    // A one-line text is drawn into a rectangle of its own height centred in the frame,
    // across the frame's width; otherwise into the frame.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                               const VTRLCellContext& context) override;
    // The rectangle that drawInteriorWithFrame() hands the text cell.
    QRectF interiorRectForFrame(const QRectF& frame) const;
};
