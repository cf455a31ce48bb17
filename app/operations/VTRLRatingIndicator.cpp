/*
 * Keeps the rating in the cell alone, so the value set here is the one the next paint draws.
 */
#include "app/operations/VTRLRatingIndicator.h"

#include <QPainter>

VTRLRatingIndicator::VTRLRatingIndicator(QWidget* parent) : QWidget(parent)
{
    m_cell.setObjectValue(0.0);
}

VTRLRatingIndicator::~VTRLRatingIndicator() = default;

double VTRLRatingIndicator::rating() const
{
    // Not clamped: after setRating(1.5) this returns 1.5, while the cell draws a full arch.
    return m_cell.objectValue().toDouble();
}

void VTRLRatingIndicator::setRating(double rating)
{
    m_cell.setObjectValue(rating);
    update();
}

void VTRLRatingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.drawInteriorWithFrame(painter, QRectF(rect()));
}
