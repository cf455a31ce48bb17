#pragma once

#include "platform/fs/MountTable.h"

#include <QList>

// Verifying and repairing a volume's file system with the checker of its type. Each
// answers the adapter's exit status (platform::AdapterRun) and writes what it did, with
// the programs' own output, to standard output.
namespace VolumeCheck {

// Runs the checker read-only on the mounted volume's device.
int verify(const platform::MountEntry& volume);

// Unmounts the volume, runs the repairing checker and mounts it again as the table
// recorded it. Refused, with nothing run, for the volume holding the system's root, a
// disk image's (loop device), a network volume and a type whose repair is not offered.
int repair(const platform::MountEntry& volume, const QList<platform::MountEntry>& table);

} // namespace VolumeCheck
