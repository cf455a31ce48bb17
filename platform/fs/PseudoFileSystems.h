#pragma once

#include <QStringView>

#include <sys/types.h>

// The kernel's pseudo file systems (proc, sysfs, devtmpfs, devpts, cgroup*, securityfs,
// debugfs, tracefs, bpf, mqueue, hugetlbfs, configfs, fusectl, autofs, binfmt_misc,
// pstore). They are never volumes and no walk ever enters them: their "files" are kernel
// state, some reads block or have side effects, and sizes are meaningless.
namespace platform {

// True for the file-system type name of a mount table row ("proc", "cgroup2", ...).
bool isPseudoFileSystemType(QStringView type);

// True when the open descriptor lies on a pseudo file system. devtmpfs shares its magic
// number with tmpfs, so a tmpfs answer is settled through the mount table by device.
bool isPseudoFileSystem(int fd);

} // namespace platform
