/*
 * Adds to an application bundle the sources that named it and a rating, both stored through the
 * field table. Neither is archived, so an object read back from an archive starts with source 0
 * and no rating.
 */
#include "core/model/VTRLRelatedApplication.h"

#include "core/model/VTRLModelField.h"

struct VTRLRelatedApplication::Fields
{
    static constexpr VTRLField source{
        u"source", &VTRLRelatedApplication::m_source, {.archived = false, .locked = false}};
    // Locked, unlike source: an optional is a flag and a number, and a reader must not see one
    // without the other.
    static constexpr VTRLField rating{u"rating", &VTRLRelatedApplication::m_rating, {.archived = false}};
    static constexpr auto table = VTRLFieldTable(&source, &rating);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelatedApplication::staticModelClass();
} // namespace

const VTRLModelClass& VTRLRelatedApplication::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelatedApplication"),
                                    &VTRLApplicationBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelatedApplication>, Fields::table);
    return cls;
}

void VTRLRelatedApplication::setSource(qint32 source)
{
    Fields::source.set(*this, source);
}

void VTRLRelatedApplication::setRating(std::optional<double> rating)
{
    Fields::rating.set(*this, rating);
}
