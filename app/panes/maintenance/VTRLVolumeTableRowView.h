#pragma once

#include "app/kit/tables/VTRLTableRowView.h"

// What the volumes table draws under a row: a table's row, white or the accent blue while
// selected.
class VTRLVolumeTableRowView : public VTRLTableRowView
{
public:
    VTRLVolumeTableRowView() = default;
};
