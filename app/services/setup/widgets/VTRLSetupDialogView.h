#pragma once

#include "app/dialogs/VTRLDialogView.h"

// The assistant's panel: always with the application's icon, drawn large behind the left
// edge so that the edge clips it, and the content 100 points from the left.
class VTRLSetupDialogView : public VTRLDialogView
{
    Q_OBJECT
public:
    static constexpr qreal kContentX = 100;

    // The icon is drawn whatever drawAppIcon says.
    VTRLSetupDialogView(QWidget* contentView, bool drawAppIcon);

    // The content's width + 120 by its height + 40.
    QSizeF requiredSize() const override;
    // The square at x = -40, 20 points from the bottom, as high as the view less 40.
    QRectF appIconRect() const override;
};
