#pragma once

#include "core/volumes/VTRLVolume.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// The physical media volumes lie on: a whole disk (the kernel's name of it, "sdb"), or
// for a file system without a block device that file system itself.
//
// A shared object (std::make_shared): it hands itself to its volumes as their device.
class VTRLDevice : public std::enable_shared_from_this<VTRLDevice>
{
public:
    // No identifier, no volumes.
    VTRLDevice() = default;

    QString identifier() const;
    void setIdentifier(const QString& identifier);

    // The device's volumes, ordered by URL.
    QList<VTRLVolumePtr> volumes() const;
    // Keeps the volumes (each once) and makes the device the device of every one.
    void setVolumes(const QList<VTRLVolumePtr>& volumes);

private:
    mutable std::mutex m_lock;
    QString m_identifier;
    QList<VTRLVolumePtr> m_volumes;
};

using VTRLDevicePtr = std::shared_ptr<VTRLDevice>;
