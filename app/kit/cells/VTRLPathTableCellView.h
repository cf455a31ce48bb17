#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <memory>

class VTRLPath;

// A cell view whose object value is a path: its tool tip is the path's (its location,
// type and size), made when the pointer first asks for it and cached in the path. Any
// other value has no tool tip.
class VTRLPathTableCellView : public VTRLTableCellView
{
public:
    void setObjectValue(const QVariant& value) override;
    QString toolTip() const override;

private:
    std::shared_ptr<VTRLPath> m_path;
};
