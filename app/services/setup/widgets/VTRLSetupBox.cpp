/*
 * Fills its rectangle with 75% white and outlines it in half-transparent black.
 */
#include "app/services/setup/widgets/VTRLSetupBox.h"

#include <QPainter>

VTRLSetupBox::VTRLSetupBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VTRLSetupBox"));
}

void VTRLSetupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.75));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.5), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, the 1-wide outline lies wholly inside the widget instead of
    // losing its outer half.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
