/*
 * Gives folders shown as one item their own class object under VTRLDirectory, with no field table
 * of its own.
 */
#include "core/model/VTRLPackage.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLPackage::staticModelClass();
} // namespace

const VTRLModelClass& VTRLPackage::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLPackage"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLPackage>);
    return cls;
}
