/*
 * Adds a load index and a set of dependent extensions to the bundle model, both listed in the
 * field table.
 */
#include "core/model/VTRLKernelExtension.h"

#include "core/model/VTRLModelField.h"

struct VTRLKernelExtension::Fields
{
    static constexpr VTRLField index{u"index", &VTRLKernelExtension::m_index};
    // Callers edit this set through the reference from children(), passing no setter, so such a
    // change is neither announced nor locked.
    static constexpr VTRLField children{
        u"children", &VTRLKernelExtension::m_children, {.observed = false, .locked = false}};
    static constexpr auto table = VTRLFieldTable(&index, &children);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLKernelExtension::staticModelClass();
} // namespace

const VTRLModelClass& VTRLKernelExtension::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLKernelExtension"), &VTRLBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLKernelExtension>, Fields::table);
    return cls;
}

void VTRLKernelExtension::setIndex(std::optional<qint64> index)
{
    Fields::index.set(*this, index);
}
