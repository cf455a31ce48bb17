#include "model/VTRLBundle.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLBundle::staticModelClass();
const QString kIdentifier = QStringLiteral("identifier");
const QString kVersion = QStringLiteral("version");
const QString kVersionsString = QStringLiteral("versionsString");
const QString kDisplayName = QStringLiteral("displayName");
const QString kLocalizations = QStringLiteral("localizations");
} // namespace

const VTRLModelClass& VTRLBundle::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLBundle"), &VTRLPackage::staticModelClass(),
                                    &VTRLModelClass::make<VTRLBundle>);
    return cls;
}

void VTRLBundle::setIdentifier(const QString& identifier)
{
    storeAtomic(m_identifier, identifier);
    didChangeValueForKey(kIdentifier);
}

void VTRLBundle::setVersion(const QString& version)
{
    storeAtomic(m_version, version);
    didChangeValueForKey(kVersion);
}

void VTRLBundle::setVersionsString(const QString& versionsString)
{
    storeAtomic(m_versionsString, versionsString);
    didChangeValueForKey(kVersionsString);
}

void VTRLBundle::setDisplayName(const QString& displayName)
{
    storeAtomic(m_displayName, displayName);
    didChangeValueForKey(kDisplayName);
}

void VTRLBundle::setLocalizations(const QStringList& localizations)
{
    storeAtomic(m_localizations, localizations);
    didChangeValueForKey(kLocalizations);
}

QVariant VTRLBundle::value(const QString& key) const
{
    if (key == kIdentifier)
        return nullable(identifier());
    if (key == kVersion)
        return nullable(version());
    if (key == kVersionsString)
        return nullable(versionsString());
    if (key == kDisplayName)
        return nullable(displayName());
    if (key == kLocalizations)
        return localizations();
    return VTRLPackage::value(key);
}

void VTRLBundle::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLPackage::encodeWithCoder(coder);
    coder.encodeObject(identifier(), kIdentifier);
    coder.encodeObject(version(), kVersion);
    coder.encodeObject(versionsString(), kVersionsString);
    coder.encodeObject(displayName(), kDisplayName);
    const QStringList l10n = localizations();
    coder.encodeObject(l10n.isEmpty() ? QVariant() : QVariant(l10n), kLocalizations);
}

void VTRLBundle::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLPackage::initWithCoder(coder);
    setIdentifier(coder.decodeString(kIdentifier));
    setVersion(coder.decodeString(kVersion));
    setVersionsString(coder.decodeString(kVersionsString));
    setDisplayName(coder.decodeString(kDisplayName));
    QStringList l10n;
    for (const QVariant& v : coder.decodeArray(kLocalizations)) {
        if (v.metaType().id() != QMetaType::QString) {
            coder.fail();
            return;
        }
        l10n.append(v.toString());
    }
    setLocalizations(l10n);
}

void VTRLBundle::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLPackage::copyFieldsTo(copy);
    auto& c = static_cast<VTRLBundle&>(copy);
    c.setIdentifier(identifier());
    c.setVersion(version());
    c.setVersionsString(versionsString());
    c.setDisplayName(displayName());
    c.setLocalizations(localizations());
}
