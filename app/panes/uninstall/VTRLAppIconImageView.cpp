/*
 * Paints the row's image through the base element and, while that image is null, lays a tinted SVG
 * over the same frame.
 */
#include "app/panes/uninstall/VTRLAppIconImageView.h"

#include "app/kit/drawing/VTRLDeviceColor.h"
#include "app/svg/SVGData.h"

VTRLAppIconImageView::VTRLAppIconImageView(QString identifier)
    : VTRLCellViewElement(Kind::ImageView, std::move(identifier))
{}

VTRLAppIconImageView::~VTRLAppIconImageView() = default;

QColor VTRLAppIconImageView::placeholderColor()
{
    return VTRLDeviceColor::gray(0.25).toQColor();
}

void VTRLAppIconImageView::paint(QPainter& painter, const VTRLCellContext& context)
{
    VTRLCellViewElement::paint(painter, context);
    if (!image().isNull())
        return;
    // The drawing is kept once loaded, so it is coloured a single time; a failed load leaves the
    // member empty and the next paint tries again.
    if (!m_placeholder) {
        m_placeholder = SVGData::svgNamed(QStringLiteral("AppIconPlaceholder.svg"));
        if (!m_placeholder)
            return;
        m_placeholder->setMainColor(placeholderColor());
    }
    painter.save();
    drawSVGInRect(painter, *m_placeholder, frame());
    painter.restore();
}
