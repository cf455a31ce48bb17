/*
 * Registers the folder class beneath VTRLPath, without a field table because it adds no fields of
 * its own.
 */
#include "core/model/VTRLDirectory.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLDirectory::staticModelClass();
} // namespace

const VTRLModelClass& VTRLDirectory::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLDirectory"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLDirectory>);
    return cls;
}
