/*
 * Paints the widget white, filling just the rectangle that the paint event reports as needing a
 * redraw.
 */
#include "app/preferences/VTRLPreferencePaneBackground.h"

#include <QPaintEvent>
#include <QPainter>

VTRLPreferencePaneBackground::VTRLPreferencePaneBackground(QWidget* parent) : QWidget(parent) {}

void VTRLPreferencePaneBackground::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}
