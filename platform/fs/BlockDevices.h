#pragma once

#include "platform/fs/MountTable.h"

#include <QString>
#include <QStringList>

// The machine's block devices, as the kernel lists them in sysfs (/sys/class/block), and
// the identifiers their contents carry (through libblkid).
namespace platform::BlockDevices {

// The sysfs folder: VANTREL_SYSFS when set (tests), else /sys. Read at every call.
QString sysfsRoot();

// The kernel names of every block device ("sda", "sda1", "loop0", "nvme0n1p2"), sorted.
QStringList names();

// True when sysfs lists the block device.
bool exists(const QString& name);

// The whole disk a block device lies on: the parent device for a partition, else the
// device itself. Empty when sysfs does not list the name.
QString wholeDisk(const QString& name);

// The file a loop device reads from, or empty (not a loop device, or detached).
QString loopBackingFile(const QString& name);

// The block device a mount reads from: the device with the mount's device number, else
// the device its source names ("/dev/sda1" -> "sda1"). Empty for file systems without
// a block device (tmpfs, network file systems, overlays).
QString nameForMount(const MountEntry& mount);

// Identifiers read from a device's contents.
struct Identifiers
{
    QString mediaUUID;  // the partition's own uuid (GPT/MBR entry)
    QString volumeUUID; // the file system's uuid
    QString fsType;
    QString label;
};

// Reads the identifiers of the block device `name` (its node in VANTREL_DEVFS when set,
// for tests, else /dev) through libblkid. Empty fields when the device cannot be read
// (no rights, no media).
Identifiers probe(const QString& name);

// A stable uuid for a file system whose contents carry none, derived from its device
// number, in the usual 8-4-4-4-12 lower-case form.
QString syntheticUUID(unsigned major, unsigned minor);

} // namespace platform::BlockDevices
