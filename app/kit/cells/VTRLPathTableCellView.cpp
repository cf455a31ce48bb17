#include "app/kit/cells/VTRLPathTableCellView.h"

#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "core/model/VTRLPath.h"

void VTRLPathTableCellView::setObjectValue(const QVariant& value)
{
    VTRLTableCellView::setObjectValue(value);
    m_path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
}

QString VTRLPathTableCellView::toolTip() const
{
    // Made on demand: a table of thousands of paths asks for a few tool tips at most.
    return m_path ? VTRLTooltipAuxiliaries::tooltipStringForPath(m_path) : QString();
}
