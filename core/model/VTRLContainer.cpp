/*
 * Keeps both directions of the link between a container and its parts in step. Outside
 * construction, m_contents is assigned in setContents() alone, which releases the old parts before
 * linking the new ones. The field table names it as the setter of contents, and copyFieldsTo()
 * ends in it, so those ways in keep the back references right too.
 */
#include "core/model/VTRLContainer.h"

#include "core/model/VTRLModelField.h"

struct VTRLContainer::Fields
{
    static constexpr VTRLField bundleIdentifier{u"bundleIdentifier", &VTRLContainer::m_bundleIdentifier};
    // Its setter points the parts back to the container and announces "containerContents";
    // a copy holds copies of the parts (copyFieldsTo()).
    static constexpr VTRLField contents{u"contents",
                                        &VTRLContainer::m_contents,
                                        {.copied = false, .locked = false},
                                        &VTRLContainer::setContents};
    static constexpr VTRLField name{u"name", &VTRLContainer::m_name};
    static constexpr VTRLField application{
        u"application", &VTRLContainer::m_application, {.archived = false}};
    static constexpr auto table = VTRLFieldTable(&bundleIdentifier, &contents, &name, &application);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLContainer::staticModelClass();
} // namespace

const VTRLModelClass& VTRLContainer::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLContainer"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLContainer>, Fields::table);
    return cls;
}

VTRLContainer::~VTRLContainer()
{
    // Parts can outlive the container when somebody else still holds them.
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(nullptr);
    }
}

void VTRLContainer::setContents(const Contents& contents)
{
    // This must run before the assignment, while m_contents still names the old parts. Replacing
    // {A, B} by {B, C} clears A and B here and links B and C below, so A ends without a container.
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(nullptr);
    }
    m_contents = contents;
    const std::shared_ptr<VTRLContainer> self = sharedSelf<VTRLContainer>();
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(self);
    }
    didChangeValueForKey(QStringLiteral("containerContents"));
}

void VTRLContainer::setBundleIdentifier(const QString& bundleIdentifier)
{
    Fields::bundleIdentifier.set(*this, bundleIdentifier);
}

void VTRLContainer::setName(const QString& name)
{
    Fields::name.set(*this, name);
}

void VTRLContainer::setApplication(const QUrl& application)
{
    Fields::application.set(*this, application);
}

void VTRLContainer::copyFieldsTo(VTRLModelObject& copy) const
{
    Contents parts;
    // The parts are copied because a part has room for one back reference: sharing them would take
    // them away from this container. Null entries are dropped.
    for (const auto& part : m_contents) {
        if (part)
            parts.insert(VTRLCopyOf(*part));
    }
    VTRLDirectory::copyFieldsTo(copy);
    // The cast is unchecked, so copy must be a VTRLContainer.
    static_cast<VTRLContainer&>(copy).setContents(parts);
}
