#include "app/panes/maintenance/VTRLVolumeTableRowView.h"
