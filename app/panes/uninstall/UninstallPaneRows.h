#pragma once

#include "app/kit/cells/VTRLPathCell.h"
#include "app/kit/cells/VTRLTableCellView.h"

#include <memory>

// The rows the uninstall panes draw with a path cell: the row's path (or container) with
// its icon and name, and, when asked, its size under the name.
namespace UninstallPaneRows {

// The text field of a path row.
inline constexpr char kPathField[] = "path";

// A cell view whose one text field fills it and draws its object value with a path cell
// of that supplement (VTRLPathCell::kNoSupplement or kFilesizeSupplement).
std::unique_ptr<VTRLTableCellView> makePathCellView(int supplementInfo);

} // namespace UninstallPaneRows
