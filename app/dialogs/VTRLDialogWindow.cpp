#include "app/dialogs/VTRLDialogWindow.h"

#include "platform/widgets/DisplayCheck.h"

#include <QGraphicsDropShadowEffect>

VTRLDialogWindow::VTRLDialogWindow(QWidget* panel, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_panel(panel)
{
    setObjectName(QStringLiteral("VTRLDialogWindow"));
    panel->setParent(this);
    // Where nothing composites translucent windows the clear margin would show as a black
    // band: the window is then the opaque panel alone.
    if (!platform::widgets::screenCompositesTranslucentWindows()) {
        panel->move(0, 0);
        resize(panel->size());
        return;
    }
    setAttribute(Qt::WA_TranslucentBackground);
    panel->move(kShadowMargin, kShadowMargin);
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(kShadowMargin);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 110));
    panel->setGraphicsEffect(shadow);
    resize(panel->width() + 2 * kShadowMargin, panel->height() + 2 * kShadowMargin);
}
