/*
 * Holds a device's identifier and volume list under one lock and links the volumes back to the
 * device. The list owns its volumes, while each gets only a weak pointer back, so the two do not
 * keep each other alive.
 */
#include "core/volumes/VTRLDevice.h"

QString VTRLDevice::identifier() const
{
    std::lock_guard lock(m_lock);
    return m_identifier;
}

void VTRLDevice::setIdentifier(const QString& identifier)
{
    std::lock_guard lock(m_lock);
    m_identifier = identifier;
}

QList<VTRLVolumePtr> VTRLDevice::volumes() const
{
    std::lock_guard lock(m_lock);
    return m_volumes;
}

void VTRLDevice::setVolumes(const QList<VTRLVolumePtr>& volumes)
{
    // Null entries are dropped and repeated ones merged before sorting, so readers never meet
    // either.
    VTRLObjectSet<VTRLVolume> unique;
    for (const VTRLVolumePtr& volume : volumes)
        if (volume)
            unique.insert(volume);
    const QList<VTRLVolumePtr> sorted = VTRLSortedMembers(unique);
    {
        std::lock_guard lock(m_lock);
        m_volumes = sorted;
    }
    // Outside the lock: a volume announces its new device to its observers.
    const std::weak_ptr<VTRLDevice> self = weak_from_this();
    for (const VTRLVolumePtr& volume : sorted)
        volume->setDevice(self);
}
