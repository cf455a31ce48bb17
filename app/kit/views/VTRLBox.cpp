/*
 * Paints a horizontal separator as a fading line and leaves any other shape to QFrame, deciding
 * afresh at each paint from the current frame shape and size.
 */
#include "app/kit/views/VTRLBox.h"

#include "app/kit/drawing/KitStyle.h"

#include <QLinearGradient>
#include <QPainter>

VTRLBox::VTRLBox(QWidget* parent) : QFrame(parent), m_borderColor(KitStyle::separatorColor()) {}

void VTRLBox::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

bool VTRLBox::drawsGradientSeparator() const
{
    return frameShape() == QFrame::HLine && height() <= width();
}

void VTRLBox::paintEvent(QPaintEvent* event)
{
    if (!drawsGradientSeparator()) {
        QFrame::paintEvent(event);
        return;
    }
    const QRectF bounds = rect();
    // Half a pixel above the middle centres the line: at height 5 it starts at y 2 and fills the
    // third row.
    const QRectF line(2, bounds.y() + bounds.height() / 2 - 0.5, bounds.width(), 1);
    QColor clear = m_borderColor;
    clear.setAlphaF(0);
    QLinearGradient gradient(line.topLeft(), line.topRight());
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, m_borderColor);
    QPainter painter(this);
    painter.fillRect(line, gradient);
}
