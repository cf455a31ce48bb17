#include "core/model/VTRLDuplicate.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLDuplicate::staticModelClass();
} // namespace

const VTRLModelClass& VTRLDuplicate::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLDuplicate"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLDuplicate>);
    return cls;
}
