/*
 * Takes in a view, keeps it as large as the clip view and cuts the corners with a mask that is
 * made again on each layout.
 */
#include "app/shell/overlay/VTRLBlurredOverlayClipyView.h"

#include <QPainterPath>
#include <QRegion>

VTRLBlurredOverlayClipyView::VTRLBlurredOverlayClipyView(const QRect& frame, QWidget* view, QWidget* parent)
    : VTRLView(parent), m_view(view)
{
    if (m_view) {
        // Reparenting hides a widget in Qt, so the view has to be shown again afterwards.
        m_view->setParent(this);
        m_view->show();
    }
    setFrame(frame);
    layoutSubviews();
}

VTRLBlurredOverlayClipyView::~VTRLBlurredOverlayClipyView() = default;

QRegion VTRLBlurredOverlayClipyView::maskRegion(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void VTRLBlurredOverlayClipyView::layoutSubviews()
{
    // The view may have been destroyed or moved to another parent since; its geometry is set only
    // while it is still a child here.
    if (m_view && m_view->parentWidget() == this)
        m_view->setGeometry(rect());
    if (!size().isEmpty())
        setMask(maskRegion(size()));
}
