/*
 * Draws a centred row of dots, the current step's filled and the others outlined. The setters keep
 * the current step below the number of steps, or at 0 when there are none, so the number must be
 * set before a step can be chosen.
 */
#include "app/services/setup/widgets/VTRLStepper.h"

#include "app/kit/drawing/KitGeometry.h"

#include <QPainter>

#include <cmath>

QColor VTRLStepper::accentColor()
{
    return QColor::fromRgbF(13.0f / 255.0f, 139.0f / 255.0f, 248.0f / 255.0f, 1.0f);
}

QList<QRectF> VTRLStepper::dotRects(const QSizeF& bounds, quint64 numberOfSteps)
{
    QList<QRectF> rects;
    if (numberOfSteps == 0)
        return rects;
    const qreal count = qreal(numberOfSteps);
    // One gap fewer than dots, so the row has no trailing space and centres exactly.
    const qreal rowWidth = (count - 1) * kDotSpacing + count * kDotSide;
    const qreal left = (bounds.width() - rowWidth) / 2;
    // The dots' bottom edge, y up, as whole points.
    const qreal bottom = std::round(float(bounds.height() / 2 - 4));
    for (quint64 i = 0; i < numberOfSteps; ++i) {
        // In a 16-high widget the bottom is 16 / 2 - 4 = 4.
        const QRectF upward(left + qreal(i) * (kDotSide + kDotSpacing), bottom, kDotSide, kDotSide);
        rects.append(KitGeometry::flipRect(upward, bounds.height()));
    }
    return rects;
}

VTRLStepper::VTRLStepper(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stepper"));
}

void VTRLStepper::setNumberOfSteps(quint64 numberOfSteps)
{
    m_numberOfSteps = numberOfSteps;
    // A position beyond the new end starts over at the first step.
    if (m_currentStep >= m_numberOfSteps)
        m_currentStep = 0;
    update();
}

void VTRLStepper::setCurrentStep(quint64 currentStep)
{
    // Refused, not clamped: the old step stays.
    if (currentStep >= m_numberOfSteps)
        return;
    m_currentStep = currentStep;
    update();
}

void VTRLStepper::nextStep()
{
    // Stops at the last step instead of wrapping round.
    if (m_currentStep + 1 < m_numberOfSteps)
        ++m_currentStep;
    update();
}

void VTRLStepper::previousStep()
{
    if (m_currentStep > 0)
        --m_currentStep;
    update();
}

void VTRLStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> dots = dotRects(QSizeF(size()), m_numberOfSteps);
    painter.setPen(QPen(accentColor(), 1.0));
    for (int i = 0; i < dots.size(); ++i) {
        painter.setBrush(quint64(i) == m_currentStep ? QBrush(accentColor()) : QBrush(Qt::NoBrush));
        painter.drawEllipse(dots[i]);
    }
}
