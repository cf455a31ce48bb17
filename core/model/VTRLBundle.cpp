/*
 * Describes a bundle's five own fields to the model layer and routes changes through that
 * description. Fields pairs a key with a member, staticModelClass() combines the table with the
 * parent class and a factory, and the setters store through the same entries, so a key and its
 * member are tied together in one place.
 */
#include "core/model/VTRLBundle.h"

#include "core/model/VTRLModelField.h"

struct VTRLBundle::Fields
{
    static constexpr VTRLField identifier{u"identifier", &VTRLBundle::m_identifier};
    static constexpr VTRLField version{u"version", &VTRLBundle::m_version};
    static constexpr VTRLField versionsString{u"versionsString", &VTRLBundle::m_versionsString};
    static constexpr VTRLField displayName{u"displayName", &VTRLBundle::m_displayName};
    static constexpr VTRLField localizations{u"localizations", &VTRLBundle::m_localizations};
    static constexpr auto table =
        VTRLFieldTable(&identifier, &version, &versionsString, &displayName, &localizations);
};

namespace {
// Calling staticModelClass() here builds the class object during static initialization instead of
// waiting for a first use.
[[maybe_unused]] const VTRLModelClass& registered = VTRLBundle::staticModelClass();
} // namespace

const VTRLModelClass& VTRLBundle::staticModelClass()
{
    // Built once, on the first call. The parent's staticModelClass() is called as an argument, so
    // the parent exists first whatever order the source files are initialized in.
    static const VTRLModelClass cls(QStringLiteral("VTRLBundle"), &VTRLPackage::staticModelClass(),
                                    &VTRLModelClass::make<VTRLBundle>, Fields::table);
    return cls;
}

void VTRLBundle::setIdentifier(const QString& identifier)
{
    Fields::identifier.set(*this, identifier);
}

void VTRLBundle::setVersion(const QString& version)
{
    Fields::version.set(*this, version);
}

void VTRLBundle::setVersionsString(const QString& versionsString)
{
    Fields::versionsString.set(*this, versionsString);
}

void VTRLBundle::setDisplayName(const QString& displayName)
{
    Fields::displayName.set(*this, displayName);
}

void VTRLBundle::setLocalizations(const QStringList& localizations)
{
    Fields::localizations.set(*this, localizations);
}
