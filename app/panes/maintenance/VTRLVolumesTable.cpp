/*
 * Supplies the list's rows: the returned factory makes a new VTRLVolumeTableRowView at each call.
 */
#include "app/panes/maintenance/VTRLVolumesTable.h"

#include "app/panes/maintenance/VTRLVolumeTableRowView.h"

VTRLVolumesTable::VTRLVolumesTable(QWidget* parent) : VTRLTableView(parent) {}

VTRLTableRowView::Factory VTRLVolumesTable::rowViewClass() const
{
    return [] { return std::make_unique<VTRLVolumeTableRowView>(); };
}
