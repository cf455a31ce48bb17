#pragma once

#include "core/model/VTRLDirectory.h"

// A folder shown as one item. Adds nothing but its kind; the base of bundles.
class VTRLPackage : public VTRLDirectory
{
public:
    VTRLPackage() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }
};
