/*
 * Paints a ring of bars that fade from one to the next, with an optional line of text below, and
 * turns it by a timer that runs while the widget has a parent. A tick advances the step counter
 * and asks for a repaint; paintEvent hands the counter to bars, which computes the whole ring
 * afresh. Gaining or losing a parent starts or stops the timer, so callers need not.
 */
#include "app/kit/views/VTRLLoadingIndicator.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

constexpr qreal kBarHalfWidth = 2.5;
constexpr qreal kBarInnerRadius = 10.0;
constexpr qreal kBarOuterRadius = 20.0;
constexpr qreal kAlphaStep = 0.08;
constexpr qreal kTextGap = 30.0;
constexpr double kTextPoints = 16.0;

QFont textFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kTextPoints);
}

} // namespace

QList<VTRLLoadingIndicator::Bar> VTRLLoadingIndicator::bars(const QRectF& bounds, int step)
{
    // Laid out as the spinner is designed, y up around the centre, then turned into the
    // view's y-down coordinates: a y-up angle turns the other way on screen.
    const QPointF centre = bounds.center();
    const QRectF upright(-kBarHalfWidth, kBarInnerRadius, 2 * kBarHalfWidth,
                         kBarOuterRadius - kBarInnerRadius);
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    QList<Bar> result;
    for (int i = 0; i < kNumberOfSteps; ++i) {
        // Bar i stands where bar i - 1 stood one step earlier, so the brightest bar moves on and
        // the fainter ones trail it. The extra full turn keeps the angle positive for steps below
        // kNumberOfSteps.
        const float radians =
            (kTurn + float(i) * kTurn / kNumberOfSteps) - float(step) * kTurn / kNumberOfSteps;
        const qreal degrees = qreal(radians) * 180.0 / std::numbers::pi;
        QTransform transform;
        // Qt applies the later call first: the bar is turned about the origin and only then moved
        // to the centre.
        transform.translate(centre.x(), centre.y());
        transform.rotate(KitGeometry::flipAngle(degrees));
        const QRectF onScreen = KitGeometry::flipRect(upright, 0);
        // Bar 0 is opaque and bar 3 has alpha 0.76; with more than 13 bars the alpha would fall
        // below 0.
        result.append({transform.map(QPolygonF(onScreen)), 1.0 - kAlphaStep * i});
    }
    return result;
}

QRectF VTRLLoadingIndicator::textRect(const QRectF& bounds, const QSizeF& textSize)
{
    const qreal width = std::min(textSize.width(), bounds.width());
    const qreal height = textSize.height();
    // y up: the text's top edge 30 below the centre.
    const QPointF centre(bounds.x() + bounds.width() * 0.5, bounds.height() * 0.5);
    // In bounds 200 by 100 at the origin, a text 80 by 20 gets x 60 and y 0 here, which the flip
    // turns into 80 to 100 on screen, 30 below the centre.
    const QRectF upright(bounds.x() + (bounds.width() - width) * 0.5, centre.y() - kTextGap - height, width,
                         height);
    return KitGeometry::flipRect(upright, bounds.height()).translated(0, bounds.y());
}

VTRLLoadingIndicator::VTRLLoadingIndicator(QWidget* parent) : QWidget(parent)
{
    // The base constructor sets the parent before this class's event() can be reached, so no
    // ParentChange starts the timer in this case.
    if (parent)
        startAnimation();
}

VTRLLoadingIndicator::~VTRLLoadingIndicator()
{
    stopAnimation();
}

void VTRLLoadingIndicator::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void VTRLLoadingIndicator::setDrawsBackground(bool draws)
{
    if (draws == m_drawsBackground)
        return;
    m_drawsBackground = draws;
    update();
}

void VTRLLoadingIndicator::removeFromSuperview()
{
    stopAnimation();
    // Also hides the widget and leaves its deletion to the caller.
    setParent(nullptr);
}

void VTRLLoadingIndicator::animate()
{
    m_rotation = (m_rotation + 1) % kNumberOfSteps;
    update();
}

bool VTRLLoadingIndicator::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            startAnimation();
        else
            stopAnimation();
    }
    return QWidget::event(event);
}

void VTRLLoadingIndicator::drawBars(QPainter& painter, const QRectF& bounds, int step)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Bar& bar : bars(bounds, step)) {
        QColor colour = KitStyle::darkGrayColor();
        colour.setAlphaF(float(bar.alpha));
        painter.setBrush(colour);
        painter.drawPolygon(bar.polygon);
    }
    painter.restore();
}

void VTRLLoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    if (m_drawsBackground)
        painter.fillRect(bounds, Qt::white);
    drawBars(painter, bounds, m_rotation);
    if (m_text.isEmpty())
        return;
    const QFont font = textFont();
    const QSizeF size =
        KitStyle::boundingSize(m_text, font, QSizeF(1e5, 1e5), KitStyle::LineBreakMode::TruncateTail);
    KitStyle::drawString(painter, m_text, textRect(bounds, size), font, KitStyle::textGreyColor(),
                         KitStyle::LineBreakMode::TruncateTail);
}

void VTRLLoadingIndicator::startAnimation()
{
    // Moving from one parent to another arrives here with the timer running; a second one would
    // double the speed.
    if (m_animationTimer)
        return;
    m_animationTimer = new QTimer(this);
    m_animationTimer->setInterval(kAnimationInterval);
    connect(m_animationTimer, &QTimer::timeout, this, &VTRLLoadingIndicator::animate);
    m_animationTimer->start();
}

void VTRLLoadingIndicator::stopAnimation()
{
    delete m_animationTimer;
    // Null lets startAnimation create a new timer. m_rotation is kept, so the ring resumes where
    // it stopped.
    m_animationTimer = nullptr;
}
