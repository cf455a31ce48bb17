#pragma once

#include "app/kit/cells/VTRLButtonCell.h"

#include <memory>

class SVGData;

// A flat button: no bezel, only an SVG icon recoloured in a colour that follows the state,
// and the title in the same colour. The icon document is shared, never copied, and is
// recoloured before every draw, so one document may serve several cells in different
// states. Without an icon the cell draws only its title.
class VTRLSVGButtonCell : public VTRLButtonCell
{
public:
    explicit VTRLSVGButtonCell(const QString& title = QString());

    std::shared_ptr<SVGData> svgData() const { return m_svgData; }
    void setSvgData(const std::shared_ptr<SVGData>& data);

    // The colour of the icon and the title: white 0.25 (0.5 while highlighted); disabled,
    // white 0.25 at alpha 0.3.
    virtual QColor baseColor() const;

    VTRLAttributedTitle attributedTitle() const override;
    // With the image above the title: the title as wide as it is (no wider than the bounds),
    // centred, its bottom on the bounds' bottom; the icon the largest square above it that
    // leaves 2 between them, its top on the bounds' top. Other positions: the title as the
    // base cell places it, the icon in the bounds inset by 2.
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QRectF imageRectForBounds(const QRectF& bounds) const override;

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

protected:
    // The icon in baseColor() stretched into imageRectForBounds() of the frame; nothing
    // without an icon or where that rectangle is empty.
    void drawImage(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

private:
    std::shared_ptr<SVGData> m_svgData;
};
