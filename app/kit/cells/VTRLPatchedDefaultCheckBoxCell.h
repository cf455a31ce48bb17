#pragma once

#include "app/kit/cells/VTRLButtonCell.h"

// The style's check box with its title raised by 2, level with the box.
class VTRLPatchedDefaultCheckBoxCell : public VTRLButtonCell
{
public:
    explicit VTRLPatchedDefaultCheckBoxCell(const QString& title = QString());

    // The base cell's title rectangle moved up by 2.
    QRectF titleRectForBounds(const QRectF& bounds) const override;
};
