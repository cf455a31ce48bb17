/*
 * Draws a grey rounded rectangle and lays a clip view over all but its outermost ring, so that the
 * ring shows as a border around the view inside.
 */
#include "app/shell/overlay/VTRLBlurredOverlayInlay.h"

#include "app/shell/overlay/VTRLBlurredOverlayClipyView.h"

#include <QPainter>
#include <QPainterPath>

VTRLBlurredOverlayInlay::VTRLBlurredOverlayInlay(const QRect& frame, QWidget* view, QWidget* parent)
    : VTRLView(parent)
{
    // Has to come before the clip view is made, because clipViewFrame reads this widget's bounds.
    setGeometry(frame);
    m_clipView = new VTRLBlurredOverlayClipyView(clipViewFrame(), view, this);
}

VTRLBlurredOverlayInlay::~VTRLBlurredOverlayInlay() = default;

QRect VTRLBlurredOverlayInlay::clipViewFrame() const
{
    // An inlay of 200 by 100 gives a clip view at (1, 1) of 198 by 98.
    return rect().adjusted(1, 1, -1, -1);
}

QColor VTRLBlurredOverlayInlay::fillColor()
{
    return QColor(178, 178, 178);
}

bool VTRLBlurredOverlayInlay::animating() const
{
    return m_clipView->animating();
}

void VTRLBlurredOverlayInlay::setAnimating(bool animating)
{
    m_clipView->setAnimating(animating);
}

void VTRLBlurredOverlayInlay::layoutSubviews()
{
    if (m_clipView)
        m_clipView->setFrame(clipViewFrame());
}

void VTRLBlurredOverlayInlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The path reaches half a unit beyond the widget on each side, so the antialiased straight
    // edges fall outside and the border pixels get the full grey.
    path.addRoundedRect(QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(path, fillColor());
}
