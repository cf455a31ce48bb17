#pragma once

#include "app/kit/tables/VTRLTableView.h"

// The list of the volumes table, whose rows are VTRLVolumeTableRowViews.
class VTRLVolumesTable : public VTRLTableView
{
    Q_OBJECT

public:
    explicit VTRLVolumesTable(QWidget* parent = nullptr);

    VTRLTableRowView::Factory rowViewClass() const override;
};
