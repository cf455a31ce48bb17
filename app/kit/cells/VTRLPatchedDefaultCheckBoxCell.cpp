/*
 * Makes the base button a switch and changes nothing but the title's place, which moves up because
 * y grows downward.
 */
#include "app/kit/cells/VTRLPatchedDefaultCheckBoxCell.h"

VTRLPatchedDefaultCheckBoxCell::VTRLPatchedDefaultCheckBoxCell(const QString& title) : VTRLButtonCell(title)
{
    setButtonType(ButtonType::Switch);
}

QRectF VTRLPatchedDefaultCheckBoxCell::titleRectForBounds(const QRectF& bounds) const
{
    return VTRLButtonCell::titleRectForBounds(bounds).translated(0, -2);
}
