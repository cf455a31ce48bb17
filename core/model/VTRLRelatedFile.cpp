/*
 * Extends a path with what a search found out about a related file and with its place in a tree of
 * such files. The plain values are copied by way of the field table. The tree links are left out
 * there, because copyFieldsTo() rebuilds them so that a copy never shares nodes with the original.
 */
#include "core/model/VTRLRelatedFile.h"

#include "core/model/VTRLModelField.h"

struct VTRLRelatedFile::Fields
{
    static constexpr VTRLField source{u"source", &VTRLRelatedFile::m_source, {.archived = false}};
    static constexpr VTRLField type{u"type", &VTRLRelatedFile::m_type, {.archived = false}};
    static constexpr VTRLField display{u"display", &VTRLRelatedFile::m_display, {.archived = false}};
    static constexpr VTRLField rating{u"rating", &VTRLRelatedFile::m_rating, {.archived = false}};
    static constexpr VTRLField isContainerFile{
        u"isContainerFile", &VTRLRelatedFile::m_isContainerFile, {.archived = false}};
    static constexpr VTRLField hideChildren{
        u"hideChildren", &VTRLRelatedFile::m_hideChildren, {.archived = false}};
    static constexpr VTRLField isUsersOwnFile{
        u"isUsersOwnFile", &VTRLRelatedFile::m_isUsersOwnFile, {.archived = false}};
    // The tree: a copy has no parent and copies of the children (copyFieldsTo()).
    static constexpr VTRLField parent{
        u"parent",
        &VTRLRelatedFile::m_parent,
        {.archived = false, .copied = false, .observed = false, .locked = false}};
    // If this were copied by the table, the new list would already hold the original children when
    // copyFieldsTo() appends their copies.
    static constexpr VTRLField children{
        u"children",
        &VTRLRelatedFile::m_children,
        {.archived = false, .copied = false, .observed = false, .locked = false}};
    static constexpr auto table = VTRLFieldTable(&source, &type, &display, &rating, &isContainerFile,
                                                 &hideChildren, &isUsersOwnFile, &parent, &children);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelatedFile::staticModelClass();
} // namespace

const VTRLModelClass& VTRLRelatedFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelatedFile"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelatedFile>, Fields::table);
    return cls;
}

void VTRLRelatedFile::setSource(qint64 source)
{
    Fields::source.set(*this, source);
}

void VTRLRelatedFile::setType(qint64 type)
{
    Fields::type.set(*this, type);
}

void VTRLRelatedFile::setDisplay(const QVariant& display)
{
    Fields::display.set(*this, display);
}

void VTRLRelatedFile::setRating(std::optional<double> rating)
{
    Fields::rating.set(*this, rating);
}

void VTRLRelatedFile::setIsContainerFile(bool isContainerFile)
{
    Fields::isContainerFile.set(*this, isContainerFile);
}

void VTRLRelatedFile::setHideChildren(bool hideChildren)
{
    Fields::hideChildren.set(*this, hideChildren);
}

void VTRLRelatedFile::setIsUsersOwnFile(bool isUsersOwnFile)
{
    Fields::isUsersOwnFile.set(*this, isUsersOwnFile);
}

// Copies the whole subtree, since copying a child comes back here for its own children. With A
// holding B and B holding C, copying A gives A', B' with parent A' and C' with parent B'; copying
// B alone gives a B' without a parent.
void VTRLRelatedFile::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLPath::copyFieldsTo(copy);
    auto& c = static_cast<VTRLRelatedFile&>(copy);
    // Null when the copy is not held by a shared_ptr; the children's copies would then have no
    // parent.
    const std::shared_ptr<VTRLRelatedFile> self = c.sharedSelf<VTRLRelatedFile>();
    for (const auto& child : m_children) {
        // Null entries are dropped, so a list of a child, a null and a child becomes two entries.
        if (!child)
            continue;
        std::shared_ptr<VTRLRelatedFile> childCopy = VTRLCopyOf(*child);
        childCopy->setParent(self);
        c.m_children.append(std::move(childCopy));
    }
}
