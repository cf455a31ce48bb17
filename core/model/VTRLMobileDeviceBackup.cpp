/*
 * Extends the folder model with four texts and a date that describe a device backup. The setters
 * and the class description share the entries of one field table, and the values are stored as
 * given, none being derived from another.
 */
#include "core/model/VTRLMobileDeviceBackup.h"

#include "core/model/VTRLModelField.h"

struct VTRLMobileDeviceBackup::Fields
{
    static constexpr VTRLField deviceName{u"deviceName", &VTRLMobileDeviceBackup::m_deviceName};
    static constexpr VTRLField deviceDisplayName{u"deviceDisplayName",
                                                 &VTRLMobileDeviceBackup::m_deviceDisplayName};
    static constexpr VTRLField osVersion{u"osVersion", &VTRLMobileDeviceBackup::m_osVersion};
    static constexpr VTRLField date{u"date", &VTRLMobileDeviceBackup::m_date};
    static constexpr VTRLField displayName{u"displayName", &VTRLMobileDeviceBackup::m_displayName};
    // The table takes the entries by address, which works in a constant expression because they
    // are static members. A new field has to be added here as well, or the class description will
    // not include it.
    static constexpr auto table =
        VTRLFieldTable(&deviceName, &deviceDisplayName, &osVersion, &date, &displayName);
};

namespace {
// The reference exists for its initializer's side effect and is not read, hence the attribute.
[[maybe_unused]] const VTRLModelClass& registered = VTRLMobileDeviceBackup::staticModelClass();
} // namespace

const VTRLModelClass& VTRLMobileDeviceBackup::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLMobileDeviceBackup"),
                                    &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLMobileDeviceBackup>, Fields::table);
    return cls;
}

void VTRLMobileDeviceBackup::setDeviceName(const QString& deviceName)
{
    Fields::deviceName.set(*this, deviceName);
}

void VTRLMobileDeviceBackup::setDeviceDisplayName(const QString& deviceDisplayName)
{
    Fields::deviceDisplayName.set(*this, deviceDisplayName);
}

void VTRLMobileDeviceBackup::setOsVersion(const QString& osVersion)
{
    Fields::osVersion.set(*this, osVersion);
}

void VTRLMobileDeviceBackup::setDate(const QDateTime& date)
{
    Fields::date.set(*this, date);
}

// Separate from deviceDisplayName: setting either leaves the other unchanged.
void VTRLMobileDeviceBackup::setDisplayName(const QString& displayName)
{
    Fields::displayName.set(*this, displayName);
}
