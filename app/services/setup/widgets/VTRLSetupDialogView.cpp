/*
 * Sizes the panel from its content view and places the icon from the panel's own height.
 */
#include "app/services/setup/widgets/VTRLSetupDialogView.h"

#include "app/kit/drawing/KitGeometry.h"

VTRLSetupDialogView::VTRLSetupDialogView(QWidget* contentView, bool drawAppIcon)
    : VTRLDialogView(contentView, true)
{
    (void)drawAppIcon;
    setObjectName(QStringLiteral("VTRLSetupDialogView"));
    const QSizeF required = requiredSize();
    resize(qRound(required.width()), qRound(required.height()));
    // Only x changes; y stays as the base constructor left it.
    if (contentView)
        contentView->move(qRound(kContentX), contentView->y());
}

QSizeF VTRLSetupDialogView::requiredSize() const
{
    const QSizeF content = contentView() ? QSizeF(contentView()->size()) : QSizeF(0, 0);
    return QSizeF(content.width() + 120, content.height() + 40);
}

QRectF VTRLSetupDialogView::appIconRect() const
{
    const qreal side = height() - 40;
    // Given y up: a 360-high panel gets a 320 square.
    return KitGeometry::flipRect(QRectF(-40, 20, side, side), height());
}
