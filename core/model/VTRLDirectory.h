#pragma once

#include "core/model/VTRLPath.h"

// A folder. Adds nothing to VTRLPath but its kind; the base of packages, containers,
// device backups and volumes.
class VTRLDirectory : public VTRLPath
{
public:
    VTRLDirectory() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }
};
