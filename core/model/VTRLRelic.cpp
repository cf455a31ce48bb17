#include "model/VTRLRelic.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelic::staticModelClass();
const QString kApplications = QStringLiteral("applications");
const QString kIsPossibleRelic = QStringLiteral("isPossibleRelic");
} // namespace

const VTRLModelClass& VTRLRelic::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelic"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelic>);
    return cls;
}

void VTRLRelic::setApplications(const Applications& applications)
{
    storeAtomic(m_applications, applications);
    didChangeValueForKey(kApplications);
}

void VTRLRelic::setIsPossibleRelic(bool isPossibleRelic)
{
    storeAtomic(m_isPossibleRelic, isPossibleRelic);
    didChangeValueForKey(kIsPossibleRelic);
}

QVariant VTRLRelic::value(const QString& key) const
{
    if (key == kApplications)
        return variants(VTRLSortedMembers(applications()));
    if (key == kIsPossibleRelic)
        return isPossibleRelic();
    return VTRLPath::value(key);
}

void VTRLRelic::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLPath::copyFieldsTo(copy);
    auto& c = static_cast<VTRLRelic&>(copy);
    c.setApplications(applications());
    c.setIsPossibleRelic(isPossibleRelic());
}
