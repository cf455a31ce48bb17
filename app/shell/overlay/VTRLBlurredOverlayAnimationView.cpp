/*
 * Paints three images over one another, with opacities and an inlay rectangle that are set from
 * outside; each setter stores its value and asks for a repaint, and Qt merges the requests of one
 * animation step into a single paint.
 */
#include "app/shell/overlay/VTRLBlurredOverlayAnimationView.h"

#include <QPainter>

VTRLBlurredOverlayAnimationView::VTRLBlurredOverlayAnimationView(const QImage& background, const QImage& blur,
                                                                 const QImage& inlay, QWidget* parent)
    : QWidget(parent), m_background(background), m_blur(blur), m_inlay(inlay)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

VTRLBlurredOverlayAnimationView::~VTRLBlurredOverlayAnimationView() = default;

void VTRLBlurredOverlayAnimationView::setBlurOpacity(qreal opacity)
{
    m_blurOpacity = opacity;
    update();
}

void VTRLBlurredOverlayAnimationView::setInlayOpacity(qreal opacity)
{
    m_inlayOpacity = opacity;
    update();
}

void VTRLBlurredOverlayAnimationView::setInlayRect(const QRectF& rect)
{
    m_inlayRect = rect;
    update();
}

void VTRLBlurredOverlayAnimationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    painter.drawImage(bounds, m_background);
    // The opacity stays on the painter until it is set again, so the background has to be drawn
    // before this line. At 0.25 an opaque blur image covers a quarter of what shows.
    painter.setOpacity(m_blurOpacity);
    painter.drawImage(bounds, m_blur);
    // The rectangle starts out null, so no inlay is drawn until one has been set.
    if (!m_inlayRect.isEmpty()) {
        painter.setOpacity(m_inlayOpacity);
        painter.drawImage(m_inlayRect, m_inlay);
    }
}
