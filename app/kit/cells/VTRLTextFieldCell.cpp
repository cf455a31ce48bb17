/*
 * Narrows the text cell to one face and one colour and centres one-line texts. It overrides single
 * steps of the base class's drawing, which still does the measuring inset and the painting.
 */
#include "app/kit/cells/VTRLTextFieldCell.h"

VTRLTextFieldCell::VTRLTextFieldCell(const QString& text) : VTRLTextCell(text)
{
    // The base constructor stores its default font directly, so it is passed through the override
    // here to get this cell's face.
    VTRLTextFieldCell::setFont(font());
}

void VTRLTextFieldCell::setFont(const QFont& font)
{
    // One interface point is one pixel: a face given in points keeps the same number.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    VTRLTextCell::setFont(KitStyle::font(QStringLiteral("Helvetica Light"), size));
}

VTRLAttributedTitle VTRLTextFieldCell::attributedStringValue(const VTRLCellContext& context) const
{
    VTRLAttributedTitle text = VTRLTextCell::attributedStringValue(context);
    // Replaces the colour the base class chose, so neither selection nor the disabled state shows
    // in it.
    text.color = KitStyle::textGreyColor();
    return text;
}

QRectF VTRLTextFieldCell::interiorRectForFrame(const QRectF& frame) const
{
    if (wraps() || stringValue().isEmpty())
        return frame;
    const qreal height =
        KitStyle::boundingSize(stringValue(), font(), QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip)
            .height();
    // A frame at y 10, 30 high, with a text 14 high gives 10 + 8 = 18.
    return QRectF(frame.x(), frame.y() + (frame.height() - height) / 2, frame.width(), height);
}

void VTRLTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                              const VTRLCellContext& context)
{
    VTRLTextCell::drawInteriorWithFrame(painter, interiorRectForFrame(frame), context);
}
