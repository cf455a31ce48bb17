/*
 * Advances a step on a repeating timer and paints the bars for that step, scaled to the widget's
 * shorter side. Stopping keeps the step, so a later start goes on from there.
 */
#include "app/dialogs/VTRLProgressSpinner.h"

#include "app/kit/views/VTRLLoadingIndicator.h"

#include <QPainter>

namespace {

// The loading indicator's bars reach 20 from the centre: its drawing is 40 across.
constexpr qreal kBarsSide = 40;

} // namespace

VTRLProgressSpinner::VTRLProgressSpinner(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(VTRLLoadingIndicator::kAnimationInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % VTRLLoadingIndicator::kNumberOfSteps;
        update();
    });
}

void VTRLProgressSpinner::startAnimation()
{
    m_timer.start();
}

void VTRLProgressSpinner::stopAnimation()
{
    m_timer.stop();
}

void VTRLProgressSpinner::paintEvent(QPaintEvent*)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    // Scaling after the move to the centre keeps the bars centred: in a 20 by 30 widget the side
    // is 20, so the drawing is halved.
    painter.scale(side / kBarsSide, side / kBarsSide);
    VTRLLoadingIndicator::drawBars(painter, QRectF(-kBarsSide / 2, -kBarsSide / 2, kBarsSide, kBarsSide),
                                   m_step);
}
