/*
 * Describes a leftover file to the model: a field table names its two members, the class object
 * built from that table extends VTRLPath's, and both setters write through the same table entries.
 */
#include "core/model/VTRLRelic.h"

#include "core/model/VTRLModelField.h"

struct VTRLRelic::Fields
{
    static constexpr VTRLField applications{u"applications", &VTRLRelic::m_applications, {.archived = false}};
    static constexpr VTRLField isPossibleRelic{
        u"isPossibleRelic", &VTRLRelic::m_isPossibleRelic, {.archived = false}};
    static constexpr auto table = VTRLFieldTable(&applications, &isPossibleRelic);
};

namespace {
// Calls staticModelClass() during static initialization, so the class object exists before the
// first relic is made.
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelic::staticModelClass();
} // namespace

const VTRLModelClass& VTRLRelic::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelic"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelic>, Fields::table);
    return cls;
}

void VTRLRelic::setApplications(const Applications& applications)
{
    Fields::applications.set(*this, applications);
}

void VTRLRelic::setIsPossibleRelic(bool isPossibleRelic)
{
    Fields::isPossibleRelic.set(*this, isPossibleRelic);
}
