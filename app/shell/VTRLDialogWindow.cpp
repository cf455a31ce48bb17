/*
 * Wraps a panel in a frameless, translucent window whose margin leaves room for the panel's drop
 * shadow.
 */
#include "app/shell/VTRLDialogWindow.h"

#include <QGraphicsDropShadowEffect>

VTRLDialogWindow::VTRLDialogWindow(QWidget* panel, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_panel(panel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("VTRLDialogWindow"));
    panel->setParent(this);
    panel->move(kShadowMargin, kShadowMargin);
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(kShadowMargin);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 110));
    panel->setGraphicsEffect(shadow);
    // The size is taken once, so the panel must have its final size before it is passed in.
    resize(panel->width() + 2 * kShadowMargin, panel->height() + 2 * kShadowMargin);
}
