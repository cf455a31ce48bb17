#include "model/VTRLMobileDeviceBackup.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLMobileDeviceBackup::staticModelClass();
const QString kDeviceName = QStringLiteral("deviceName");
const QString kDeviceDisplayName = QStringLiteral("deviceDisplayName");
const QString kOsVersion = QStringLiteral("osVersion");
const QString kDate = QStringLiteral("date");
const QString kDisplayName = QStringLiteral("displayName");
} // namespace

const VTRLModelClass& VTRLMobileDeviceBackup::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLMobileDeviceBackup"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLMobileDeviceBackup>);
    return cls;
}

void VTRLMobileDeviceBackup::setDeviceName(const QString& deviceName)
{
    storeAtomic(m_deviceName, deviceName);
    didChangeValueForKey(kDeviceName);
}

void VTRLMobileDeviceBackup::setDeviceDisplayName(const QString& deviceDisplayName)
{
    storeAtomic(m_deviceDisplayName, deviceDisplayName);
    didChangeValueForKey(kDeviceDisplayName);
}

void VTRLMobileDeviceBackup::setOsVersion(const QString& osVersion)
{
    storeAtomic(m_osVersion, osVersion);
    didChangeValueForKey(kOsVersion);
}

void VTRLMobileDeviceBackup::setDate(const QDateTime& date)
{
    storeAtomic(m_date, date);
    didChangeValueForKey(kDate);
}

void VTRLMobileDeviceBackup::setDisplayName(const QString& displayName)
{
    storeAtomic(m_displayName, displayName);
    didChangeValueForKey(kDisplayName);
}

QVariant VTRLMobileDeviceBackup::value(const QString& key) const
{
    if (key == kDeviceName)
        return nullable(deviceName());
    if (key == kDeviceDisplayName)
        return nullable(deviceDisplayName());
    if (key == kOsVersion)
        return nullable(osVersion());
    if (key == kDate)
        return nullable(date());
    if (key == kDisplayName)
        return nullable(displayName());
    return VTRLDirectory::value(key);
}

void VTRLMobileDeviceBackup::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLDirectory::encodeWithCoder(coder);
    coder.encodeObject(deviceName(), kDeviceName);
    coder.encodeObject(deviceDisplayName(), kDeviceDisplayName);
    coder.encodeObject(osVersion(), kOsVersion);
    coder.encodeObject(date(), kDate);
    coder.encodeObject(displayName(), kDisplayName);
}

void VTRLMobileDeviceBackup::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLDirectory::initWithCoder(coder);
    setDeviceName(coder.decodeString(kDeviceName));
    setDeviceDisplayName(coder.decodeString(kDeviceDisplayName));
    setOsVersion(coder.decodeString(kOsVersion));
    setDate(coder.decodeDate(kDate));
    setDisplayName(coder.decodeString(kDisplayName));
}

void VTRLMobileDeviceBackup::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLDirectory::copyFieldsTo(copy);
    auto& c = static_cast<VTRLMobileDeviceBackup&>(copy);
    c.setDeviceName(deviceName());
    c.setDeviceDisplayName(deviceDisplayName());
    c.setOsVersion(osVersion());
    c.setDate(date());
    c.setDisplayName(displayName());
}
