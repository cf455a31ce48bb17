#include "model/VTRLKernelExtension.h"

#include "model/VTRLModelArchiving.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLKernelExtension::staticModelClass();
const QString kIndex = QStringLiteral("index");
const QString kChildren = QStringLiteral("children");
} // namespace

const VTRLModelClass& VTRLKernelExtension::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLKernelExtension"), &VTRLBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLKernelExtension>);
    return cls;
}

void VTRLKernelExtension::setIndex(std::optional<qint64> index)
{
    storeAtomic(m_index, index);
    didChangeValueForKey(kIndex);
}

QVariant VTRLKernelExtension::value(const QString& key) const
{
    if (key == kIndex)
        return nullable(index());
    if (key == kChildren)
        return variants(VTRLSortedMembers(m_children));
    return VTRLBundle::value(key);
}

void VTRLKernelExtension::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLBundle::encodeWithCoder(coder);
    coder.encodeObject(nullable(index()), kIndex);
    coder.encodeObject(VTRLModelArchiving::modelSet(m_children), kChildren);
}

void VTRLKernelExtension::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLBundle::initWithCoder(coder);
    setIndex(coder.decodeInteger(kIndex));
    for (auto& child : VTRLModelArchiving::decodeSet<VTRLKernelExtension>(coder, kChildren))
        m_children.insert(child);
}

void VTRLKernelExtension::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLBundle::copyFieldsTo(copy);
    auto& c = static_cast<VTRLKernelExtension&>(copy);
    c.setIndex(index());
    c.m_children.insert(m_children.begin(), m_children.end());
}
