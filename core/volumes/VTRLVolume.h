#pragma once

#include "core/model/VTRLDirectory.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class VTRLDevice;

// A mounted volume: the folder it is mounted at (its URL) with what is known of it. The
// number fields stay unknown (nullopt) until the volume manager fills them.
//
// Every field is read and written whole under the object's lock. The device is not
// owned (the device owns its volumes), is not copied and is not archived.
class VTRLVolume : public VTRLDirectory
{
public:
    VTRLVolume() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // "Backups.backupdb": the folder a backup volume keeps its backups in.
    static QString timeMachineBackupDirectoryName();
    // The volume's URL with that folder appended; empty without a URL.
    QUrl timeMachineBackupDirectoryURL() const;

    // The volume holds a bootable system (its root holds etc/os-release).
    std::optional<bool> blessed() const { return loadAtomic(m_blessed); }
    void setBlessed(std::optional<bool> value);
    // The volume is the one the system runs from (mounted at the system root).
    std::optional<bool> activeSystemVolume() const { return loadAtomic(m_activeSystemVolume); }
    void setActiveSystemVolume(std::optional<bool> value);
    // The volume lies on another machine.
    std::optional<bool> networkVolume() const { return loadAtomic(m_networkVolume); }
    void setNetworkVolume(std::optional<bool> value);
    std::optional<quint64> totalBytes() const { return loadAtomic(m_totalBytes); }
    void setTotalBytes(std::optional<quint64> value);
    std::optional<quint64> freeBytes() const { return loadAtomic(m_freeBytes); }
    void setFreeBytes(std::optional<quint64> value);
    // The volume holds a "Backups.backupdb" folder at its root.
    std::optional<bool> timeMachineVolume() const { return loadAtomic(m_timeMachineVolume); }
    void setTimeMachineVolume(std::optional<bool> value);
    // The disk image file the volume is mounted from; empty for a volume on a device.
    QUrl diskImageURL() const { return loadAtomic(m_diskImageURL); }
    void setDiskImageURL(const QUrl& url);
    // The device the volume lies on; null when it has none (or it is gone).
    std::shared_ptr<VTRLDevice> device() const { return loadAtomic(m_device).lock(); }
    void setDevice(const std::weak_ptr<VTRLDevice>& device);
    // The kernel name of the volume's device ("sdb1"), or its device number ("0:53")
    // when the file system has no block device.
    QString identifier() const { return loadAtomic(m_identifier); }
    void setIdentifier(const QString& identifier);
    // The partition's uuid, else the file system's; never empty for a listed volume.
    QString uuid() const { return loadAtomic(m_uuid); }
    void setUuid(const QString& uuid);
    // Where the user sees the volume: for the startup volume a link to it in the Volumes
    // folder when there is one; otherwise the volume's own URL.
    QUrl sourceURL() const { return loadAtomic(m_sourceURL); }
    void setSourceURL(const QUrl& url);

    // totalBytes minus freeBytes (0 when free exceeds total); unknown without both.
    std::optional<quint64> usedBytes() const;
    // usedBytes over totalBytes; unknown without sizes or for a size of 0.
    std::optional<double> diskUsage() const;

    // value() answers the fields by name but the device, "usedBytes" and "diskUsage", then
    // the path's keys. Archives hold, after the path's keys: "blessed",
    // "activeSystemVolume", "networkVolume", "totalBytes", "freeBytes",
    // "timeMachineVolume", "identifier", "diskImageURL", "uuid", "sourceURL". A copy
    // carries every field but the device.

private:
    struct Fields; // the field table

    std::optional<bool> m_blessed;
    std::optional<bool> m_activeSystemVolume;
    std::optional<bool> m_networkVolume;
    std::optional<quint64> m_totalBytes;
    std::optional<quint64> m_freeBytes;
    std::optional<bool> m_timeMachineVolume;
    QUrl m_diskImageURL;
    std::weak_ptr<VTRLDevice> m_device;
    QString m_identifier;
    QString m_uuid;
    QUrl m_sourceURL;
};

using VTRLVolumePtr = std::shared_ptr<VTRLVolume>;
