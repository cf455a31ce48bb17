#pragma once

#include "core/model/VTRLDirectory.h"

#include <QDateTime>

// A backup of a mobile device: its folder with the device's names, system version and
// the backup's date. All fields are locked fields and start null.
class VTRLMobileDeviceBackup : public VTRLDirectory
{
public:
    VTRLMobileDeviceBackup() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    QString deviceName() const { return loadAtomic(m_deviceName); }
    void setDeviceName(const QString& deviceName);
    QString deviceDisplayName() const { return loadAtomic(m_deviceDisplayName); }
    void setDeviceDisplayName(const QString& deviceDisplayName);
    QString osVersion() const { return loadAtomic(m_osVersion); }
    void setOsVersion(const QString& osVersion);
    QDateTime date() const { return loadAtomic(m_date); }
    void setDate(const QDateTime& date);
    QString displayName() const { return loadAtomic(m_displayName); }
    void setDisplayName(const QString& displayName);

    // Archives hold the keys of VTRLPath, then "deviceName", "deviceDisplayName",
    // "osVersion", "date", "displayName".

private:
    struct Fields; // the field table

    QString m_deviceName;
    QString m_deviceDisplayName;
    QString m_osVersion;
    QDateTime m_date;
    QString m_displayName;
};
