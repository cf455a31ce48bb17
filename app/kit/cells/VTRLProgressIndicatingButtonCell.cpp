/*
 * Swaps the button's icon for a turning spinner while progress is indicated. setIndicatesProgress
 * creates or destroys the timer; each timeout calls animate, which changes the angle and calls
 * updateControlView, and drawWithFrame paints the bars at the current angle. The title is drawn in
 * both states.
 */
#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"

#include <QTimer>
#include <QTransform>

#include <numbers>

VTRLProgressIndicatingButtonCell::VTRLProgressIndicatingButtonCell(const QString& title)
    : VTRLSVGButtonCell(title)
{}

VTRLProgressIndicatingButtonCell::VTRLProgressIndicatingButtonCell(
    const VTRLProgressIndicatingButtonCell& other)
    : VTRLSVGButtonCell(other), m_indicatesProgress(other.m_indicatesProgress), m_rotation(other.m_rotation)
{
    // The timer is not copied: its callback holds the address of the cell that made it, so a copy
    // needs its own to turn its own angle.
    if (m_indicatesProgress)
        startAnimationTimer();
}

VTRLProgressIndicatingButtonCell::~VTRLProgressIndicatingButtonCell()
{
    stopAnimationTimer();
}

void VTRLProgressIndicatingButtonCell::setIndicatesProgress(bool indicates)
{
    if (indicates == m_indicatesProgress)
        return;
    stopAnimationTimer();
    m_indicatesProgress = indicates;
    m_rotation = 0.0;
    updateControlView();
    if (indicates)
        startAnimationTimer();
}

bool VTRLProgressIndicatingButtonCell::isAnimating() const
{
    return m_animationTimer && m_animationTimer->isActive();
}

void VTRLProgressIndicatingButtonCell::startAnimationTimer()
{
    m_animationTimer = std::make_unique<QTimer>();
    m_animationTimer->setInterval(kFrameIntervalMs);
    // The callback's raw pointer to the cell holds because the cell owns the timer, and destroying
    // the timer ends the connection.
    QObject::connect(m_animationTimer.get(), &QTimer::timeout, m_animationTimer.get(), [this] { animate(); });
    m_animationTimer->start();
}

void VTRLProgressIndicatingButtonCell::stopAnimationTimer()
{
    m_animationTimer.reset();
}

void VTRLProgressIndicatingButtonCell::animate()
{
    m_rotation -= kRotationStep;
    // From 12 the angle goes to 0; from 0 it would be −12 and becomes 360, which looks the same as
    // 0.
    if (m_rotation < 0)
        m_rotation = 360.0;
    updateControlView();
}

QList<VTRLSpinnerBar> VTRLProgressIndicatingButtonCell::spinnerBars(const QPointF& centre, double rotation)
{
    constexpr int kBars = 10;
    const QPolygonF bar(QRectF(-1, 4, 2, 4));
    QList<VTRLSpinnerBar> bars;
    bars.reserve(kBars);
    for (int i = 0; i < kBars; ++i) {
        // The angle is taken in single precision, as the bars were always turned.
        const float angle = static_cast<float>(
            2 * std::numbers::pi - (rotation * std::numbers::pi / 180 - i * 2 * std::numbers::pi / kBars));
        // QTransform applies the last call first: the bar turns about the origin and then moves to
        // the centre. At rotation 12, bar 1 is turned by 360 − (12 − 36) = 384 degrees, which is
        // the same as 24.
        const QTransform turn = QTransform().translate(centre.x(), centre.y()).rotateRadians(angle);
        bars.append({turn.map(bar), 1.0 - 0.05 * i});
    }
    return bars;
}

void VTRLProgressIndicatingButtonCell::drawProgressIndicatorWithFrame(QPainter& painter, const QRectF& frame)
{
    // imageRectForBounds is virtual, so a subclass that moves its image moves the spinner with it.
    const QPointF centre = imageRectForBounds(frame).center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const VTRLSpinnerBar& bar : spinnerBars(centre, m_rotation)) {
        QColor color = KitStyle::darkGrayColor();
        color.setAlphaF(static_cast<float>(bar.alpha));
        painter.setBrush(color);
        painter.drawPolygon(bar.polygon);
    }
    painter.restore();
}

void VTRLProgressIndicatingButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                                     const VTRLCellContext& context)
{
    if (!m_indicatesProgress) {
        VTRLSVGButtonCell::drawWithFrame(painter, frame, context);
        return;
    }
    drawProgressIndicatorWithFrame(painter, frame);
    if (!title().isEmpty())
        drawTitle(painter, attributedTitle(), frame);
}
